#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/toolkit/control.h"

namespace vrbolan {

// The program's icon in the notification area, there while it is visible.
// The shell takes a tooltip of 127 characters, a balloon text of 255 and a
// balloon title of 63; longer texts are cut to that here, never mid-character.
class TrayIcon : public Control {
  public:
    static constexpr std::size_t kHintLength = 127;
    static constexpr std::size_t kBalloonTextLength = 255;
    static constexpr std::size_t kBalloonTitleLength = 63;
    enum class BalloonIcon { kNone, kInformation, kWarning, kError };

    using Control::Control;
    const std::u16string& Hint() const { return hint_; }
    void SetHint(const std::u16string& hint);
    const std::u16string& BalloonTitle() const { return balloonTitle_; }
    void SetBalloonTitle(const std::u16string& title);
    const std::u16string& BalloonText() const { return balloonText_; }
    void SetBalloonText(const std::u16string& text);
    BalloonIcon BalloonFlags() const { return balloonIcon_; }
    void SetBalloonFlags(BalloonIcon icon);

    // Shows the balloon with the current title, text and icon; the count
    // tells a peer that a new balloon is due.
    void ShowBalloonHint();
    int BalloonsShown() const { return balloonsShown_; }

    // What the shell reports of the user.
    void DblClick() const { Raise(OnDblClick); }
    void BalloonClick() const { Raise(OnBalloonClick); }
    std::function<void()> OnDblClick;
    std::function<void()> OnBalloonClick;

  private:
    std::u16string hint_;
    std::u16string balloonTitle_;
    std::u16string balloonText_;
    BalloonIcon balloonIcon_ = BalloonIcon::kNone;
    int balloonsShown_ = 0;
};

// The first `length` UTF-16 units of `text`, one fewer when that would
// split a surrogate pair.
std::u16string CutText(const std::u16string& text, std::size_t length);

}  // namespace vrbolan
