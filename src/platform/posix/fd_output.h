#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vrbolan {

// FileError for errno, with `what` in front of the system's text.
[[noreturn]] void ThrowFileError(const std::string& what);

// Opens `path` without waiting for a fifo's other end, and only when it is
// a regular file or, with `devices`, a character device; -1 with errno set
// otherwise, EINVAL for a file of another kind.
int OpenPlainFile(const std::string& path, int flags, bool devices = false, int mode = 0644);

// Writes everything, resuming after interruptions, at the file's position
// or, with `offset`, there (the position stays); FileError on failure.
void WriteAllFd(int fd, const char* data, std::size_t size,
                std::optional<std::int64_t> offset = std::nullopt);

}  // namespace vrbolan
