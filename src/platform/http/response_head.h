#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/line_reader.h"

namespace vrbolan {

struct ResponseHead {
    int status = 0;
    int minorVersion = 1;                                      // HTTP/1.minor
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent

    // The first header of that name (any case), or nothing.
    std::optional<std::string_view> Find(std::string_view name) const;
    // Every value of that name joined by ", ", as lists are.
    std::string Joined(std::string_view name) const;
};

// Reads a response's status line and headers from bytes as they arrive, in
// pieces of any size. Feed() says how many bytes it took, so the body bytes
// that came with the headers are left for the caller. Limits guard against
// hostile servers; anything malformed throws BadResponseError.
class ResponseHeadParser {
  public:
    static constexpr std::size_t kMaxLine = 8192;
    static constexpr std::size_t kMaxTotal = 64 * 1024;
    static constexpr std::size_t kMaxHeaders = 100;

    std::size_t Feed(std::string_view data);
    bool Done() const { return done_; }
    const ResponseHead& Head() const { return head_; }

  private:
    void TakeLine(std::string_view line);

    ResponseHead head_;
    LineReader line_{kMaxLine};
    std::size_t total_ = 0;
    bool done_ = false;
};

}  // namespace vrbolan
