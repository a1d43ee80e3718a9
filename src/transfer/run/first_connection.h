#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/http/http_client.h"
#include "transfer/rules/answer_verdict.h"
#include "transfer/rules/overlap_check.h"
#include "transfer/run/connection.h"

namespace vrbolan {

class Connections;
class PartialFile;

// The download's first connection: it asks where the run was told to, may
// learn the file's size and version from the answers, starts the file again
// when the server has another version, and where no validator vouches for
// the bytes on disk, asks again for the last of them and compares.
class FirstConnectionPolicy : public ConnectionPolicy {
  public:
    struct Start {
        HttpUrl url;                           // the address of the download, as sent
        std::string address;                   // the same as text, as the record keeps it
        std::optional<std::string> validator;  // of the version on disk
        bool byteCheck = true;                 // without a validator that vouches for it
        bool sizeQueryRanges = false;          // the size query said ranges are honoured
    };

    FirstConnectionPolicy(Connections& all, PartialFile& file, Start start);

    HttpRequest Ask(Span part) override;
    std::int64_t Judge(const HttpClient& client) override;
    OutputStream& Body(OutputStream& part) override;
    void Ended() override;

    // A try begins: it asks the address it was given; its later parts go
    // where the first was answered from.
    void NewTry();
    // The server has another version: the file starts again from byte 0.
    void StartAgain();
    bool ByteCheck() const { return byteCheck_; }
    // The file was started again from its first byte in this run.
    bool Restarted() const { return restarted_; }

  private:
    void StartFromFirstByte(const ResponseHead& head, const AnswerVerdict& verdict);
    void AdoptSize(std::int64_t total);
    void EnsureRecord();

    Connections& all_;
    PartialFile& file_;
    const HttpUrl url_;
    const std::string address_;
    HttpUrl partUrl_;  // where this try asks
    std::optional<std::string> validator_;
    bool byteCheck_;
    const bool sizeQueryRanges_;
    bool restarted_ = false;
    std::int64_t requestedFrom_ = 0;  // the range start of the request on the line
    std::optional<std::int64_t> requestedLast_;
    std::int64_t changedSize_ = -1;  // the total of another version's answer
    std::string expected_;           // the bytes on disk it asked for again
    std::optional<OverlapCheck> overlap_;
};

}  // namespace vrbolan
