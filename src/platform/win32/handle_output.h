#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace vrbolan {

// FileError for GetLastError(), with `what` in front of the system's text.
[[noreturn]] void ThrowFileError(const std::u16string& what);

// Writes everything; FileError on failure.
void WriteAllHandle(HANDLE handle, const char* data, std::size_t size);

}  // namespace vrbolan
