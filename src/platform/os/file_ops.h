#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vrbolan {

// Deletes the file if there is one; FileError with the system's text when it
// is there and stays.
void DeleteFileIfPresent(const std::u16string& path);

// Up to `count` bytes of the file from byte `offset` on (fewer at its end);
// nothing when it is missing or cannot be read. Other programs may write
// the file meanwhile.
std::optional<std::string> ReadFileBytes(const std::u16string& path, std::int64_t offset,
                                         std::size_t count);

// The whole content of a small file; nothing when it is missing, cannot be
// read or holds more than `limit` bytes.
std::optional<std::string> ReadSmallFile(const std::u16string& path, std::size_t limit);

// Renames `from` to `to`, which must not exist yet. Throws FileError.
void MoveFileNoReplace(const std::u16string& from, const std::u16string& to);
// The same for a file that runs of the program hold while they write it:
// it is renamed only while no run holds it (FileHeldError otherwise), and no
// run can take it between the check and the rename.
void MoveHeldFileNoReplace(const std::u16string& from, const std::u16string& to);

// Renames `from` over `to` in one step: whoever looks finds either the old
// `to` or the new one, also after a crash. Throws FileError.
void ReplaceFileWith(const std::u16string& to, const std::u16string& from);

// The bytes this user may still write in `folder`; nothing when the system
// does not say.
std::optional<std::int64_t> FreeBytesIn(const std::u16string& folder);

}  // namespace vrbolan
