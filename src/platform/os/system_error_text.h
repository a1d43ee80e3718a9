#pragma once

#include <cstdint>
#include <string>

namespace vrbolan {

// The system's own text for one of its error codes (errno on Linux, a Win32
// or Winsock code on Windows), in the user's language, without a line end.
std::u16string SystemErrorText(std::int64_t code);

}  // namespace vrbolan
