#include "platform/win32/handle_output.h"

#include <algorithm>

#include "platform/errors.h"
#include "platform/os/system_error_text.h"
#include "platform/text/utf.h"
#include "platform/win32/wide.h"

namespace vrbolan {

void ThrowFileError(const std::u16string& what) {
    const DWORD code = GetLastError();
    if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) {
        // The one failure the user can mend at once, said in the program's words.
        throw FileError(code, Utf16ToUtf8(what + u": na disku došlo místo."));
    }
    throw FileError(code, Utf16ToUtf8(what + u": " + SystemErrorText(code)));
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
