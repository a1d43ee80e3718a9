#pragma once

namespace vrbolan {

// Whether the system reports a network connection; sends nothing.
bool IsOnline();

}  // namespace vrbolan
