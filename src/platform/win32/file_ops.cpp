#include "platform/os/file_ops.h"

#include <windows.h>

#include "platform/win32/handle_output.h"
#include "platform/win32/long_path.h"

namespace vrbolan {

void DeleteFileIfPresent(const std::u16string& path) {
    if (!DeleteFileW(FilePathW(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
        GetLastError() != ERROR_PATH_NOT_FOUND) {
        ThrowFileError(u"Soubor " + path + u" nelze smazat");
    }
}

std::optional<std::string> ReadFileBytes(const std::u16string& path, std::int64_t offset,
                                         std::size_t count) {
    const HANDLE file = CreateFileW(FilePathW(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::string content(count, '\0');
    std::size_t size = 0;
    LARGE_INTEGER at{};
    at.QuadPart = offset;
    bool failed = !SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    while (!failed && size < content.size()) {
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
    if (failed) {
        return std::nullopt;
    }
    content.resize(size);
    return content;
}

void MoveFileNoReplace(const std::u16string& from, const std::u16string& to) {
    if (!MoveFileW(FilePathW(from).c_str(), FilePathW(to).c_str())) {
        ThrowFileError(u"Soubor nelze přejmenovat na " + to);
    }
}

// A run holds its file with a share mode that keeps the move from happening.
void MoveHeldFileNoReplace(const std::u16string& from, const std::u16string& to) {
    MoveFileNoReplace(from, to);
}

void ReplaceFileWith(const std::u16string& to, const std::u16string& from) {
    if (!MoveFileExW(FilePathW(from).c_str(), FilePathW(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ThrowFileError(u"Soubor " + to + u" nelze nahradit");
    }
}

std::optional<std::int64_t> FreeBytesIn(const std::u16string& folder) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(FilePathW(folder).c_str(), &available, nullptr, nullptr)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(available.QuadPart);
}

}  // namespace vrbolan
