#include "platform/os/temp_dir.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace vrbolan {

// Windows reports at most MAX_PATH characters here; when it fails, or would
// need more, the folder is unknown and the empty text says so.
std::u16string SystemTempDir() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) {
        return {};
    }
    return FromWide(std::wstring_view(buffer, length));
}

}  // namespace vrbolan
