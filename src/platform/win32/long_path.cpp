#include "platform/win32/long_path.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace vrbolan {
namespace {

// Below this, every file function takes the path as it is (a folder's own
// limit is 12 characters shorter than a file's).
constexpr std::size_t kShortPath = MAX_PATH - 12;

}  // namespace

std::wstring FilePathW(const std::u16string& path) {
    std::wstring wide = ToWide(path);
    if (wide.size() < kShortPath || wide.rfind(LR"(\\?\)", 0) == 0) {
        return wide;
    }
    // The "\\?\" form is taken literally: separators, "." and ".." must be
    // resolved first.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return wide;
    }
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (written == 0 || written >= needed) {
        return wide;
    }
    full.resize(written);
    if (full.rfind(LR"(\\?\)", 0) == 0 || full.rfind(LR"(\\.\)", 0) == 0) {
        return full;
    }
    if (full.rfind(LR"(\\)", 0) == 0) {
        return LR"(\\?\UNC\)" + full.substr(2);
    }
    return LR"(\\?\)" + full;
}

}  // namespace vrbolan
