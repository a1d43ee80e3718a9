#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/control.h"

namespace vrbolan {

// Colours are 0xRRGGBB; this one stands for the system's window-text colour.
inline constexpr std::uint32_t kWindowTextColor = 0x1000000;

// A face as the layout names it; sizes in points at 96 DPI.
struct FontStyle {
    std::u16string face = u"MS Sans Serif";
    int points = 8;
    bool bold = false;
    std::uint32_t color = kWindowTextColor;
    bool centralEuropean = false;  // asks the face for its Central European glyphs
};

// A control that shows a caption and raises a click.
class CaptionedControl : public Control {
  public:
    using Control::Control;
    const std::u16string& Caption() const { return caption_; }
    void SetCaption(std::u16string caption);
    const FontStyle& Font() const { return font_; }
    void SetFont(FontStyle font);
    std::function<void()> OnClick;

  private:
    std::u16string caption_;
    FontStyle font_;
};

// A text on the form, drawn over whatever lies below it unless it has a
// background colour of its own. An auto-sized label is as wide as its text
// and never wraps; a fixed one keeps its width and cuts what does not fit.
class Label : public CaptionedControl {
  public:
    using CaptionedControl::CaptionedControl;
    enum class Alignment { kLeft, kCenter };
    void Click() const { Raise(OnClick); }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);
    Alignment Align() const { return align_; }
    void SetAlign(Alignment align);
    // 0xRRGGBB, or nothing for a transparent label.
    std::optional<std::uint32_t> BackColor() const { return backColor_; }
    void SetBackColor(std::optional<std::uint32_t> rgb);

  private:
    bool autoSize_ = false;
    Alignment align_ = Alignment::kLeft;
    std::optional<std::uint32_t> backColor_;
};

// A push button. The form's default button is the one Enter presses.
class Button : public CaptionedControl {
  public:
    using CaptionedControl::CaptionedControl;
    // What a user's click does; a disabled or hidden button ignores it.
    void Click() const;
    bool Default() const { return default_; }
    void SetDefault(bool on);

  private:
    bool default_ = false;
};

// Setting Checked from code raises OnClick exactly when the state changes,
// so a user's click and a change from code take one path. The click runs
// inside the code that set it; a user's click comes through the window's
// own barrier.
class CheckBox : public CaptionedControl {
  public:
    using CaptionedControl::CaptionedControl;
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);

  private:
    bool checked_ = false;
};

// One of a group of radio buttons: selecting it clears the others of its
// group without raising their click; its own click is raised, inside the
// code that selected it, only when it becomes selected.
class RadioButton : public CaptionedControl {
  public:
    using CaptionedControl::CaptionedControl;
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    void JoinGroup(std::vector<RadioButton*>* group);

  private:
    bool checked_ = false;
    std::vector<RadioButton*>* group_ = nullptr;
};

// A drop-down list the user can only pick from.
class ComboBox : public Control {
  public:
    using Control::Control;
    const std::vector<std::u16string>& Items() const { return items_; }
    void SetItems(std::vector<std::u16string> items);
    int ItemIndex() const { return itemIndex_; }
    // From code: no event. SelectByUser raises OnChange as a user's pick does.
    void SetItemIndex(int index);
    void SelectByUser(int index);
    std::function<void()> OnChange;

  private:
    std::vector<std::u16string> items_;
    int itemIndex_ = -1;
};

}  // namespace vrbolan
