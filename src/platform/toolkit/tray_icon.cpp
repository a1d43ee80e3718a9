/*
 * Cuts texts to the shell's limits as they are stored, so a peer reads them ready to use. Each
 * change, and each balloon request, refreshes the peer.
 */
#include "platform/toolkit/tray_icon.h"

namespace vrbolan {

std::u16string CutText(const std::u16string& text, std::size_t length) {
    if (text.size() <= length) {
        return text;
    }
    // A high surrogate in the last kept place would lose its partner: at length 63, one at index
    // 62 leaves 62 units.
    const bool splitsPair = length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF;
    return text.substr(0, splitsPair ? length - 1 : length);
}

void TrayIcon::SetHint(const std::u16string& hint) {
    hint_ = CutText(hint, kHintLength);
    Changed();
}

void TrayIcon::SetBalloonTitle(const std::u16string& title) {
    balloonTitle_ = CutText(title, kBalloonTitleLength);
    Changed();
}

void TrayIcon::SetBalloonText(const std::u16string& text) {
    balloonText_ = CutText(text, kBalloonTextLength);
    Changed();
}

void TrayIcon::SetBalloonFlags(BalloonIcon icon) {
    balloonIcon_ = icon;
    Changed();
}

void TrayIcon::ShowBalloonHint() {
    ++balloonsShown_;
    Changed();
}

}  // namespace vrbolan
