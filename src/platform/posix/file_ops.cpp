#include "platform/os/file_ops.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/file_stream.h"
#include "platform/posix/fd_output.h"
#include "platform/posix/native_path.h"

namespace vrbolan {

void DeleteFileIfPresent(const std::u16string& path) {
    if (::unlink(NativePath(path).c_str()) != 0 && errno != ENOENT) {
        ThrowFileError("Soubor " + NativePath(path) + " nelze smazat");
    }
}

std::optional<std::string> ReadFileBytes(const std::u16string& path, std::int64_t offset,
                                         std::size_t count) {
    const int fd = OpenPlainFile(NativePath(path), O_RDONLY);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string content(count, '\0');
    std::size_t size = 0;
    bool failed = false;
    while (size < content.size()) {
        const ssize_t n = ::pread(fd, content.data() + size, content.size() - size,
                                  static_cast<off_t>(offset) + static_cast<off_t>(size));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        size += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (failed) {
        return std::nullopt;
    }
    content.resize(size);
    return content;
}

void MoveFileNoReplace(const std::u16string& from, const std::u16string& to) {
    if (::renameat2(AT_FDCWD, NativePath(from).c_str(), AT_FDCWD, NativePath(to).c_str(),
                    RENAME_NOREPLACE) != 0) {
        ThrowFileError("Soubor nelze přejmenovat na " + NativePath(to));
    }
}

void MoveHeldFileNoReplace(const std::u16string& from, const std::u16string& to) {
    FileStream held(from, FileStream::Mode::kOpenExisting);
    held.HoldForThisRun();
    MoveFileNoReplace(from, to);
}

void ReplaceFileWith(const std::u16string& to, const std::u16string& from) {
    const std::string target = NativePath(to);
    if (::rename(NativePath(from).c_str(), target.c_str()) != 0) {
        ThrowFileError("Soubor " + target + " nelze nahradit");
    }
    // The new name itself reaches the disk, as the write-through rename does
    // on Windows: otherwise a power cut may bring the old one back.
    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::optional<std::int64_t> FreeBytesIn(const std::u16string& folder) {
    struct statvfs st {};
    if (::statvfs(NativePath(folder).c_str(), &st) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
}

}  // namespace vrbolan
