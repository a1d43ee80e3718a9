#include "platform/os/own_path.h"

#include <windows.h>

#include <string>

#include "platform/win32/wide.h"

namespace vrbolan {

// Grows the buffer until the path fits, so a long path is never cut.
std::u16string OwnExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return FromWide(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace vrbolan
