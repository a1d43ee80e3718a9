#pragma once

#include <string>

namespace vrbolan {

// The user's temporary folder, ending with the path separator; the empty text
// when the system cannot tell.
std::u16string SystemTempDir();

}  // namespace vrbolan
