#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/os/locale.h"

namespace vrbolan {

struct DownloadSession;
class FileStream;
class HttpClient;
class MessageBoxes;
class WorkerThread;
struct ResponseHead;

// The file server's size for `url` by HEAD through a client of default
// settings; -1 when the answer has no length. Errors pass to the caller.
std::int64_t RemoteFileSize(const std::u16string& url);

// Downloads the session's file into its partial file on the worker thread,
// resuming from what an earlier attempt left, and records how the run ended
// in the session. It owns the transfer client's events.
class ResumableTransfer {
  public:
    ResumableTransfer(DownloadSession& session, HttpClient& client, MessageBoxes& boxes,
                      NumberSeparators separators);

    // The worker's run: one attempt, the question when the file is already
    // there, and the run's end.
    void ThreadRun(WorkerThread& worker);

    void QueryRemoteSize(const std::u16string& url);
    void DownloadFile(const std::u16string& url);

  private:
    void OnBodyStart();
    void RecordEnd(const std::u16string& partialPath);

    DownloadSession& session_;
    HttpClient& client_;
    MessageBoxes& boxes_;
    NumberSeparators separators_;
    FileStream* file_ = nullptr;      // the partial file while a GET runs
    std::int64_t requestedFrom_ = 0;  // the range start of that GET
};

// "bytes 100-199/500" -> {100, 500}; a total of "*" gives -1. Nothing when malformed.
struct ContentRange {
    std::int64_t first = 0;
    std::int64_t total = -1;
};
std::optional<ContentRange> ParseContentRange(const std::string& value);

}  // namespace vrbolan
