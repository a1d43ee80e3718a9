// The parsers of the resuming headers on arbitrary bytes; the first byte
// chooses the parser. What they accept must hold together.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/http/header_values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0:
            if (const auto range = vrbolan::ParseContentRange(input)) {
                if (range->first < 0 || range->last < range->first ||
                    (range->total != -1 && range->total <= range->last)) {
                    __builtin_trap();
                }
            }
            break;
        case 1:
            if (vrbolan::ParseHttpDate(input) && input.size() != 29) {
                __builtin_trap();
            }
            break;
        case 2: {
            const std::chrono::sys_seconds now{std::chrono::seconds(1700000000)};
            if (const auto wait = vrbolan::ParseRetryAfter(input, std::nullopt, now);
                wait && wait->count() < 0) {
                __builtin_trap();
            }
            break;
        }
        case 3:
            // Whatever it accepts goes into a request header as it is.
            if (vrbolan::IsIfRangeValidator(input) &&
                input.find_first_of("\r\n") != std::string_view::npos) {
                __builtin_trap();
            }
            break;
    }
    return 0;
}
