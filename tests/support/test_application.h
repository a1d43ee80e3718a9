#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/application.h"
#include "platform/toolkit/form.h"
#include "support/scripted_boxes.h"

namespace vrbolan::testing {

// The application as the tests drive it: timers on a virtual clock, boxes
// answered from a script, and a modal loop that runs what the test says the
// user does while the form is open.
class TestApplication : public Application {
  public:
    // Shows the main form; the test then plays the user's part.
    void Run(Form& mainForm) override;
    void RunModal(Form& form) override;
    TimerService& Timers() override { return timers; }
    MessageBoxes& WorkerBoxes() override { return workerBoxes; }

    VirtualTimers timers;
    ScriptedBoxes boxes;        // boxes of the GUI thread
    ScriptedBoxes workerBoxes;  // boxes of the worker
    // The user's actions inside a modal loop; it should close the form.
    std::function<void(Form&)> whileModal;
    // The user's answers to the folder browser, in order (cancel when none
    // is left), and the titles it was opened with.
    std::deque<std::optional<std::u16string>> folderAnswers;
    std::vector<std::u16string> folderTitles;

  protected:
    BoxAnswer ShowBoxNow(const MessageBoxRequest& request) override { return boxes.Show(request); }
    std::optional<std::u16string> ChooseFolderNow(const std::u16string& title) override;
};

}  // namespace vrbolan::testing
