#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/control.h"

namespace vrbolan {

// A control that shows a caption and raises a click.
class CaptionedControl : public Control {
  public:
    using Control::Control;
    const std::u16string& Caption() const { return caption_; }
    void SetCaption(std::u16string caption);
    std::function<void()> OnClick;

  private:
    std::u16string caption_;
};

// A text on the form.
class Label : public CaptionedControl {
  public:
    using CaptionedControl::CaptionedControl;
    void Click() const { Raise(OnClick); }
};

// A push button, or a button with a picture.
class Button : public CaptionedControl {
  public:
    using CaptionedControl::CaptionedControl;
    // What a user's click does; a disabled or hidden button ignores it.
    void Click() const;
};

// Setting Checked from code raises OnClick exactly when the state changes,
// so a user's click and a change from code take one path.
class CheckBox : public CaptionedControl {
  public:
    using CaptionedControl::CaptionedControl;
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);

  private:
    bool checked_ = false;
};

// One of a group of radio buttons: selecting it clears the others of its
// group without raising their click; its own click is raised only when it
// becomes selected.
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
