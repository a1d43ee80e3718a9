#include "platform/os/file_stream.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>

#include "platform/errors.h"
#include "platform/text/utf.h"
#include "platform/win32/handle_output.h"
#include "platform/win32/long_path.h"

namespace vrbolan {

struct FileStream::Impl {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::u16string path;
};

FileStream::FileStream(const std::u16string& path, Mode mode) : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    const DWORD disposition = mode == Mode::kCreate         ? CREATE_ALWAYS
                              : mode == Mode::kOpenExisting ? OPEN_EXISTING
                                                            : OPEN_ALWAYS;
    impl_->handle = CreateFileW(FilePathW(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (impl_->handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
        // Another run writes the file: its share mode lets nobody else write.
        throw FileHeldError(ERROR_SHARING_VIOLATION);
    }
    if (impl_->handle == INVALID_HANDLE_VALUE) {
        ThrowFileError(u"Soubor " + path + u" nelze otevřít");
    }
    if (GetFileType(impl_->handle) == FILE_TYPE_PIPE) {
        CloseHandle(impl_->handle);
        throw FileError(ERROR_INVALID_PARAMETER,
                        "Soubor " + Utf16ToUtf8(path) + " není obyčejný soubor.");
    }
}

bool FileStream::IsRegular() const {
    return GetFileType(impl_->handle) == FILE_TYPE_DISK;
}

// The share mode of every open (read only) already keeps a second writer out.
void FileStream::HoldForThisRun() {}

FileStream::~FileStream() {
    CloseHandle(impl_->handle);
}

void FileStream::Write(const char* data, std::size_t size) {
    WriteAllHandle(impl_->handle, data, size);
}

void FileStream::WriteAt(std::int64_t offset, const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD written = 0;
        if (!WriteFile(impl_->handle, data, piece, &written, &at)) {
            ThrowFileError(u"Zápis");
        }
        data += written;
        size -= written;
        offset += written;
    }
}

// On NTFS a write beyond the end of a file that is not sparse first fills
// the gap with zeros, which for a part written far ahead means writing much
// of the file twice. File systems without sparse files (FAT) refuse; the
// download goes on there as it is.
void FileStream::AllowHoles() {
    DWORD returned = 0;
    DeviceIoControl(impl_->handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
}

std::int64_t FileStream::Size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(impl_->handle, &size)) {
        ThrowFileError(impl_->path);
    }
    return size.QuadPart;
}

std::int64_t FileStream::Position() const {
    LARGE_INTEGER zero{}, at{};
    if (!SetFilePointerEx(impl_->handle, zero, &at, FILE_CURRENT)) {
        ThrowFileError(impl_->path);
    }
    return at.QuadPart;
}

void FileStream::SeekToEnd() {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(impl_->handle, zero, nullptr, FILE_END)) {
        ThrowFileError(impl_->path);
    }
}

void FileStream::TruncateTo(std::int64_t length) {
    LARGE_INTEGER at{};
    at.QuadPart = length;
    if (!SetFilePointerEx(impl_->handle, at, nullptr, FILE_BEGIN) || !SetEndOfFile(impl_->handle)) {
        ThrowFileError(impl_->path);
    }
}

void FileStream::Flush() {
    if (!FlushFileBuffers(impl_->handle)) {
        ThrowFileError(impl_->path);
    }
}

// Windows has no request that starts the write-back without waiting for it;
// its cache writes lazily by itself, and the flush at each vouch does the rest.
void FileStream::StartWriteBack() {}

}  // namespace vrbolan
