/*
 * Converts to UTF-8 first and swaps bytes afterwards, because no multi-byte UTF-8 sequence
 * contains the backslash's value.
 */
#include "platform/posix/native_path.h"

#include <algorithm>

#include "platform/text/utf.h"

namespace vrbolan {

std::string NativePath(const std::u16string& path) {
    std::string native = Utf16ToUtf8(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

}  // namespace vrbolan
