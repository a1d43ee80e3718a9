/*
 * Paints labels, bars, gauges, pictures, picture buttons, shapes and bevels in child windows and
 * passes mouse clicks on to the control. The constructor registers a window class per kind, all
 * with the same WindowProc, and creates the window hidden and without size; Refresh then gives it
 * place, text and state and asks for a repaint. Messages go through WindowProc to Handle, where
 * WM_PAINT reaches Paint, which joins what lies below with the output of PaintOwn in a memory
 * bitmap. The kind is found by dynamic_cast each time, so a new kind needs a branch in both
 * ClassFor and PaintOwn.
 */
#include "platform/win32/painted_control.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vsstyle.h>

#include <algorithm>
#include <string>

#include "platform/toolkit/picture_controls.h"
#include "platform/toolkit/progress_controls.h"
#include "platform/toolkit/text_controls.h"
#include "platform/win32/fonts.h"
#include "platform/win32/form_window.h"
#include "platform/win32/pictures.h"
#include "platform/win32/wide.h"
#include "platform/win32/window_owner.h"

namespace vrbolan {
namespace {

constexpr COLORREF kBarRed = RGB(241, 56, 54);
constexpr COLORREF kBarFrame = RGB(160, 160, 160);

const wchar_t* ClassFor(const Control& control) {
    if (dynamic_cast<const Label*>(&control)) {
        return L"VrbolanLabel";
    }
    if (dynamic_cast<const ProgressBar64*>(&control)) {
        return L"VrbolanProgress";
    }
    if (dynamic_cast<const Gauge*>(&control)) {
        return L"VrbolanGauge";
    }
    if (dynamic_cast<const Picture*>(&control)) {
        return L"VrbolanPicture";
    }
    if (dynamic_cast<const PictureButton*>(&control)) {
        return L"VrbolanPictureButton";
    }
    if (dynamic_cast<const Shape*>(&control)) {
        return L"VrbolanShape";
    }
    // Whatever no cast above matched ends here, so a control type without a branch of its own
    // would get the bevel's class name.
    return L"VrbolanBevel";
}

// The share of `width` that `done` of `range` fills.
int Filled(long double done, long double range, int width) {
    // An empty range, such as Min equal to Max, counts as nothing done and must not reach the
    // division.
    if (range <= 0) {
        return 0;
    }
    // The fraction is cut off: 2 of 3 at width 100 gives 66. The result is not limited to `width`;
    // PaintBar caps it for the drawing.
    return static_cast<int>(width * (done / range));
}

void Fill(HDC dc, const RECT& rect, COLORREF color) {
    const HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// A bar on a background in a one-pixel frame.
void PaintBar(HDC dc, RECT rect, COLORREF frame, COLORREF back, int filled) {
    // The frame is what remains of this first fill once the inner rectangle, one pixel smaller on
    // each side, is painted over it.
    Fill(dc, rect, frame);
    InflateRect(&rect, -1, -1);
    Fill(dc, rect, back);
    RECT bar = rect;
    // A client 102 pixels wide leaves 100 inside the frame, the same client.right - 2 that the
    // callers scale to; a larger value stops at the frame.
    bar.right = bar.left + std::min<int>(filled, rect.right - rect.left);
    Fill(dc, bar, kBarRed);
}

}  // namespace

Win32PaintedControl::Win32PaintedControl(Win32FormWindow& form, Control& control)
    : Win32ChildPeer(form, control) {
    const wchar_t* name = ClassFor(control);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // A class name can be registered once per module, so only the first control of a kind
    // registers it and later ones find it here.
    if (!GetClassInfoExW(GetModuleHandleW(nullptr), name, &windowClass)) {
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = name;
        RegisterClassExW(&windowClass);
    }
    // `this` travels in the creation data, so WindowProc can tie the window to its object. Without
    // WS_VISIBLE and with zero size, nothing shows before the first Refresh.
    const HWND window = CreateWindowExW(0, name, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                                        form.Window(), nullptr, GetModuleHandleW(nullptr), this);
    if (dynamic_cast<const PictureButton*>(&control)) {
        tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                   WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0,
                                   form.Window(), nullptr, GetModuleHandleW(nullptr), nullptr);
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // TTF_IDISHWND makes uId the button's window handle; TTF_SUBCLASS lets the tooltip watch
        // that window's mouse messages itself, so Handle needs no code to relay them.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = form.Window();
        tool.uId = reinterpret_cast<UINT_PTR>(window);
        tool.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    Attach(window);
}

Win32PaintedControl::~Win32PaintedControl() {
    // The tooltip is a popup owned by the form, not a child of this control's window, so it would
    // outlive the control if it were not destroyed here.
    if (tooltip_) {
        DestroyWindow(tooltip_);
    }
}

void Win32PaintedControl::Refresh(const Control& control) {
    RECT place = form_.ScaleBounds(control);
    std::wstring text;
    if (const auto* label = dynamic_cast<const Label*>(&control)) {
        text = ToWide(label->Caption());
        if (label->AutoSize()) {
            // As wide as the text: a longer status widens to the right.
            const HDC screen = GetDC(window_);
            // Measured in the same font that PaintOwn selects; with another one the caption would
            // be cut off or leave a gap.
            const HGDIOBJ old = SelectObject(screen, FontFor(label->Font(), form_.Dpi()));
            SIZE extent{};
            GetTextExtentPoint32W(screen, text.c_str(), static_cast<int>(text.size()), &extent);
            SelectObject(screen, old);
            ReleaseDC(window_, screen);
            place.right = place.left + extent.cx;
        }
    } else if (const auto* bar = dynamic_cast<const ProgressBar64*>(&control)) {
        // The range need not start at zero: Min 100, Max 300 and Position 150 give 50 of 200, so
        // the text is "25 %".
        text = std::to_wstring(Filled(static_cast<long double>(bar->Position() - bar->Min()),
                                      static_cast<long double>(bar->Max() - bar->Min()), 100)) +
               L" %";
    } else if (const auto* button = dynamic_cast<const PictureButton*>(&control)) {
        text = ToWide(button->Hint());
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // The tooltip finds its tool by this pair of window and uId, so both must equal those
        // given to TTM_ADDTOOLW in the constructor.
        tool.hwnd = form_.Window();
        tool.uId = reinterpret_cast<UINT_PTR>(window_);
        tool.lpszText = text.data();
        // Must be sent before `text` may be replaced by the caption below, since lpszText points
        // into its buffer.
        SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        if (text.empty()) {
            text = ToWide(button->Caption());  // what a screen reader names it by
        }
    }
    // Kinds without a branch above arrive with an empty text.
    SetWindowTextW(window_, text.c_str());
    MoveWindow(window_, place.left, place.top, place.right - place.left, place.bottom - place.top,
               TRUE);
    EnableWindow(window_, control.Enabled());
    // SW_SHOWNA shows the window without activating it, so a refresh does not take the focus from
    // where the user is typing.
    ShowWindow(window_, control.Visible() ? SW_SHOWNA : SW_HIDE);
    InvalidateRect(window_, nullptr, FALSE);
}

LRESULT CALLBACK Win32PaintedControl::WindowProc(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
    auto* self = WindowOwner<Win32PaintedControl>(window, message, lParam);
    // Messages already arrive while CreateWindowExW is running, before the object knows its
    // window; Handle uses window_ throughout, so these take the default path.
    if (!self || !self->window_) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->Handle(message, wParam, lParam);
}

LRESULT Win32PaintedControl::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            // Claims the background as erased. Paint covers the whole client area in one copy, and
            // erasing first would flash between the two.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(window_, &paint);
            Paint(dc);
            EndPaint(window_, &paint);
            return 0;
        }
        case WM_PRINTCLIENT: {
            // Another control asks what lies below it: this one's own look.
            RECT client;
            GetClientRect(window_, &client);
            PaintOwn(reinterpret_cast<HDC>(wParam), client);
            return 0;
        }
        case WM_SETCURSOR:
            if (control_.HandCursor()) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                // TRUE ends the handling; the default procedure would put the class's arrow back.
                return TRUE;
            }
            break;
        case WM_LBUTTONDOWN:
            if (dynamic_cast<const PictureButton*>(&control_)) {
                pressed_ = true;
                // With the capture the release arrives here even when the mouse has left the
                // window, so the button does not stay drawn as pressed.
                SetCapture(window_);
                InvalidateRect(window_, nullptr, FALSE);
            }
            return 0;
        case WM_LBUTTONUP: {
            // Remembered because pressed_ is cleared before the click is decided.
            const bool wasButton = pressed_;
            if (pressed_) {
                pressed_ = false;
                ReleaseCapture();
                InvalidateRect(window_, nullptr, FALSE);
            }
            RECT client;
            GetClientRect(window_, &client);
            // Captured coordinates can be negative: one pixel left of the window arrives as 65535,
            // which the cast to short turns into -1, outside the client area.
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            // Releasing outside cancels the click. A picture button must also have been pressed
            // here first, while the other kinds take the release alone.
            if (PtInRect(&client, at) &&
                (wasButton || !dynamic_cast<const PictureButton*>(&control_))) {
                Click();
            }
            return 0;
        }
        case BM_CLICK:
            // Clicks without a mouse position or a preceding press, so another window or a tool
            // can trigger the control by message.
            Click();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// Kinds without a branch here, such as bars and shapes, ignore the click.
