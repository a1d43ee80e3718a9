#pragma once

#include <string>

namespace vrbolan {

// The user's Documents folder; empty when the system cannot tell.
std::u16string DocumentsFolder();

}  // namespace vrbolan
