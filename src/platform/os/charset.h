#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrbolan {

// Decodes `bytes` from the named character set with the system's converter;
// nothing when the system does not know the name. Bytes that are invalid in
// that set become U+FFFD.
std::optional<std::u16string> DecodeCharset(std::string_view bytes, std::string_view charset);

}  // namespace vrbolan
