#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "platform/os/message_boxes.h"
#include "platform/toolkit/control.h"
#include "platform/toolkit/timer.h"

namespace vrbolan {

class Form;

// The program's application object: its title, the message loop, modal
// loops, message boxes and the end request. After Terminate() every modal
// loop of the GUI thread ends at once without waiting for the user. The
// Win32 implementation runs the real loop; the test implementation runs on
// a virtual clock and answers dialogs from a script.
class Application {
  public:
    virtual ~Application() = default;

    const std::u16string& Title() const { return title_; }
    virtual void SetTitle(std::u16string title) { title_ = std::move(title); }

    void Terminate();
    bool Terminated() const { return terminated_; }

    // Runs an event handler; an error that escapes it is shown in the error
    // box (error icon, the error's text, the title as caption) and the program
    // goes on.
    HandlerBarrier Barrier();
    void ShowErrorBox(const std::exception& error);

    // A box on the GUI thread without an owner; ends at once (as OK or No)
    // while the end is pending.
    BoxAnswer ShowBox(const MessageBoxRequest& request);
    // The plain box: the text, one OK button, the title as caption.
    void ShowMessage(const std::u16string& text);

    // The shell's folder browser, modal: file-system folders only, no button
    // for a new folder, nothing preselected. The chosen folder's full path, or
    // nothing when the user cancels or the end is pending.
    std::optional<std::u16string> ChooseFolder(const std::u16string& title);

    // Runs `work`, a wait for the network, without freezing the windows:
    // they repaint meanwhile, but no input, timer or posted message is
    // served, so nothing the user does re-enters the caller (messages another
    // program sends are still delivered, as in every wait of the system's). Errors of `work` pass on. Here it
    // runs on the calling thread; the Win32 loop runs it on a thread of its
    // own.
    virtual void WhilePainting(const std::function<void()>& work) { work(); }
    // Brings the box or modal form that the GUI thread waits in to the front.
    virtual void BringModalToFront() {}
    // Makes `mainForm` the main form and visible (its show handler first),
    // then serves events until the end is requested.
    virtual void Run(Form& mainForm) = 0;
    // A nested loop until `form` stops being modal or the end is requested.
    virtual void RunModal(Form& form) = 0;
    virtual TimerService& Timers() = 0;
    // Boxes shown from the worker thread.
    virtual MessageBoxes& WorkerBoxes() = 0;

  protected:
    // What a box answers when the end request ends it: OK, or No to a question.
    static BoxAnswer AnswerWhileEnding(const MessageBoxRequest& request);
    virtual BoxAnswer ShowBoxNow(const MessageBoxRequest& request) = 0;
    virtual std::optional<std::u16string> ChooseFolderNow(const std::u16string& title) = 0;
    // Wakes the running loops so that they see the end request.
    virtual void WakeLoops() {}

  private:
    std::u16string title_;
    bool terminated_ = false;
};

}  // namespace vrbolan
