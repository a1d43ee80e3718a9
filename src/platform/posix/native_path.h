#pragma once

#include <string>

namespace vrbolan {

// The program builds its paths the Windows way, with "\" between folders.
// On Linux a "\" is therefore read as the separator; the names the program
// makes itself never contain one.
std::string NativePath(const std::u16string& path);

}  // namespace vrbolan
