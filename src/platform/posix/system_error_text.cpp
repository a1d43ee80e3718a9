#include "platform/os/system_error_text.h"

#include <locale.h>
#include <string.h>

#include <system_error>

#include "platform/text/utf.h"

namespace vrbolan {

// In the language the environment names (LANG, LC_ALL ...), as far as the
// system has its texts in it, without changing the process's own locale.
std::u16string SystemErrorText(std::int64_t code) {
    static const locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (user != static_cast<locale_t>(nullptr)) {
        return Utf8ToUtf16(strerror_l(static_cast<int>(code), user));
    }
    return Utf8ToUtf16(std::system_category().message(static_cast<int>(code)));
}

}  // namespace vrbolan
