// Forms and the application's end as the windows' handlers rely on them.
#include "platform/toolkit/form.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/test_application.h"

namespace vrbolan {
namespace {

using testing::TestApplication;

TEST(Form, TheShowHandlerRunsBeforeTheFormIsVisibleAndOnlyOnce) {
    TestApplication app;
    Form form(app);
    std::vector<bool> visibleDuringShow;
    form.OnShow = [&] { visibleDuringShow.push_back(form.Visible()); };
    form.Show();
    form.Show();  // visible already: nothing
    form.Hide();
    form.Show();  // hidden again: the handler runs again
    EXPECT_EQ(visibleDuringShow, (std::vector<bool>{false, false}));
    EXPECT_TRUE(form.Visible());
}

TEST(Form, ClosingTheMainFormAsksTheApplicationToEnd) {
    TestApplication app;
    Form main(app);
    main.SetMainForm(true);
    int queries = 0;
    bool allow = false;
    main.OnCloseQuery = [&] {
        ++queries;
        return allow;
    };
    main.Close();
    EXPECT_FALSE(app.Terminated()) << "a refused close";
    allow = true;
    main.Close();
    EXPECT_TRUE(app.Terminated());
    EXPECT_EQ(queries, 2);
}

TEST(Form, AModalFormEndsWhenClosedAndIsHiddenNotReleased) {
    TestApplication app;
    Form dialog(app);
    int queries = 0;
    dialog.OnCloseQuery = [&] {
        ++queries;
        return true;
    };
    app.whileModal = [&](Form& form) {
        EXPECT_TRUE(form.Visible());
        form.Close();
    };
    dialog.ShowModal();
    EXPECT_EQ(queries, 1);
    EXPECT_FALSE(dialog.Visible());
    EXPECT_FALSE(dialog.Modal());
}

TEST(Form, TheEndRequestEndsModalLoopsWithoutTheirCloseQuery) {
    TestApplication app;
    Form main(app);
    main.SetMainForm(true);
    Form dialog(app);
    int dialogQueries = 0;
    dialog.OnCloseQuery = [&] {
        ++dialogQueries;
        return true;
    };
    app.whileModal = [&](Form&) { main.Close(); };  // e.g. the auto-close timer fires
    dialog.ShowModal();
    EXPECT_TRUE(app.Terminated());
    EXPECT_EQ(dialogQueries, 0);
    EXPECT_FALSE(dialog.Visible());

    // From now on nothing waits for the user.
    app.whileModal = [](Form&) { ADD_FAILURE() << "no modal loop after the end request"; };
    dialog.ShowModal();
    EXPECT_EQ(app.ShowBox({u"text", u"Chyba", BoxIcon::kError, BoxButtons::kOk}), BoxAnswer::kOk);
    EXPECT_EQ(app.ShowBox({u"?", u"Dotaz", BoxIcon::kQuestion, BoxButtons::kYesNo}),
              BoxAnswer::kNo);
    EXPECT_TRUE(app.boxes.Shown().empty());
    app.folderAnswers.push_back(u"C:\\Stažené");
    EXPECT_EQ(app.ChooseFolder(u"Složka pro stažené soubory"), std::nullopt);
    EXPECT_TRUE(app.folderTitles.empty()) << "the folder browser did not open";
}

TEST(Application, AnErrorInAHandlerShowsTheErrorBoxAndGoesOn) {
    TestApplication app;
    app.SetTitle(u"Vrbolan akcelerátor");
    Form form(app);
    form.OnShow = [] { throw std::runtime_error("Chyba rozsahu"); };
    form.Show();
    EXPECT_TRUE(form.Visible()) << "the program goes on";
    ASSERT_EQ(app.boxes.Shown().size(), 1u);
    const MessageBoxRequest box = app.boxes.Shown()[0];
    EXPECT_EQ(box.text, u"Chyba rozsahu");
    EXPECT_EQ(box.caption, u"Vrbolan akcelerátor");
    EXPECT_EQ(box.icon, BoxIcon::kError);

    app.ShowMessage(u"URL neexistuje: http://h/x");
    EXPECT_EQ(app.boxes.Shown().back().caption, u"Vrbolan akcelerátor");
    EXPECT_EQ(app.boxes.Shown().back().icon, BoxIcon::kNone);
}

}  // namespace
}  // namespace vrbolan
