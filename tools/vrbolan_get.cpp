// vrbolan-get [--yes|--no] [--no-retry] [--connections N] URL [DIR]
//
// The program's transfer engine without its windows: downloads URL into DIR
// (default: the current folder) through the download session, the worker,
// the resumable transfer and its progress events, printing the main window's
// status line on stderr: every 150 ms over itself on a terminal, and into a
// log (a file, a pipe) at each change of state and every few seconds while
// bytes arrive. --yes/--no answer whether to download again a file that is
// already complete, or already there under its final name (default: no). A
// lost connection is tried again after a growing wait, as in the program;
// --no-retry ends the run at the first failure instead. A complete file is
// renamed to its final name and the exit code is 0; any other end exits
// non-zero and keeps the partial file, which the next run resumes. Ctrl+C
// stops like the pause button, also in the middle of a wait. Connections
// are added while they make the download faster, up to N (1 to 16; default
// 16; 1: the transfer's own connection only); a line "Spojení: K" tells each
// change of their number. --help says all this to the user.
#include <chrono>
#include <iostream>
#include <optional>

#include "log_pacing.h"
#include "platform/errors.h"
#include "platform/http/http_client.h"
#include "platform/http/url.h"
#include "platform/os/console.h"
#include "platform/os/file_lookup.h"
#include "platform/os/file_ops.h"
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

constexpr char kHelp[] =
    "Použití: vrbolan-get [PŘEPÍNAČE] ADRESA [SLOŽKA]\n"
    "\n"
    "Stáhne soubor z ADRESY (http:// nebo https://) do SLOŽKY, bez ní do aktuální\n"
    "složky, pod jménem z konce adresy. Rozpracovaný soubor leží vedle jako\n"
    "<jméno>.temp a další spuštění na něj naváže; celý soubor dostane své jméno.\n"
    "Po ztrátě spojení nebo u přetíženého serveru počká a zkusí to znovu.\n"
    "Ctrl+C stahování přeruší a rozpracovaný soubor ponechá. Spojení jdou přes\n"
    "proxy server podle nastavení systému (v Linuxu podle proměnných http_proxy,\n"
    "https_proxy a no_proxy).\n"
    "\n"
    "Přepínače:\n"
    "  --yes             soubor, který už je celý stažený nebo pod svým jménem\n"
    "                    ve SLOŽCE je, stáhnout znovu (a ten ve SLOŽCE nahradit)\n"
    "  --no              takový soubor ponechat, jak je (výchozí)\n"
    "  --no-retry        po první chybě skončit místo dalšího pokusu\n"
    "  --connections N   stahovat nejvýš N spojeními najednou, 1 až 16 (výchozí 16)\n"
    "  --help            vypsat tuto nápovědu\n"
    "\n"
    "Stav stahování se vypisuje na standardní chybový výstup: na terminál stále\n"
    "znovu do jednoho řádku, do souboru nebo roury při každé změně a za stahování\n"
    "každých pár sekund.\n"
    "\n"
    "Návratový kód: 0 soubor je celý ve SLOŽCE, 1 stahování selhalo, 2 chybné\n"
    "argumenty, 3 stahování přerušeno.\n";

// How often a log gets the status line while bytes arrive.
constexpr std::chrono::seconds kLogEvery{5};

// A wrong command line: says which argument and why, and where the help is.
int Usage(const std::string& problem) {
    std::cerr << "vrbolan-get: " << problem << "\nNápověda: vrbolan-get --help\n";
    return 2;
}

// What the main window's status tick does: publish the position the progress
// bar would show, then make the status line.
std::string StatusNow(DownloadSession& session, const NumberSeparators& separators, bool paused) {
    const std::int64_t max = session.ProgressMax.load();
    const bool sizeKnown = max >= 0;  // else the amount alone, as the window shows it
    const std::int64_t transferred = session.TransferredTotal.load();
    const std::int64_t position = sizeKnown ? std::clamp<std::int64_t>(transferred, 0, max) : 0;
    session.ProgressPosition.store(position);
    return Utf16ToUtf8(SessionStatusLine(session, paused,
                                         FormatSize(sizeKnown ? position : transferred, separators),
                                         sizeKnown ? FormatSize(max, separators) : u""));
}

// The status line over the one before on a terminal, as a line of its own
// in a log.
void PrintStatus(const std::string& line, bool terminal) {
    if (terminal) {
        // Padded, since a wait's line may follow a longer one.
        std::cerr << "\r" << line << "     " << std::flush;
    } else {
        std::cerr << line << "\n" << std::flush;
    }
}

