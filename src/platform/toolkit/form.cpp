/*
 * Keeps a form's state and runs its show, modal and close sequences. State changes end in Changed,
 * which refreshes the peer if one is set, and both handlers run through the application's barrier.
 * ShowModal and Close work together through modal_.
 */
#include "platform/toolkit/form.h"

#include "platform/toolkit/application.h"

namespace vrbolan {

void Form::SetCaption(std::u16string caption) {
    caption_ = std::move(caption);
    Changed();
}

void Form::SetClientSize(int width, int height) {
    clientWidth_ = width;
    clientHeight_ = height;
    Changed();
}

void Form::SetColor(std::uint32_t rgb) {
    color_ = rgb;
    Changed();
}

void Form::SetDoubleBuffered(bool on) {
    doubleBuffered_ = on;
    Changed();
}

void Form::SetMinimizeBox(bool on) {
    minimizeBox_ = on;
    Changed();
}

void Form::Show() {
    if (showing_) {
        // The user asked for the window while its show handler waits in a
        // box or dialog: that is what to bring forward.
        application_.BringModalToFront();
        return;
    }
    if (visible_) {
        return;
    }
    if (OnShow) {
        showing_ = true;
        // visible_ is still false here, so a nested Show is caught by showing_ alone.
        application_.Barrier()(OnShow);
        showing_ = false;
    }
    visible_ = true;
    Changed();
}

void Form::Hide() {
    if (!visible_) {
        return;
    }
    visible_ = false;
    Changed();
}

void Form::ShowModal() {
    if (application_.Terminated()) {
        return;
    }
    // Set before Show, so that a Close made from OnShow clears modal_; Hide would return at once,
    // as the form is not visible yet.
    modal_ = true;
    Show();
    application_.RunModal(*this);
    modal_ = false;
    Hide();
}

void Form::Close() {
    if (OnCloseQuery) {
        // Stays true when OnCloseQuery fails before returning an answer, so a failing handler does
        // not block the close.
        bool allowed = true;
        application_.Barrier()([&] { allowed = OnCloseQuery(); });
        if (!allowed) {
            return;
        }
    }
    if (mainForm_) {
        application_.Terminate();
    } else if (modal_) {
        modal_ = false;
    } else {
        Hide();
    }
}

void Form::Repaint() const {
    if (peer_) {
        peer_->Repaint();
    }
}

void Form::SetPeer(FormPeer* peer) {
    peer_ = peer;
    Changed();
}

void Form::Changed() const {
    if (peer_) {
        peer_->Refresh(*this);
    }
}

}  // namespace vrbolan
