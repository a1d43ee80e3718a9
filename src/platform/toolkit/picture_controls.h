#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/toolkit/control.h"
#include "platform/toolkit/text_controls.h"

namespace vrbolan {

// A picture of the program's artwork, named as the resources name it, drawn
// unscaled from the control's top-left corner at 96 DPI and clipped by the
// control. An opaque picture covers what lies below it and takes its clicks.
class Picture : public Control {
  public:
    using Control::Control;
    const std::string& Image() const { return image_; }
    void SetImage(std::string image);
    void Click() const;
    std::function<void()> OnClick;

  private:
    std::string image_;
};

// A flat button with a picture or a caption that never takes the keyboard
// focus; its hint shows as a tooltip.
class PictureButton : public CaptionedControl {
  public:
    using CaptionedControl::CaptionedControl;
    const std::string& Image() const { return image_; }
    void SetImage(std::string image);
    const std::u16string& Hint() const { return hint_; }
    void SetHint(std::u16string hint);
    // What a user's click does; a disabled or hidden button ignores it.
    void Click() const;

  private:
    std::string image_;
    std::u16string hint_;
};

// A rectangle with a fill and an outline.
class Shape : public Control {
  public:
    using Control::Control;
    enum class Pen { kSolid, kDotted };
    std::uint32_t FillColor() const { return fill_; }
    std::uint32_t PenColor() const { return penColor_; }
    Pen PenStyle() const { return pen_; }
    void SetLook(std::uint32_t fill, std::uint32_t penColor, Pen pen);

  private:
    std::uint32_t fill_ = 0xFFFFFF;
    std::uint32_t penColor_ = 0x000000;
    Pen pen_ = Pen::kSolid;
};

// A sunken or raised frame.
class Bevel : public Control {
  public:
    using Control::Control;
    bool Lowered() const { return lowered_; }
    void SetLowered(bool lowered);

  private:
    bool lowered_ = true;
};

}  // namespace vrbolan
