#include "support/test_application.h"

#include <gtest/gtest.h>

namespace vrbolan::testing {

void TestApplication::RunModal(Form& form) {
    if (whileModal) {
        whileModal(form);
    }
    if (form.Modal() && !Terminated()) {
        ADD_FAILURE() << "a modal form was left open; a real loop would wait for the user";
    }
}

}  // namespace vrbolan::testing
