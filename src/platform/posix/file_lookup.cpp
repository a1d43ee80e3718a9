#include "platform/os/file_lookup.h"

#include <sys/stat.h>

#include "platform/posix/native_path.h"

namespace vrbolan {

std::optional<FileEntry> LookUpFile(const std::u16string& path) {
    struct stat st {};
    if (path.empty() || ::stat(NativePath(path).c_str(), &st) != 0) {
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        return FileEntry{0, true};
    }
    return FileEntry{static_cast<std::int64_t>(st.st_size), false};
}

}  // namespace vrbolan
