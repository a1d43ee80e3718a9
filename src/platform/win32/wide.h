#pragma once

#include <string>
#include <string_view>

namespace vrbolan {

// UTF-16 on both sides; copied element by element, since a cast between
// char16_t and wchar_t storage would break strict aliasing.
inline std::wstring ToWide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

inline std::u16string FromWide(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}

}  // namespace vrbolan
