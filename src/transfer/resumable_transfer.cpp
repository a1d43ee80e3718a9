#include "transfer/resumable_transfer.h"

#include <cstdio>

#include "platform/errors.h"
#include "platform/http/http_client.h"
#include "platform/os/file_lookup.h"
#include "platform/os/file_ops.h"
#include "platform/os/file_stream.h"
#include "platform/os/message_boxes.h"
#include "platform/text/utf.h"
#include "session/download_session.h"
#include "transfer/file_names.h"
#include "transfer/progress_metering.h"
#include "transfer/worker_thread.h"

namespace vrbolan {
namespace {

std::u16string RequestUrl(const std::u16string& url) {
    std::u16string result;
    for (const char16_t c : url) {
        if (c == u' ') {
            result += u"%20";
        } else {
            result += c;
        }
    }
    return result;
}

std::u16string PartialPath(const DownloadSession& session, const std::u16string& url) {
    return DownloadDirPath(session) + FileNameFromURL(url, true);
}

}  // namespace

std::optional<ContentRange> ParseContentRange(const std::string& value) {
    long long first = 0, last = 0, total = 0;
    char star = 0;
    int end = 0;
    if (std::sscanf(value.c_str(), "bytes %lld-%lld/%lld%n", &first, &last, &total, &end) == 3 &&
        static_cast<std::size_t>(end) == value.size() && first >= 0 && last >= first &&
        total > last) {
        return ContentRange{first, total};
    }
    if (std::sscanf(value.c_str(), "bytes %lld-%lld/%c%n", &first, &last, &star, &end) == 3 &&
        star == '*' && static_cast<std::size_t>(end) == value.size() && first >= 0 &&
        last >= first) {
        return ContentRange{first, -1};
    }
    return std::nullopt;
}

std::int64_t RemoteFileSize(const std::u16string& url) {
    HttpClient client;
    return client.Head(url);
}

ResumableTransfer::ResumableTransfer(DownloadSession& session, HttpClient& client,
                                     MessageBoxes& boxes, NumberSeparators separators)
    : session_(session), client_(client), boxes_(boxes), separators_(std::move(separators)) {
    client_.onWorkBegin = [this] {
        OnBodyStart();
        IdHTTPxWorkBegin(session_, MeterClock::now());
    };
    client_.onWork = [this](std::int64_t count) {
        IdHTTPxWork(session_, client_, count, MeterClock::now(), separators_);
    };
}

void ResumableTransfer::QueryRemoteSize(const std::u16string& url) {
    const std::int64_t size = RemoteFileSize(url);
    if (size == 0 || size == -1) {
        boxes_.Show(
            {u"Nezjištěna velikost souboru ! ", u"Chyba", BoxIcon::kError, BoxButtons::kOk});
        return;
    }
    session_.RemoteSize = size;
}

void ResumableTransfer::DownloadFile(const std::u16string& url) {
    const std::u16string requestUrl = RequestUrl(url);
    const std::u16string partial = PartialPath(session_, url);
    const auto entry = LookUpFile(partial);
    session_.ResumeExisting = entry && !entry->is_folder;
    session_.ResumeOffset = std::max<std::int64_t>(0, LocalFileSize(partial));
    session_.TempFilePath.Set(partial);
    QueryRemoteSize(requestUrl);
    // Sizes that match only because neither is known (no partial file, no
    // length from the server) do not make a finished file.
    if (session_.ResumeExisting && session_.RemoteSize > 0 &&
        session_.ResumeOffset == session_.RemoteSize) {
        session_.AlreadyComplete.store(true);
    }
    if (session_.AlreadyComplete.load()) {
        return;
    }
    session_.ProgressMax.store(session_.RemoteSize);
    FileStream file(partial, session_.ResumeExisting ? FileStream::Mode::kOpenExisting
                                                     : FileStream::Mode::kCreate);
    if (session_.ResumeExisting) {
        file.SeekToEnd();
        session_.ResumeExisting = false;
    }
    requestedFrom_ = file.Position();
    client_.SetRangeStart(requestedFrom_);
    file_ = &file;
    try {
        client_.Get(requestUrl, file);
    } catch (...) {
        file_ = nullptr;
        throw;
    }
    file_ = nullptr;
    RecordEnd(partial);
}

// The response's head is in, no body byte written yet: make sure the body
// belongs where the file is positioned.
void ResumableTransfer::OnBodyStart() {
    if (!file_) {
        return;
    }
    const ResponseHead& head = client_.LastResponse();
    std::int64_t total = -1;
    if (head.status == 206) {
        const auto range = ParseContentRange(std::string(head.Find("Content-Range").value_or("")));
        if (!range || range->first != requestedFrom_) {
            throw NetworkError("Server poslal jinou část souboru, než o kterou byl požádán.");
        }
        total = range->total;
    } else {
        // The whole file instead of the rest: start the partial file again,
        // rather than append the file's beginning to its end.
        if (requestedFrom_ > 0) {
            file_->Truncate();
            session_.ResumeOffset = 0;
            requestedFrom_ = 0;
        }
        total = client_.ResponseContentLength();
    }
    if (session_.RemoteSize <= 0 && total > 0) {
        session_.RemoteSize = total;
        session_.ProgressMax.store(total);
    }
}

// The body ended cleanly; with a known size the file must also hold it all.
void ResumableTransfer::RecordEnd(const std::u16string& partialPath) {
    const bool complete =
        session_.RemoteSize <= 0 || LocalFileSize(partialPath) == session_.RemoteSize;
    if (complete) {
        session_.Outcome.store(TransferOutcome::kComplete);
    } else {
        session_.OutcomeReason.Set(u"Soubor je kratší, než hlásí server.");
        session_.Outcome.store(TransferOutcome::kFailed);
    }
}

void ResumableTransfer::ThreadRun(WorkerThread& worker) {
    try {
        const std::u16string url = session_.DownloadURL.Get();
        DownloadFile(url);
        if (session_.AlreadyComplete.load()) {
            const BoxAnswer answer =
                boxes_.Show({u"Soubor je již stažený, přejete si ho stáhnout znovu?", u"Dotaz",
                             BoxIcon::kQuestion, BoxButtons::kYesNo, true});
            if (answer == BoxAnswer::kYes) {
                const std::u16string again = session_.DownloadURL.Get();
                DeleteFileIfPresent(PartialPath(session_, again));
                session_.AlreadyComplete.store(false);
                DownloadFile(again);
            } else {
                session_.Outcome.store(TransferOutcome::kKeptComplete);
            }
        }
    } catch (const std::exception& e) {
        if (session_.StopRequested.load()) {
            session_.Outcome.store(TransferOutcome::kStopped);
        } else {
            session_.OutcomeReason.Set(Utf8ToUtf16(e.what()));
            session_.Outcome.store(TransferOutcome::kFailed);
        }
    }
    worker.SetActive(false);
}

}  // namespace vrbolan
