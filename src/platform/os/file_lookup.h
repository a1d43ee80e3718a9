#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vrbolan {

struct FileEntry {
    std::int64_t size = 0;  // 0 for a folder
    bool is_folder = false;
};

// What is at `path` (relative paths against the current folder): a file or a
// folder, or nothing. Never throws. Wildcard characters are taken literally.
std::optional<FileEntry> LookUpFile(const std::u16string& path);

}  // namespace vrbolan
