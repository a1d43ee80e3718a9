#include "support/test_application.h"

#include <gtest/gtest.h>

namespace vrbolan::testing {

void TestApplication::Run(Form& mainForm) {
    mainForm.SetMainForm(true);
    mainForm.Show();
}

void TestApplication::RunModal(Form& form) {
    if (whileModal) {
        whileModal(form);
    }
    if (form.Modal() && !Terminated()) {
        ADD_FAILURE() << "a modal form was left open; a real loop would wait for the user";
    }
}

std::optional<std::u16string> TestApplication::ChooseFolderNow(const std::u16string& title) {
    folderTitles.push_back(title);
    if (folderAnswers.empty()) {
        return std::nullopt;
    }
    std::optional<std::u16string> answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

}  // namespace vrbolan::testing
