/*
 * Stores what the text controls show and refreshes the peer after a change. Check boxes and radio
 * buttons raise OnClick inside the caller when their state changes, whereas a button's click and a
 * user's pick in a combo box go through the barrier.
 */
#include "platform/toolkit/text_controls.h"

namespace vrbolan {

void CaptionedControl::SetCaption(std::u16string caption) {
    caption_ = std::move(caption);
    Changed();
}

void CaptionedControl::SetFont(FontStyle font) {
    font_ = std::move(font);
    Changed();
}

void Label::SetAutoSize(bool on) {
    autoSize_ = on;
    Changed();
}

void Label::SetAlign(Alignment align) {
    align_ = align;
    Changed();
}

void Label::SetBackColor(std::optional<std::uint32_t> rgb) {
    backColor_ = rgb;
    Changed();
}

void Button::Click() const {
    RaiseClick(OnClick);
}

void Button::SetDefault(bool on) {
    default_ = on;
    Changed();
}

void CheckBox::SetChecked(bool checked) {
    if (checked_ == checked) {
        return;
    }
    checked_ = checked;
    Changed();
    RaiseInCaller(OnClick);
}

void RadioButton::JoinGroup(std::vector<RadioButton*>* group) {
    // The group is shared, not owned: it must not be null and must outlive its use here.
    group_ = group;
    group_->push_back(this);
}

void RadioButton::SetChecked(bool checked) {
    if (checked_ == checked) {
        return;
    }
    checked_ = checked;
    Changed();
    // Clearing a button raises no click and may leave the group with none selected.
    if (!checked) {
        return;
    }
    if (group_) {
        for (RadioButton* other : *group_) {
            if (other != this && other->checked_) {
                // Written directly, as SetChecked would do nothing more than this for a cleared
                // button.
                other->checked_ = false;
                other->Changed();
            }
        }
    }
    RaiseInCaller(OnClick);
}

void ComboBox::SetItems(std::vector<std::u16string> items) {
    items_ = std::move(items);
    // Index 2 survives a new list of three items but becomes -1 with two.
    if (itemIndex_ >= static_cast<int>(items_.size())) {
        itemIndex_ = -1;
    }
    Changed();
}

void ComboBox::SetItemIndex(int index) {
    itemIndex_ = (index >= 0 && index < static_cast<int>(items_.size())) ? index : -1;
    Changed();
}

void ComboBox::SelectByUser(int index) {
    SetItemIndex(index);
    Raise(OnChange);
}

}  // namespace vrbolan
