#include "platform/os/system_error_text.h"

#include <windows.h>

#include "platform/text/utf.h"
#include "platform/win32/wide.h"

namespace vrbolan {

// The wide function: the narrow one answers in the ANSI code page (1250 on a
// Czech system), which the rest of the program would misread as UTF-8.
std::u16string SystemErrorText(std::int64_t code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string message = length > 0 && text ? FromWide(std::wstring_view(text, length)) : u"";
    LocalFree(text);
    while (!message.empty() &&
           (message.back() == u'\n' || message.back() == u'\r' || message.back() == u' ')) {
        message.pop_back();
    }
    return message.empty() ? u"Chyba " + AsciiToUtf16(std::to_string(code)) : message;
}

}  // namespace vrbolan
