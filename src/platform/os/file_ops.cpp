#include "platform/os/file_ops.h"

namespace vrbolan {

std::optional<std::string> ReadSmallFile(const std::u16string& path, std::size_t limit) {
    // One byte more than the limit shows a file beyond it.
    auto content = ReadFileBytes(path, 0, limit + 1);
    if (!content || content->size() > limit) {
        return std::nullopt;
    }
    return content;
}

}  // namespace vrbolan
