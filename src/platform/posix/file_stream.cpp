#include "platform/os/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/fd_output.h"
#include "platform/posix/native_path.h"

namespace vrbolan {
struct FileStream::Impl {
    int fd = -1;
    std::string path;
};

FileStream::FileStream(const std::u16string& path, Mode mode) : impl_(std::make_unique<Impl>()) {
    impl_->path = NativePath(path);
    int flags = O_WRONLY | O_CLOEXEC;
    if (mode == Mode::kCreate) {
        flags |= O_CREAT | O_TRUNC;
    } else if (mode == Mode::kOpenOrCreate) {
        flags |= O_CREAT;
    }
    impl_->fd = ::open(impl_->path.c_str(), flags, 0644);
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
    if (::fsync(impl_->fd) != 0) {
        ThrowFileError(impl_->path);
    }
}

}  // namespace vrbolan
