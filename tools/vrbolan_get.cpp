// vrbolan-get [--yes|--no] [--no-retry] [--connections N] URL [DIR]
//
// The program's transfer engine without its windows: downloads URL into DIR
// (default: the current folder) through the download session, the worker,
// the resumable transfer and its progress events, printing the main window's
// status line on stderr every 150 ms. --yes/--no answer the question whether
// to download an already complete file again (default: no). A lost
// connection is tried again after a growing wait, as in the program;
// --no-retry ends the run at the first failure instead. A complete file is
// renamed to its final name and the exit code is 0; any other end exits
// non-zero and keeps the partial file, which the next run resumes. Ctrl+C
// stops like the pause button, also in the middle of a wait. Connections
// are added while they make the download faster, up to N (1 to 8; default
// 8; 1: the transfer's own connection only); a line
// "Spojení: K" tells each change of their number.
#include <chrono>
#include <iostream>
#include <optional>

#include "platform/errors.h"
#include "platform/http/http_client.h"
#include "platform/os/console.h"
#include "platform/os/locale.h"
#include "platform/os/message_boxes.h"
#include "platform/text/utf.h"
#include "present/size_time_texts.h"
#include "present/status_text.h"
#include "session/download_session.h"
#include "transfer/disk/file_names.h"
#include "transfer/disk/partial_file.h"
#include "transfer/rules/partial_record.h"
#include "transfer/run/resumable_transfer.h"
#include "transfer/run/worker_thread.h"

namespace {

using namespace vrbolan;

// The boxes of the transfer, on the console.
class ConsoleBoxes : public MessageBoxes {
  public:
    explicit ConsoleBoxes(bool yes) : yes_(yes) {}
    BoxAnswer Show(const MessageBoxRequest& request) override {
        std::cerr << "\n[" << Utf16ToUtf8(request.caption) << "] " << Utf16ToUtf8(request.text);
        if (request.buttons == BoxButtons::kYesNo) {
            std::cerr << (yes_ ? " -> ano" : " -> ne");
        }
        std::cerr << "\n";
        return request.buttons == BoxButtons::kOk ? BoxAnswer::kOk
                                                  : (yes_ ? BoxAnswer::kYes : BoxAnswer::kNo);
    }

  private:
    bool yes_;
};

int Usage() {
    std::cerr << "usage: vrbolan-get [--yes|--no] [--no-retry] [--connections N] URL [DIR]\n";
    return 2;
}

// What the main window's status tick does: publish the position the progress
// bar would show, then print the status line.
void PrintStatus(DownloadSession& session, const NumberSeparators& separators, bool paused) {
    const std::int64_t max = session.ProgressMax.load();
    const bool sizeKnown = max >= 0;  // else the amount alone, as the window shows it
    const std::int64_t transferred = session.TransferredTotal.load();
    const std::int64_t position = sizeKnown ? std::clamp<std::int64_t>(transferred, 0, max) : 0;
    session.ProgressPosition.store(position);
    const std::u16string line = SessionStatusLine(
        session, paused, FormatSize(sizeKnown ? position : transferred, separators),
        sizeKnown ? FormatSize(max, separators) : u"");
    // Padded, since a wait's line may follow a longer one.
    std::cerr << "\r" << Utf16ToUtf8(line) << "     " << std::flush;
}

int Run(const std::vector<std::u16string>& args) {
    bool yes = false;
    RetrySettings retry;
    std::optional<int> connections;
    std::vector<std::u16string> positional;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == u"--yes") {
            yes = true;
        } else if (args[i] == u"--no") {
            yes = false;
        } else if (args[i] == u"--no-retry") {
            retry.enabled = false;
        } else if (args[i] == u"--connections" && i + 1 < args.size()) {
            const std::string count = Utf16ToUtf8(args[++i]);
            if (count.size() != 1 || count[0] < '1' || count[0] > '8') {
                return Usage();  // the program's own limit is 8
            }
            connections = std::stoi(count);
        } else if (!args[i].empty() && args[i][0] == u'-') {
            return Usage();
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.empty() || positional.size() > 2) {
        return Usage();
    }
    std::u16string dir = positional.size() == 2 ? positional[1] : u".";
    while (dir.size() > 1 && (dir.back() == u'/' || dir.back() == u'\\')) {
        dir.pop_back();
    }

    // Ctrl+C sets the stop flag itself, which every wait of the run watches,
    // as the pause button does. Static: the handler may fire until the end.
    static DownloadSession session;
    CatchInterrupt(session.StopRequested);
    session.DownloadURL.Set(positional[0]);
    session.DownloadDirSetting.Set(dir);
    const NumberSeparators separators = UserNumberSeparators();
    HttpClient client(HttpClientSettings::ForTransfer());
    ConsoleBoxes boxes(yes);
    ResumableTransfer transfer(session, client, boxes, separators, retry);
    if (connections) {
        transfer.SetMaxConnections(*connections);
    }
    WorkerThread worker;
    transfer.AttachTo(worker);

    worker.SetActive(true);
    auto printed = std::chrono::steady_clock::now();
    int connectionsShown = 0;
    while (!worker.WaitForEnd(std::chrono::milliseconds(50))) {
        const int now = session.Connections.load();
        if (now > 0 && now != connectionsShown) {
            if (connectionsShown > 0) {
                std::cerr << "\nSpojení: " << now << "\n";
            }
            connectionsShown = now;
        }
        if (session.StopRequested.load()) {
            session.Paused.store(true);
            worker.SetActive(false);  // ends a request that receives nothing
            break;
        }
        if (std::chrono::steady_clock::now() - printed >= std::chrono::milliseconds(150)) {
            printed = std::chrono::steady_clock::now();
            PrintStatus(session, separators, false);
        }
    }
    worker.WaitFor();
    PrintStatus(session, separators, session.StopRequested.load());
    std::cerr << "\n";

    const std::u16string url = session.DownloadURL.Get();
    const std::u16string finalPath = DownloadDirPath(session) + FileNameFromURL(url, false);
    switch (session.Outcome.load()) {
        case TransferOutcome::kComplete:
        case TransferOutcome::kKeptComplete:
            PartialFile::RenameToFinal(session.TempFilePath.Get(), finalPath);
            std::cerr << "Staženo: " << Utf16ToUtf8(finalPath) << "\n";
            return 0;
        case TransferOutcome::kStopped:
            std::cerr << "Přerušeno; částečný soubor zůstává a příště se naváže.\n";
            return 3;
        case TransferOutcome::kFailed:
        case TransferOutcome::kRefused:
            std::cerr << "Chyba: " << Utf16ToUtf8(session.OutcomeReason.Get()) << "\n";
            return 1;
        case TransferOutcome::kNone:
            break;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(ProgramArguments(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "\nChyba: " << e.what() << "\n";
        return 1;
    }
}
