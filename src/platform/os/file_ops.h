#pragma once

#include <string>

namespace vrbolan {

// Deletes the file if there is one; false when it was there and stayed.
bool DeleteFileIfPresent(const std::u16string& path);

// Renames `from` to `to`, which must not exist yet. Throws FileError.
void MoveFileNoReplace(const std::u16string& from, const std::u16string& to);

}  // namespace vrbolan
