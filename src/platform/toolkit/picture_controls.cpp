/*
 * Setters store and refresh without comparing, so setting an equal value still reaches the peer.
 * Clicks pass through RaiseClick, and an empty OnClick does nothing.
 */
#include "platform/toolkit/picture_controls.h"

namespace vrbolan {

void Picture::SetImage(std::string image) {
    image_ = std::move(image);
    Changed();
}

void Picture::Click() const {
    RaiseClick(OnClick);
}

void PictureButton::SetImage(std::string image) {
    image_ = std::move(image);
    Changed();
}

void PictureButton::SetHint(std::u16string hint) {
    hint_ = std::move(hint);
    Changed();
}

void PictureButton::Click() const {
    RaiseClick(OnClick);
}

// Takes all three values together, so the peer is refreshed once.
void Shape::SetLook(std::uint32_t fill, std::uint32_t penColor, Pen pen) {
    fill_ = fill;
    penColor_ = penColor;
    pen_ = pen;
    Changed();
}

void Bevel::SetLowered(bool lowered) {
    lowered_ = lowered;
    Changed();
}

}  // namespace vrbolan
