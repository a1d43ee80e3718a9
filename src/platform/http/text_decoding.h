#pragma once

#include <string>
#include <string_view>

namespace vrbolan {

// The charset a Content-Type value declares ("text/html; charset=UTF-8"), or "".
std::string CharsetFromContentType(std::string_view contentType);

// The charset an HTML document declares in a meta element, or "".
std::string CharsetFromHtmlMeta(std::string_view html);

// A response body as text: by the Content-Type charset, else by an HTML meta
// element, else (or when the charset is unknown) each byte as ISO 8859-1.
std::u16string DecodeResponseText(std::string_view body, std::string_view contentType);

}  // namespace vrbolan