void Win32PaintedControl::Click() const {
    // The handler runs under the application's barrier inside the control.
    if (const auto* label = dynamic_cast<const Label*>(&control_)) {
        label->Click();
    } else if (const auto* picture = dynamic_cast<const Picture*>(&control_)) {
        picture->Click();
    } else if (const auto* button = dynamic_cast<const PictureButton*>(&control_)) {
        button->Click();
    }
}

void Win32PaintedControl::Paint(HDC dc) const {
    RECT client;
    GetClientRect(window_, &client);
    const HDC memory = CreateCompatibleDC(dc);
    // Made to match `dc`, not `memory`: a new memory DC holds a one-pixel monochrome bitmap, and
    // matching that would lose the colours.
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    // What lies below has to be drawn first, because PaintOwn leaves uncovered parts of the bitmap
    // untouched.
    form_.PaintBelow(window_, memory);
    PaintOwn(memory, client);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

// Draws the control alone, without what lies below it, so that both Paint and WM_PRINTCLIENT can
// use it. Each branch puts back the objects it selected, since the DC belongs to the caller.
void Win32PaintedControl::PaintOwn(HDC dc, const RECT& client) const {
    const UINT dpi = form_.Dpi();
    if (const auto* label = dynamic_cast<const Label*>(&control_)) {
        const std::wstring text = ToWide(label->Caption());
        // Without a back colour nothing is filled, and the text stands on what was drawn before.
        if (label->BackColor()) {
            Fill(dc, client, ToColorRef(*label->BackColor()));
        }
        const HGDIOBJ old = SelectObject(dc, FontFor(label->Font(), dpi));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ToColorRef(label->Font().color));
        RECT area = client;
        const UINT align = label->Align() == Label::Alignment::kCenter ? DT_CENTER : DT_LEFT;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
                  DT_SINGLELINE | DT_NOPREFIX | DT_TOP | align);
        SelectObject(dc, old);
    } else if (const auto* bar = dynamic_cast<const ProgressBar64*>(&control_)) {
        PaintBar(dc, client, kBarFrame, RGB(255, 255, 255),
                 Filled(static_cast<long double>(bar->Position() - bar->Min()),
                        static_cast<long double>(bar->Max() - bar->Min()), client.right - 2));
    } else if (const auto* gauge = dynamic_cast<const Gauge*>(&control_)) {
        PaintBar(dc, client, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_BTNFACE),
                 Filled(gauge->Progress(), gauge->MaxValue(), client.right - 2));
    } else if (const auto* picture = dynamic_cast<const Picture*>(&control_)) {
        // Drawn from the top left corner at the artwork's own size for this DPI; the client size
        // does not stretch it.
        DrawPicture(dc, ArtworkBitmap(picture->Image(), dpi), 0, 0);
    } else if (const auto* button = dynamic_cast<const PictureButton*>(&control_)) {
        RECT face = client;
        const HTHEME theme = OpenThemeData(window_, L"BUTTON");
        // There is no theme handle when visual styles are off; the classic button frame takes over
        // then.
        if (theme) {
            DrawThemeBackground(theme, dc, BP_PUSHBUTTON, pressed_ ? PBS_PRESSED : PBS_NORMAL,
                                &face, nullptr);
            CloseThemeData(theme);
        } else {
            DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed_ ? DFCS_PUSHED : 0));
        }
        // Image and caption both move one pixel right and down while pressed. An image 40 wide in
        // a client 100 wide starts at 30, or at 31 when pressed.
        const int shift = pressed_ ? 1 : 0;
        if (!button->Image().empty()) {
            const PictureBitmap image = ArtworkBitmap(button->Image(), dpi);
            DrawPicture(dc, image, (client.right - image.width) / 2 + shift,
                        (client.bottom - image.height) / 2 + shift);
        }
        const std::wstring caption = ToWide(button->Caption());
        if (!caption.empty()) {
            const HGDIOBJ old = SelectObject(dc, FontFor(button->Font(), dpi));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, ToColorRef(button->Font().color));
            RECT area = face;
            OffsetRect(&area, shift, shift);
            DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &area,
                      DT_SINGLELINE | DT_NOPREFIX | DT_CENTER | DT_VCENTER);
            SelectObject(dc, old);
        }
    } else if (const auto* shape = dynamic_cast<const Shape*>(&control_)) {
        const HBRUSH fill = CreateSolidBrush(ToColorRef(shape->FillColor()));
        // The width has to stay 1: GDI draws a PS_DOT pen as a solid line when it is wider.
        const HPEN pen = CreatePen(shape->PenStyle() == Shape::Pen::kDotted ? PS_DOT : PS_SOLID, 1,
                                   ToColorRef(shape->PenColor()));
        const HGDIOBJ oldBrush = SelectObject(dc, fill);
        const HGDIOBJ oldPen = SelectObject(dc, pen);
        // Fills with the selected brush and outlines with the selected pen in one call.
        Rectangle(dc, client.left, client.top, client.right, client.bottom);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(pen);
        DeleteObject(fill);
    } else if (const auto* bevel = dynamic_cast<const Bevel*>(&control_)) {
        RECT frame = client;
        DrawEdge(dc, &frame, bevel->Lowered() ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
}

}  // namespace vrbolan
