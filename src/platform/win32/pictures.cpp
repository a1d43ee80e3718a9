/*
 * Turns PNG resources of the program into bitmaps ready for AlphaBlend and keeps them.
 * ArtworkBitmap looks in its cache and otherwise calls Load, which takes the 96 DPI size from
 * ArtworkSize, decodes a drawing through WIC and scales it where its size differs from the wanted
 * one. Failures are cached like results, so a missing resource is looked up once per key. The
 * caches have no lock and rely on callers staying on one thread.
 */
#include "platform/win32/pictures.h"

#include <wincodec.h>

#include <map>
#include <utility>

namespace vrbolan {
namespace {

// Releases a COM interface at the end of a scope.
template <class T>
struct ComRef {
    T* p = nullptr;
    ~ComRef() {
        if (p) {
            p->Release();
        }
    }
    // Hands out the raw pointer's address for calls that fill it in. Nothing held before is
    // released, so use it on an empty ComRef only.
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

IWICImagingFactory* Factory() {
    static IWICImagingFactory* const factory = [] {
        // The program starts COM itself; this covers a caller that has not
        // (it changes nothing where COM already runs on this thread).
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        IWICImagingFactory* made = nullptr;
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_PPV_ARGS(&made));
        // Stays null for good if the creation failed, as the static is set once; Decode checks for
        // that.
        return made;
    }();
    return factory;
}

// Decodes the RCDATA PNG `name` into `out`; false when it is missing or broken.
bool Decode(const std::wstring& name, ComRef<IWICBitmapSource>& out) {
    IWICImagingFactory* factory = Factory();
    const HRSRC info = FindResourceW(nullptr, name.c_str(), MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (!factory || !info) {
        return false;
    }
    const HGLOBAL data = LoadResource(nullptr, info);
    ComRef<IWICStream> stream;
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    // The stream reads the resource memory in place without copying it; that memory stays valid as
    // long as the module is loaded.
    if (FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(LockResource(data)),
                                            SizeofResource(nullptr, info))) ||
        FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnLoad,
                                                &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame))) {
        return false;
    }
    // AlphaBlend with AC_SRC_ALPHA needs 32-bit pixels with premultiplied colours, whatever format
    // the PNG has.
    return SUCCEEDED(WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, frame.p, &out.p));
}

std::wstring ResourceName(const std::string& name, int scale) {
    // Widens byte by byte, so names must be plain ASCII. "logo" becomes "LOGO" at scale 1 and
    // "LOGO_2X" at scale 2.
    std::wstring wide(name.begin(), name.end());
    for (wchar_t& c : wide) {
        c = static_cast<wchar_t>(towupper(c));
    }
    return scale == 1 ? wide : wide + L"_" + std::to_wstring(scale) + L"X";
}

PictureBitmap Load(const std::string& name, UINT dpi) {
    const SIZE natural = ArtworkSize(name);
    // A picture 24 wide at 96 DPI becomes 36 at 144 DPI, reduced from a 2x drawing of 48; at 192
    // DPI that drawing fits without scaling.
    const int width = MulDiv(natural.cx, static_cast<int>(dpi), 96);
    const int height = MulDiv(natural.cy, static_cast<int>(dpi), 96);
    ComRef<IWICBitmapSource> source;
    // Above 96 DPI the 2x drawing is tried first, and the 1x one serves where there is none.
    if (!(dpi > 96 && Decode(ResourceName(name, 2), source)) &&
        !Decode(ResourceName(name, 1), source)) {
        return {};
    }
    UINT sourceWidth = 0, sourceHeight = 0;
    source->GetSize(&sourceWidth, &sourceHeight);
    ComRef<IWICBitmapScaler> scaler;
    IWICBitmapSource* sized = source.p;
    if (static_cast<int>(sourceWidth) != width || static_cast<int>(sourceHeight) != height) {
        // Factory() cannot be null here, because a Decode has just succeeded with it.
        if (FAILED(Factory()->CreateBitmapScaler(&scaler)) ||
            FAILED(scaler->Initialize(source.p, static_cast<UINT>(width), static_cast<UINT>(height),
                                      WICBitmapInterpolationModeFant))) {
            return {};
        }
        sized = scaler.p;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, as WIC gives rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Four bytes a pixel already end each row on the 4-byte boundary a DIB requires, so no padding
    // is added.
    const UINT stride = static_cast<UINT>(width) * 4;
    if (!bitmap || FAILED(sized->CopyPixels(nullptr, stride, stride * static_cast<UINT>(height),
                                            static_cast<BYTE*>(bits)))) {
        if (bitmap) {
            DeleteObject(bitmap);
        }
        return {};
    }
    return {bitmap, width, height};
}

}  // namespace

SIZE ArtworkSize(const std::string& name) {
    static std::map<std::string, SIZE> sizes;
    const auto it = sizes.find(name);
    if (it != sizes.end()) {
        return it->second;
    }
    SIZE size{0, 0};
    ComRef<IWICBitmapSource> source;
    if (Decode(ResourceName(name, 1), source)) {
        UINT width = 0, height = 0;
        source->GetSize(&width, &height);
        size = {static_cast<LONG>(width), static_cast<LONG>(height)};
    }
    // A failed decode is stored as 0 by 0.
    sizes[name] = size;
    return size;
}

PictureBitmap ArtworkBitmap(const std::string& name, UINT dpi) {
    static std::map<std::pair<std::string, UINT>, PictureBitmap> made;
    const auto key = std::make_pair(name, dpi);
    const auto it = made.find(key);
    if (it != made.end()) {
        return it->second;
    }
    // The map owns the bitmap. Callers get a copy of the struct with the same handle and must not
    // delete it.
    return made[key] = Load(name, dpi);
}

void DrawPicture(HDC dc, const PictureBitmap& picture, int x, int y) {
    if (!picture.bitmap) {
        return;
    }
    const HDC source = CreateCompatibleDC(dc);
    const HGDIOBJ old = SelectObject(source, picture.bitmap);
    // 255 leaves the strength to each pixel's own alpha.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, picture.width, picture.height, source, 0, 0, picture.width, picture.height,
               blend);
    // A bitmap can be selected into one DC at a time, so the cached one must be let go for the
    // next drawing.
    SelectObject(source, old);
    DeleteDC(source);
}

}  // namespace vrbolan
