#include "platform/os/locale.h"

#include <langinfo.h>
#include <locale.h>

#include "platform/text/utf.h"

namespace vrbolan {

// The user's locale from the environment, as a C program would take it.
// Texts from nl_langinfo are in the locale's codeset; UTF-8 locales are
// what a Linux desktop runs, and anything else falls back to "C" rules.
NumberSeparators UserNumberSeparators() {
    NumberSeparators result{u"", u"."};
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) {
        return result;
    }
    result.thousands = Utf8ToUtf16(nl_langinfo_l(THOUSEP, loc));
    result.decimal = Utf8ToUtf16(nl_langinfo_l(RADIXCHAR, loc));
    freelocale(loc);
    return result;
}

}  // namespace vrbolan
