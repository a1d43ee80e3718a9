#include "platform/os/file_lookup.h"

#include <windows.h>

#include "platform/win32/long_path.h"

namespace vrbolan {

namespace {

FileEntry Entry(DWORD attributes, DWORD sizeHigh, DWORD sizeLow) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return FileEntry{0, true};
    }
    const auto size = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;
    return FileEntry{static_cast<std::int64_t>(size), false};
}

// A link counts by what it points to: opening follows it, and a link to
// nothing cannot be opened.
std::optional<FileEntry> LookUpTarget(const std::wstring& link) {
    const HANDLE handle =
        CreateFileW(link.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != FALSE;
    CloseHandle(handle);
    if (!known) {
        return std::nullopt;
    }
    return Entry(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow);
}

}  // namespace

// GetFileAttributesExW rather than a find-first search: it sees folders too,
// but takes "?" and "*" (which a name from a URL's query may carry) literally
// instead of matching some other file.
std::optional<FileEntry> LookUpFile(const std::u16string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    const std::wstring wide = FilePathW(path);
    DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return std::nullopt;
    }
    std::wstring full(needed, L'\0');
    DWORD written = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (written == 0 || written >= needed) {
        return std::nullopt;
    }
    full.resize(written);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(full.c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return LookUpTarget(full);
    }
    return Entry(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow);
}

}  // namespace vrbolan
