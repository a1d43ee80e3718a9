#include "platform/http/response_head.h"

#include <algorithm>
#include <cstring>

#include "platform/errors.h"
#include "platform/http/ascii_text.h"

namespace vrbolan {
namespace {

bool IsTokenChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

[[noreturn]] void Malformed(const char* what) {
    throw BadResponseError(std::string("Server poslal neplatnou odpověď (") + what + ").");
}

}  // namespace

std::optional<std::string_view> ResponseHead::Find(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (EqualsNoCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::string ResponseHead::Joined(std::string_view name) const {
    std::string joined;
    for (const auto& [key, value] : headers) {
        if (EqualsNoCase(key, name)) {
            joined += joined.empty() ? "" : ", ";
            joined += value;
        }
    }
    return joined;
}

std::size_t ResponseHeadParser::Feed(std::string_view data) {
    std::size_t used = 0;
    while (!done_ && used < data.size()) {
        const std::size_t take = line_.Take(data.substr(used));
        used += take;
        total_ += take;
        if (total_ > kMaxTotal) {
            Malformed("příliš dlouhá hlavička");
        }
        if (line_.Complete()) {
            TakeLine(line_.Line());
        }
    }
    return used;
}

void ResponseHeadParser::TakeLine(std::string_view line) {
    if (line.find('\0') != std::string_view::npos || line.find('\r') != std::string_view::npos) {
        Malformed("nepovolený znak");
    }
    if (head_.status == 0) {
        // "HTTP/1.1 200 OK"; the reason phrase is not needed.
        if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || line[7] < '0' || line[7] > '9' ||
            line[8] != ' ' || (line.size() > 12 && line[12] != ' ')) {
            Malformed("stavový řádek");
        }
        int status = 0;
        for (int i = 9; i < 12; ++i) {
            if (line[i] < '0' || line[i] > '9') {
                Malformed("stavový kód");
            }
            status = status * 10 + (line[i] - '0');
        }
        if (status < 100) {
            Malformed("stavový kód");
        }
        head_.status = status;
        head_.minorVersion = line[7] - '0';
        return;
    }
    if (line.empty()) {
        done_ = true;
        return;
    }
    if (line[0] == ' ' || line[0] == '\t') {
        Malformed("pokračovací řádek");
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        !std::all_of(line.begin(), line.begin() + static_cast<long>(colon), IsTokenChar)) {
        Malformed("řádek hlavičky");
    }
    if (head_.headers.size() == kMaxHeaders) {
        Malformed("příliš mnoho hlaviček");
    }
    head_.headers.emplace_back(std::string(line.substr(0, colon)),
                               std::string(TrimSpaces(line.substr(colon + 1))));
}

}  // namespace vrbolan
