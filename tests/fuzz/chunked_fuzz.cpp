// The chunked decoder on arbitrary bytes: body pieces must lie inside the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/errors.h"
#include "platform/http/chunked_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    vrbolan::ChunkedDecoder decoder;
    try {
        while (!input.empty() && !decoder.Done()) {
            const auto step = decoder.Feed(input);
            if (step.consumed == 0 || step.consumed > input.size() ||
                (!step.body.empty() &&
                 (step.body.data() < input.data() ||
                  step.body.data() + step.body.size() > input.data() + step.consumed))) {
                __builtin_trap();
            }
            input.remove_prefix(step.consumed);
        }
    } catch (const vrbolan::NetworkError&) {
    }
    return 0;
}
