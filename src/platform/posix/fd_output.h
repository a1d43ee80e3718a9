#pragma once

#include <cstddef>
#include <string>

namespace vrbolan {

// FileError for errno, with `what` in front of the system's text.
[[noreturn]] void ThrowFileError(const std::string& what);

// Writes everything, resuming after interruptions; FileError on failure.
void WriteAllFd(int fd, const char* data, std::size_t size);

}  // namespace vrbolan
