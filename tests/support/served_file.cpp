#include "support/served_file.h"

#include <algorithm>
#include <random>

namespace vrbolan::testing {

std::string RandomContent(std::size_t size, unsigned seed) {
    std::string text(size, '\0');
    std::mt19937 random(seed);
    for (auto& c : text) {
        c = static_cast<char>(random());
    }
    return text;
}

Answer Paced(const Answer& whole, std::size_t piece, int ms) {
    Answer slow;
    for (const Answer::Step& step : whole.steps) {
        if (step.kind != Answer::Step::Kind::kSend) {
            slow.steps.push_back(step);
            continue;
        }
        for (std::size_t at = 0; at < step.bytes.size(); at += piece) {
            slow.Send(step.bytes.substr(at, piece)).Wait(ms);
        }
    }
    return slow;
}

std::int64_t RangeStart(const TestRequest& request) {
    const auto range = request.Header("Range");
    return range ? std::stoll(range->substr(6)) : 0;
}

std::optional<std::int64_t> RangeLast(const TestRequest& request) {
    const auto range = request.Header("Range");
    const auto dash = range ? range->find('-') : std::string::npos;
    if (dash == std::string::npos || dash + 1 == range->size()) {
        return std::nullopt;
    }
    return std::stoll(range->substr(dash + 1));
}

Answer ServedFile::Respond(const TestRequest& request, std::optional<std::size_t> cutAfter) const {
    std::string validators;
    if (!etag.empty()) {
        validators = "ETag: " + etag + "\r\n";
    } else if (!lastModified.empty()) {
        validators =
            "Last-Modified: " + lastModified + "\r\nDate: Mon, 02 Jun 2025 10:00:00 GMT\r\n";
    }
    const auto size = static_cast<std::int64_t>(content.size());
    if (request.method == "HEAD") {
        return Answer().Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n" +
                             validators + "\r\n");
    }
    std::int64_t from = RangeStart(request);
    const auto ifRange = request.Header("If-Range");
    const std::string& current = etag.empty() ? lastModified : etag;
    const auto ifMatch = request.Header("If-Match");
    const auto unmodifiedSince = request.Header("If-Unmodified-Since");
    if ((ifMatch && *ifMatch != etag) || (unmodifiedSince && *unmodifiedSince != lastModified)) {
        return Answer().Send(Reply(412, ""));
    }
    const bool whole =
        !request.Header("Range") || (honourIfRange && ifRange && *ifRange != current);
    if (whole) {
        from = 0;
    } else if (from >= size && from > 0) {
        return Answer().Send(Reply(416, ""));
    }
    const std::int64_t last =
        whole ? size - 1 : std::min(RangeLast(request).value_or(size - 1), size - 1);
    const std::string body =
        content.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(last + 1 - from));
    std::string head = whole ? "HTTP/1.1 200 OK\r\n"
                             : "HTTP/1.1 206 Partial\r\nContent-Range: bytes " +
                                   std::to_string(from) + "-" + std::to_string(last) + "/" +
                                   std::to_string(size) + "\r\n";
    head += validators + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    if (cutAfter && *cutAfter < body.size()) {
        return Answer().Send(head + body.substr(0, *cutAfter)).Close();
    }
    return Answer().Send(head + body);
}

}  // namespace vrbolan::testing
