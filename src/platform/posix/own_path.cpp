/*
 * Follows the /proc/self/exe link; readlink writes no terminator, so its length bounds the text,
 * and failure gives an empty string.
 */
#include "platform/os/own_path.h"

#include <unistd.h>

#include <climits>

#include "platform/text/utf.h"

namespace vrbolan {

std::u16string OwnExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return length <= 0 ? std::u16string() : Utf8ToUtf16(std::string_view(buffer, length));
}

}  // namespace vrbolan
