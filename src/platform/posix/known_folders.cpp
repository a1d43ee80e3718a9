/*
 * Builds the documents folder from HOME; an unset or empty HOME gives an empty string.
 */
#include "platform/os/known_folders.h"

#include <cstdlib>

#include "platform/text/utf.h"

namespace vrbolan {

std::u16string DocumentsFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? Utf8ToUtf16(std::string(home) + "/Documents") : std::u16string();
}

}  // namespace vrbolan
