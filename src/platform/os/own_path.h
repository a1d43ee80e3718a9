#pragma once

#include <string>

namespace vrbolan {

// Full path of the running program's executable.
std::u16string OwnExecutablePath();

}  // namespace vrbolan
