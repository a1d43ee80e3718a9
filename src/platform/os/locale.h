#pragma once

#include <string>

namespace vrbolan {

// The separators the user chose for numbers (Czech: a no-break space and ",").
struct NumberSeparators {
    std::u16string thousands;
    std::u16string decimal;
};

// Read afresh at each call, so a change in the system settings shows at once.
NumberSeparators UserNumberSeparators();

}  // namespace vrbolan