int Run(const std::vector<std::u16string>& args) {
    bool yes = false;
    RetrySettings retry;
    std::optional<int> connections;
    std::vector<std::u16string> positional;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string arg = Utf16ToUtf8(args[i]);
        if (arg == "--help" || arg == "-h") {
            std::cout << kHelp;
            return 0;
        } else if (arg == "--yes") {
            yes = true;
        } else if (arg == "--no") {
            yes = false;
        } else if (arg == "--no-retry") {
            retry.enabled = false;
        } else if (arg == "--connections") {
            if (i + 1 == args.size()) {
                return Usage("u --connections chybí počet spojení (1 až 16).");
            }
            const std::string count = Utf16ToUtf8(args[++i]);
            const bool digits = !count.empty() && count.size() <= 2 &&
                                count.find_first_not_of("0123456789") == std::string::npos;
            const int number = digits ? std::stoi(count) : 0;
            if (number < 1 || number > kMostConnections) {
                return Usage("počet spojení u --connections musí být 1 až 16, ne „" + count + "“.");
            }
            connections = number;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage("neznámý přepínač „" + arg + "“.");
        } else if (positional.size() == 2) {
            return Usage("nadbytečný argument „" + arg + "“: čeká se jen ADRESA a SLOŽKA.");
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.empty()) {
        return Usage("chybí adresa souboru ke stažení.");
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

    // Found before a byte is fetched: a name to save under, and whether the
    // file is there already.
    // The program names such a file after the software; the tool has no
    // such name and asks for an address that names the file.
    const std::u16string& address = positional[0];
    try {
        ParseHttpUrl(Utf16ToUtf8(BlanksAsPercent20(address)));
    } catch (const UrlError& e) {
        return Usage("adresa „" + Utf16ToUtf8(address) + "“: " + e.what());
    }
    if (FileNameInURL(address).empty()) {
        return Usage("adresa „" + Utf16ToUtf8(address) +
                     "“ nekončí jménem souboru, pod kterým by se dal uložit.");
    }
    const std::u16string finalPath = FinalFilePath(session);
    const bool replace = LookUpFile(finalPath).has_value();
    if (replace && !yes) {
        std::cerr << Utf16ToUtf8(finalPath)
                  << " už existuje a zůstává, jak je (znovu ho stáhne --yes).\n";
        return 0;
    }
    if (replace) {
        std::cerr << Utf16ToUtf8(finalPath)
                  << " už existuje: stáhne se znovu a celý soubor ho nahradí.\n";
    }

    const NumberSeparators separators = UserNumberSeparators();
    HttpClient client(HttpClientSettings::ForTransfer());
    ConsoleBoxes boxes(yes);
    ResumableTransfer transfer(session, client, boxes, separators, retry);
    if (connections) {
        transfer.SetMaxConnections(*connections);
    }
    WorkerThread worker;
    transfer.AttachTo(worker);

    const bool terminal = ErrorOutputIsTerminal();
    LogPacing pacing(kLogEvery);
    worker.SetActive(true);
    auto printed = std::chrono::steady_clock::now();
    int connectionsShown = 0;
    while (!worker.WaitForEnd(std::chrono::milliseconds(50))) {
        const int now = session.Connections.load();
        if (now > 0 && now != connectionsShown) {
            if (connectionsShown > 0) {
                std::cerr << (terminal ? "\n" : "") << "Spojení: " << now << "\n";
            }
            connectionsShown = now;
        }
        if (session.StopRequested.load()) {
            session.Paused.store(true);
            worker.SetActive(false);  // ends a request that receives nothing
            break;
        }
        const auto time = std::chrono::steady_clock::now();
        if (terminal && time - printed >= std::chrono::milliseconds(150)) {
            printed = time;
            PrintStatus(StatusNow(session, separators, false), true);
        }
        const int waitingFor = session.RetryTry.load();  // the try after the wait
        if (!terminal) {
            const std::string line = StatusNow(session, separators, false);
            if (session.RetryTry.load() != waitingFor) {
                continue;  // a wait began or ended meanwhile: both at the next look
            }
            const std::u16string state =
                waitingFor == 0 ? u"stahování"
                                : u"čekání na " + AsciiToUtf16(std::to_string(waitingFor));
            if (pacing.Due(time, state, Utf8ToUtf16(line), waitingFor == 0)) {
                PrintStatus(line, false);
            }
        }
    }
    worker.WaitFor();
    const std::string last = StatusNow(session, separators, session.StopRequested.load());
    if (terminal) {
        PrintStatus(last, true);
        std::cerr << "\n";
    } else if (pacing.IsNew(Utf8ToUtf16(last))) {
        PrintStatus(last, false);
    }

    switch (session.Outcome.load()) {
        case TransferOutcome::kComplete:
        case TransferOutcome::kKeptComplete:
            if (replace) {
                DeleteFileIfPresent(finalPath);
            }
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
