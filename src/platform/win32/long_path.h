#pragma once

#include <string>

namespace vrbolan {

// The path as the file functions take it: short paths as they are; a path of
// MAX_PATH characters or more made absolute and given the "\\?\" form, so a
// download folder deep down or a long name from a URL works as a short one
// does (the system's per-name limit still holds).
std::wstring FilePathW(const std::u16string& path);

}  // namespace vrbolan
