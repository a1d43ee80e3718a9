#include "platform/win32/win32_peer_factory.h"

#include "platform/win32/control_window.h"
#include "platform/win32/form_window.h"
#include "platform/win32/taskbar_button.h"
#include "platform/win32/tray_icon_peer.h"
#include "platform/win32/win32_application.h"

namespace vrbolan {
namespace {

// The window goes last: the controls' windows are its children.
class FormPeerSet : public PeerHandle {
  public:
    FormPeerSet(Form& form, const std::vector<Control*>& controls, HWND owner)
        : window_(form, owner) {
        for (Control* control : controls) {
            controls_.push_back(MakeControlPeer(window_, *control));
        }
        StackControls(controls_);
    }

  private:
    Win32FormWindow window_;
    std::vector<std::unique_ptr<Win32ChildPeer>> controls_;
};

template <class Peer>
class Held : public PeerHandle {
  public:
    template <class... Args>
    explicit Held(Args&&... args) : peer_(std::forward<Args>(args)...) {}

  private:
    Peer peer_;
};

}  // namespace

std::unique_ptr<PeerHandle> Win32PeerFactory::FormPeers(Form& form,
                                                        const std::vector<Control*>& controls,
                                                        const Form* owner) {
    // The main form belongs to the application's window, which carries the
    // taskbar button; a dialog to the window of the form that opens it.
    const HWND ownerWindow = owner ? Win32FormWindow::WindowOf(*owner) : application_.Window();
    return std::make_unique<FormPeerSet>(form, controls, ownerWindow);
}

std::unique_ptr<PeerHandle> Win32PeerFactory::TrayIconPeer(TrayIcon& icon) {
    return std::make_unique<Held<Win32TrayIcon>>(application_, icon);
}

std::unique_ptr<PeerHandle> Win32PeerFactory::TaskbarPeer(TaskbarManager& manager) {
    return std::make_unique<Held<Win32TaskbarButton>>(application_, manager);
}

}  // namespace vrbolan
