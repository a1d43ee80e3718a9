#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vrbolan {

// Deletes the file if there is one; FileError with the system's text when it
// is there and stays.
void DeleteFileIfPresent(const std::u16string& path);

// The whole content of a small file; nothing when it is missing, cannot be
// read or holds more than `limit` bytes.
std::optional<std::string> ReadSmallFile(const std::u16string& path, std::size_t limit);

// Renames `from` to `to`, which must not exist yet. Throws FileError.
void MoveFileNoReplace(const std::u16string& from, const std::u16string& to);

}  // namespace vrbolan
