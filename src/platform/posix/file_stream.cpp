#include "platform/os/file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"

#include "platform/posix/fd_output.h"
#include "platform/posix/native_path.h"

namespace vrbolan {
struct FileStream::Impl {
    int fd = -1;
    std::string path;
};

FileStream::FileStream(const std::u16string& path, Mode mode) : impl_(std::make_unique<Impl>()) {
    impl_->path = NativePath(path);
    int flags = O_WRONLY;
    if (mode == Mode::kCreate) {
        flags |= O_CREAT | O_TRUNC;
    } else if (mode == Mode::kOpenOrCreate) {
        flags |= O_CREAT;
    }
    impl_->fd = OpenPlainFile(impl_->path, flags, true);
    if (impl_->fd < 0 && errno == EINVAL) {
        throw FileError(EINVAL, "Soubor " + impl_->path + " není obyčejný soubor.");
    }
    if (impl_->fd < 0) {
        ThrowFileError("Soubor " + impl_->path + " nelze otevřít");
    }
}

FileStream::~FileStream() {
    ::close(impl_->fd);
}

void FileStream::Write(const char* data, std::size_t size) {
    WriteAllFd(impl_->fd, data, size);
}

void FileStream::WriteAt(std::int64_t offset, const char* data, std::size_t size) {
    WriteAllFd(impl_->fd, data, size, offset);
}

bool FileStream::IsRegular() const {
    struct stat st {};
    return ::fstat(impl_->fd, &st) == 0 && S_ISREG(st.st_mode);
}

// An advisory lock that every run of the program and its tools takes; it
// goes with the descriptor, also when the process dies.
void FileStream::HoldForThisRun() {
    if (::flock(impl_->fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            throw FileHeldError(errno);
        }
        ThrowFileError(impl_->path);
    }
    // Between the open and the lock, the run that held the file may have
    // finished and given it its final name: this descriptor then reaches
    // that file, not the one at the path.
    struct stat held {};
    struct stat named {};
    if (::fstat(impl_->fd, &held) != 0 || ::stat(impl_->path.c_str(), &named) != 0 ||
        held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
        throw FileHeldError(EWOULDBLOCK);
    }
}

// The file systems here leave holes by themselves.
void FileStream::AllowHoles() {}

std::int64_t FileStream::Size() const {
    struct stat st {};
    if (::fstat(impl_->fd, &st) != 0) {
        ThrowFileError(impl_->path);
    }
    return st.st_size;
}

std::int64_t FileStream::Position() const {
    const off_t at = ::lseek(impl_->fd, 0, SEEK_CUR);
    if (at < 0) {
        ThrowFileError(impl_->path);
    }
    return at;
}

void FileStream::SeekToEnd() {
    if (::lseek(impl_->fd, 0, SEEK_END) < 0) {
        ThrowFileError(impl_->path);
    }
}

void FileStream::TruncateTo(std::int64_t length) {
    if (::ftruncate(impl_->fd, static_cast<off_t>(length)) != 0 ||
        ::lseek(impl_->fd, 0, SEEK_END) < 0) {
        ThrowFileError(impl_->path);
    }
}

void FileStream::Flush() {
    if (::fdatasync(impl_->fd) != 0) {
        ThrowFileError(impl_->path);
    }
}

void FileStream::StartWriteBack() {
#ifdef __linux__
    // Advisory: a failure here shows, if it matters, at the next Flush.
    ::sync_file_range(impl_->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

}  // namespace vrbolan
