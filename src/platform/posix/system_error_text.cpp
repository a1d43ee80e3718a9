#include "platform/os/system_error_text.h"

#include <system_error>

#include "platform/text/utf.h"

namespace vrbolan {

std::u16string SystemErrorText(std::int64_t code) {
    return Utf8ToUtf16(std::system_category().message(static_cast<int>(code)));
}

}  // namespace vrbolan
