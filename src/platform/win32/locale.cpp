/*
 * Reads the user's thousands and decimal separators from Windows, each with its own fallback for
 * when the query fails.
 */
#include "platform/os/locale.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace vrbolan {
namespace {

std::u16string LocaleText(LCTYPE type, const char16_t* fallback) {
    wchar_t buffer[8] = {};  // separators are at most 3 characters plus the zero
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, 8);
    if (length <= 0) {
        return fallback;
    }
    // The returned length counts the closing zero: "," gives 2, so one character is kept.
    return FromWide(std::wstring_view(buffer, static_cast<size_t>(length - 1)));
}

}  // namespace

NumberSeparators UserNumberSeparators() {
    return {LocaleText(LOCALE_STHOUSAND, u","), LocaleText(LOCALE_SDECIMAL, u".")};
}

}  // namespace vrbolan
