// Set-Cookie values and cookie dates from a hostile server.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/http/cookie_jar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto now = vrbolan::CookieJar::Time(std::chrono::seconds(1'700'000'000));
    vrbolan::CookieJar jar;
    const vrbolan::HttpUrl from = vrbolan::ParseHttpUrl("http://dl.example.com/a/b");
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        jar.Store(from, input.substr(start, end - start), now);
        start = end + 1;
    }
    (void)jar.HeaderFor(from, now);
    (void)jar.HeaderFor(vrbolan::ParseHttpUrl("http://example.com/"), now);
    (void)vrbolan::ParseCookieDate(input);
    return 0;
}
