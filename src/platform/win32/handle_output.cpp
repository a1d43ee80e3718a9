#include "platform/win32/handle_output.h"

#include <algorithm>

#include "platform/errors.h"
#include "platform/text/utf.h"
#include "platform/win32/wide.h"

namespace vrbolan {

void ThrowFileError(const std::u16string& what) {
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string message = what + u": " + (text ? FromWide(text) : u"?");
    LocalFree(text);
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r')) {
        message.pop_back();
    }
    throw FileError(code, Utf16ToUtf8(message));
}

void WriteAllHandle(HANDLE handle, const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, data, piece, &written, nullptr)) {
            ThrowFileError(u"Zápis");
        }
        data += written;
        size -= written;
    }
}

}  // namespace vrbolan
