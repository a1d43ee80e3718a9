// The response head parser on arbitrary bytes fed in arbitrary pieces.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/errors.h"
#include "platform/http/response_head.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the piece size, so splits are explored too.
    const std::size_t piece = data[0] % 16 + 1;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    vrbolan::ResponseHeadParser parser;
    try {
        std::size_t used = 0;
        while (!parser.Done() && used < input.size()) {
            const std::size_t n = parser.Feed(input.substr(used, piece));
            if (n == 0 || n > piece) {
                __builtin_trap();  // must always take what it was given, or stop at the body
            }
            used += n;
        }
        if (parser.Done()) {
            (void)parser.Head().Find("Content-Length");
        }
    } catch (const vrbolan::NetworkError&) {
    }
    return 0;
}
