#pragma once

#include <string>
#include <string_view>

namespace vrbolan {

// UTF-8 <-> UTF-16. Ill-formed input never throws: each bad byte or lone
// surrogate becomes U+FFFD, so outside text can always be shown.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// The longest start of `text` whose UTF-8 form takes at most `bytes`, for
// names cut to a limit that counts bytes; a surrogate pair is kept or
// dropped whole.
std::u16string_view Utf8Prefix(std::u16string_view text, std::size_t bytes);

// Characters up to U+0020 removed from both ends: what a line-oriented
// answer carries around its text.
std::u16string TrimControlAndSpace(std::u16string_view text);

// Texts that are known to be ASCII (numbers we format, protocol tokens).
std::u16string AsciiToUtf16(std::string_view ascii);

}  // namespace vrbolan
