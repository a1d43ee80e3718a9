/*
 * Converts between UTF-8 and UTF-16 by way of single code points, and cuts or trims UTF-16 text.
 * Both decoders put U+FFFD in place of what they cannot read and go on, so the two Append helpers
 * receive only valid code points.
 */
#include "platform/text/utf.h"

namespace vrbolan {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // U+1F600 leaves 0xF600: the upper ten bits give 0xD83D, the lower ten 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // U+20AC becomes E2 82 AC: four bits in the lead byte, then six in each of the others.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view in) {
    std::u16string out;
    // Enough for any input, since no UTF-8 sequence yields more UTF-16 units than it has bytes.
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const auto b0 = static_cast<unsigned char>(in[i]);
        size_t len = 0;
        char32_t cp = 0;
        // The smallest code point that needs this length; anything below it is an overlong form,
        // such as C0 80 for zero.
        char32_t min = 0;
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2, cp = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3, cp = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4, cp = b0 & 0x07, min = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t k = 1;
        // Stops at the first byte that does not continue the sequence, so that byte is decoded
        // afresh: E2 82 41 gives U+FFFD and then "A".
        for (; k < len && i + k < in.size(); ++k) {
            const auto b = static_cast<unsigned char>(in[i + k]);
            if ((b & 0xC0) != 0x80) {
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        if (k != len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            i += k;  // skip the lead byte and the continuation bytes that belonged to it
            continue;
        }
        AppendUtf16(out, cp);
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view in) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
            in[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// Measures each character by converting it: "aé" takes 1 + 2 bytes, so a limit of 2 keeps only
// "a". The result is a view into the caller's text, which must outlive it.
std::u16string_view Utf8Prefix(std::u16string_view text, std::size_t bytes) {
    std::size_t keep = 0;
    std::size_t used = 0;
    while (keep < text.size()) {
        // At the end of the text a lone high surrogate also counts as two, which substr cuts back
        // to what is there.
        const std::size_t step = (text[keep] >= 0xD800 && text[keep] <= 0xDBFF) ? 2 : 1;
        const std::size_t more = Utf16ToUtf8(text.substr(keep, step)).size();
        if (used + more > bytes) {
            break;
        }
        used += more;
        keep += step;
    }
    return text.substr(0, keep);
}

// Widens byte by byte without decoding, so the input must really be ASCII.
std::u16string AsciiToUtf16(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Text made up only of such characters gives an empty string; U+00A0 is above the limit and stays.
std::u16string TrimControlAndSpace(std::u16string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && text[begin] <= u' ') {
        ++begin;
    }
    while (end > begin && text[end - 1] <= u' ') {
        --end;
    }
    return std::u16string(text.substr(begin, end - begin));
}

}  // namespace vrbolan
