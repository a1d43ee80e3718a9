/*
 * Uses TMPDIR, or /tmp when that is unset or empty, and ends the path with a slash.
 */
#include "platform/os/temp_dir.h"

#include <cstdlib>

#include "platform/text/utf.h"

namespace vrbolan {

std::u16string SystemTempDir() {
    const char* dir = std::getenv("TMPDIR");
    std::u16string path = Utf8ToUtf16(dir && *dir ? dir : "/tmp");
    if (path.back() != u'/') {
        path.push_back(u'/');
    }
    return path;
}

}  // namespace vrbolan
