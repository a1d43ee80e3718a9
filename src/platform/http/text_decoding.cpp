#include "platform/http/text_decoding.h"

#include <algorithm>
#include <cctype>

#include "platform/http/ascii_text.h"
#include "platform/os/charset.h"

namespace vrbolan {
namespace {

// The value after "charset=" in `text` at `at`: quoted or up to a delimiter.
std::string CharsetValueAt(std::string_view text, std::size_t at) {
    std::size_t i = at;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
        ++i;
    }
    std::size_t j = i;
    while (j < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '-' || text[j] == '_' ||
            text[j] == '.' || text[j] == ':')) {
        ++j;
    }
    return std::string(text.substr(i, j - i));
}

std::string CharsetAfterKeyword(std::string_view text) {
    const std::string lower = LowerCopy(text);
    const std::size_t at = lower.find("charset");
    if (at == std::string::npos) {
        return "";
    }
    std::size_t i = at + 7;
    while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t')) {
        ++i;
    }
    if (i >= lower.size() || lower[i] != '=') {
        return "";
    }
    return CharsetValueAt(text, i + 1);
}

}  // namespace

std::string CharsetFromContentType(std::string_view contentType) {
    const std::size_t semicolon = contentType.find(';');
    return semicolon == std::string_view::npos ? ""
                                               : CharsetAfterKeyword(contentType.substr(semicolon));
}

std::string CharsetFromHtmlMeta(std::string_view html) {
    // Declarations stand at the top; a look at the first 64 KiB is enough.
    const std::string lower = LowerCopy(html.substr(0, 64 * 1024));
    for (std::size_t at = lower.find("<meta"); at != std::string::npos;
         at = lower.find("<meta", at + 5)) {
        const std::size_t end = lower.find('>', at);
        const std::string_view element = std::string_view(html).substr(
            at, end == std::string::npos ? std::string::npos : end - at);
        // Both <meta charset="x"> and <meta http-equiv=... content="text/html; charset=x">.
        std::string charset = CharsetAfterKeyword(element);
        if (!charset.empty()) {
            return charset;
        }
    }
    return "";
}

std::u16string DecodeResponseText(std::string_view body, std::string_view contentType) {
    std::string charset = CharsetFromContentType(contentType);
    if (charset.empty()) {
        charset = CharsetFromHtmlMeta(body);
    }
    if (!charset.empty()) {
        if (auto text = DecodeCharset(body, charset)) {
            return std::move(*text);
        }
    }
    std::u16string latin1(body.size(), u'\0');
    std::transform(body.begin(), body.end(), latin1.begin(),
                   [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
    return latin1;
}

}  // namespace vrbolan
