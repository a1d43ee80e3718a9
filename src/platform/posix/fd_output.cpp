#include "platform/posix/fd_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/os/system_error_text.h"
#include "platform/text/utf.h"

namespace vrbolan {

void ThrowFileError(const std::string& what) {
    const int code = errno;
    if (code == ENOSPC || code == EDQUOT) {
        // The one failure the user can mend at once, said in the program's words.
        throw FileError(code, what + ": na disku došlo místo.");
    }
    throw FileError(code, what + ": " + Utf16ToUtf8(SystemErrorText(code)));
}

int OpenPlainFile(const std::string& path, int flags, bool devices, int mode) {
    // Without O_NONBLOCK, opening a fifo waits for its other end.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    const bool stated = ::fstat(fd, &st) == 0;
    const bool plain = S_ISREG(st.st_mode) || (devices && S_ISCHR(st.st_mode));
    if (!stated || !plain || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int code = stated && !plain ? EINVAL : errno;
        ::close(fd);
        errno = code;
        return -1;
    }
    return fd;
}

void WriteAllFd(int fd, const char* data, std::size_t size, std::optional<std::int64_t> offset) {
    while (size > 0) {
        const ssize_t n = offset ? ::pwrite(fd, data, size, static_cast<off_t>(*offset))
                                 : ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowFileError("Zápis");
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        if (offset) {
            *offset += n;
        }
    }
}

}  // namespace vrbolan
