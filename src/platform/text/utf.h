#pragma once

#include <string>
#include <string_view>

namespace vrbolan {

// UTF-8 <-> UTF-16. Ill-formed input never throws: each bad byte or lone
// surrogate becomes U+FFFD, so outside text can always be shown.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Texts that are known to be ASCII (numbers we format, protocol tokens).
std::u16string AsciiToUtf16(std::string_view ascii);

}  // namespace vrbolan
