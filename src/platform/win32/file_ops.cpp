#include "platform/os/file_ops.h"

#include <windows.h>

#include "platform/win32/handle_output.h"
#include "platform/win32/wide.h"

namespace vrbolan {

void DeleteFileIfPresent(const std::u16string& path) {
    if (!DeleteFileW(ToWide(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
        GetLastError() != ERROR_PATH_NOT_FOUND) {
        ThrowFileError(u"Soubor " + path + u" nelze smazat");
    }
}

std::optional<std::string> ReadSmallFile(const std::u16string& path, std::size_t limit) {
    const HANDLE file = CreateFileW(ToWide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::string content(limit + 1, '\0');  // one more shows a file beyond the limit
    std::size_t size = 0;
    bool failed = false;
    while (size < content.size()) {
        DWORD n = 0;
        if (!ReadFile(file, content.data() + size, static_cast<DWORD>(content.size() - size), &n,
                      nullptr)) {
            failed = true;
            break;
        }
        if (n == 0) {
            break;
        }
        size += n;
    }
    CloseHandle(file);
    if (failed || size > limit) {
        return std::nullopt;
    }
    content.resize(size);
    return content;
}

void MoveFileNoReplace(const std::u16string& from, const std::u16string& to) {
    if (!MoveFileW(ToWide(from).c_str(), ToWide(to).c_str())) {
        ThrowFileError(u"Soubor nelze přejmenovat na " + to);
    }
}

}  // namespace vrbolan
