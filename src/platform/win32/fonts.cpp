#include "platform/win32/fonts.h"

#include <map>
#include <tuple>

#include "platform/win32/wide.h"

namespace vrbolan {

HFONT FontFor(const FontStyle& style, UINT dpi) {
    using Key = std::tuple<std::u16string, int, bool, bool, UINT>;
    static std::map<Key, HFONT> fonts;
    const Key key{style.face, style.points, style.bold, style.centralEuropean, dpi};
    const auto it = fonts.find(key);
    if (it != fonts.end()) {
        return it->second;
    }
    // Points to pixels at this DPI, as Windows sizes a face: 8 pt is 11 px at 96 DPI.
    const int height = -MulDiv(style.points, static_cast<int>(dpi), 72);
    const HFONT font = CreateFontW(
        height, 0, 0, 0, style.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
        style.centralEuropean ? EASTEUROPE_CHARSET : DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, ToWide(style.face).c_str());
    fonts[key] = font;
    return font;
}

COLORREF ToColorRef(std::uint32_t rgb) {
    if (rgb == kWindowTextColor) {
        return GetSysColor(COLOR_WINDOWTEXT);
    }
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace vrbolan
