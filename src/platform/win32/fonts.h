#pragma once

#include <windows.h>

#include "platform/toolkit/text_controls.h"

namespace vrbolan {

// The face of `style` at `dpi`, made once and kept for the program's life.
HFONT FontFor(const FontStyle& style, UINT dpi);

// A colour of the toolkit (0xRRGGBB or the window-text colour) for GDI.
COLORREF ToColorRef(std::uint32_t rgb);

}  // namespace vrbolan
