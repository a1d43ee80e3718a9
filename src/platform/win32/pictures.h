#pragma once

#include <windows.h>

#include <string>

namespace vrbolan {

// A picture of the artwork as a 32-bit premultiplied bitmap for AlphaBlend.
struct PictureBitmap {
    HBITMAP bitmap = nullptr;
    int width = 0, height = 0;
};

// The artwork `name` drawn for `dpi`: the PNG resource made for the nearest
// size at or above it (1x or 2x), reduced with a smooth filter where the
// scale lies between, never enlarged from a smaller drawing. Kept for the
// program's life; an empty bitmap when the resource is missing.
PictureBitmap ArtworkBitmap(const std::string& name, UINT dpi);

// The size of a picture at 96 DPI.
SIZE ArtworkSize(const std::string& name);

// Draws `picture` at (x, y) with its transparency.
void DrawPicture(HDC dc, const PictureBitmap& picture, int x, int y);

}  // namespace vrbolan
