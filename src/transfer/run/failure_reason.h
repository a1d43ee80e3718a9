#pragma once

#include <exception>
#include <string>

namespace vrbolan {

// Why a try failed, in a few words for the line that waits before the next
// one ("server neodpovídá", "spojení odmítnuto", "proxy server neodpovídá").
std::u16string FailureReason(const std::exception& error);

}  // namespace vrbolan
