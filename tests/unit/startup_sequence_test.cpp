// The program from its start: the windows created in order, the settings
// loaded into the action dialog, the start-up sequence with its lookups,
// boxes and the modal dialog, and the dialog's handlers. Everything runs on
// the virtual clock with scripted boxes, lookups and folder choices.
#include "app/program.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "lookup/lookup_service.h"
#include "support/no_peers.h"
#include "support/test_application.h"
#include "support/test_ports.h"

namespace vrbolan {
namespace {

using testing::TestApplication;

constexpr char16_t kOffline[] = u"Není aktivní připojení k internetu :-(";
constexpr char16_t kNoAddress[] =
    u"Nepodařilo se získat adresu pro stažení :-( zřejmě se změnil název souboru akcelerátoru. "
    u"Soubor uložte např. na plochu a pak spusťte.";
constexpr char16_t kDocuments[] = u"C:\\Users\\Eva\\Documents";

class StartUp : public ::testing::Test {
  protected:
    StartUp() {
        ports.answers[AddressLookupUrl(u"12345")] = u"  http://files.example/demo.bin\r\n";
        ports.answers[NameLookupUrl(u"12345")] = u"Demo 1.0";
        app.whileModal = [this](Form& form) {
            ++dialogs;
            mainVisibleInDialog = program->FrmMain.Visible();
            if (user) {
                user(program->FrmSave);
            }
            if (form.Modal() && !app.Terminated()) {
                program->FrmSave.Button1.Click();
            }
        };
    }

    // The program as the entry creates it; its transfer is a stand-in that,
    // like the real one, stops at its first progress event once a stop is
    // requested.
    Program& Create() {
        program = std::make_unique<Program>(app, ports.ports, peers);
        program->FrmMain.Thread.onRun = [this](WorkerThread& worker) {
            DownloadSession& session = program->session;
            stoppedAtStart = session.StopRequested.load();
            ++runs;
            while (!worker.StopRequested() && !session.StopRequested.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        return *program;
    }

    std::optional<std::u16string> Stored(const std::u16string& name) const {
        return ports.registry.Text(kSettingsKey, name);
    }

    TestApplication app;
    testing::TestPorts ports;
    testing::NoPeers peers;
    std::unique_ptr<Program> program;
    // What the user does in the action dialog; "OK" closes what stays open.
    std::function<void(TFrmSave&)> user;
    int dialogs = 0;
    bool mainVisibleInDialog = false;
    std::atomic<int> runs{0};
    std::atomic<bool> stoppedAtStart{false};
};

TEST_F(StartUp, FirstRunOffersTheDefaultsAndTheSavePictureKeepsTheDialogOpen) {
    Program& p = Create();
    EXPECT_TRUE(p.session.FirstRun);
    EXPECT_EQ(Stored(u"DownloadDir"), kDocuments);
    EXPECT_EQ(Stored(u"DefaultAction"), u"0");
    EXPECT_EQ(Stored(u"InstallTool"), u"1");
    EXPECT_TRUE(p.FrmSave.rRun.Checked());
    EXPECT_FALSE(p.FrmSave.rSave.Checked());
    EXPECT_TRUE(p.FrmSave.CheckLista.Checked());
    EXPECT_TRUE(p.FrmMain.CheckLista.Checked());
    EXPECT_EQ(p.FrmSave.LDownloadDir.Caption(), kDocuments);
    EXPECT_EQ(p.FrmSave.GetDownloadDir(), kDocuments);

    user = [&](TFrmSave& dialog) {
        EXPECT_TRUE(p.FrmMain.Thread.Active()) << "the download runs while the user chooses";
        EXPECT_FALSE(p.FrmMain.Timer1.Enabled());
        EXPECT_EQ(dialog.txSW.Caption(), u"Demo 1.0");
        dialog.Image3.Click();
        EXPECT_TRUE(dialog.Modal()) << "on a first run the folder is shown before it closes";
        EXPECT_TRUE(dialog.rSave.Checked());
        EXPECT_EQ(Stored(u"DefaultAction"), u"1");
    };
    p.Run();

    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(mainVisibleInDialog) << "the window appears after the dialog";
    EXPECT_TRUE(p.FrmMain.Visible());
    EXPECT_TRUE(p.FrmMain.DoubleBuffered());
    EXPECT_TRUE(p.FrmMain.Timer1.Enabled()) << "the dialog's close starts the refresh";
    EXPECT_EQ(p.FrmMain.nazevsw.Caption(), u"Ukládám Demo 1.0");
    EXPECT_EQ(ports.requests, (std::vector{AddressLookupUrl(u"12345"), NameLookupUrl(u"12345")}));
    EXPECT_EQ(p.session.DownloadId.Get(), u"12345");
    EXPECT_EQ(p.session.DownloadURL.Get(), u"http://files.example/demo.bin");
    EXPECT_TRUE(p.FrmMain.Thread.Active());
    EXPECT_TRUE(app.boxes.Shown().empty());
    EXPECT_FALSE(app.Terminated());
}

TEST_F(StartUp, StoredChoicesPresetTheDialogAndBothToolbarBoxes) {
    struct Case {
        std::u16string action, tool;
        // Expected:
        bool save, checked;
        std::u16string storedAction, storedTool;
        int writes;
    };
    const Case cases[] = {
        {u"1", u"1", true, true, u"1", u"1", 1},   // the save choice stores "1" again
        {u"0", u"1", false, true, u"0", u"1", 0},  // nothing changes, nothing is stored
        {u"2", u"1", false, true, u"2", u"1", 0},  // an unknown action: "Spustit"
        // The toolbar offer declined: the dialog's box clears the main
        // window's, whose handler stores through the dialog's once more.
        {u"0", u"0", false, false, u"0", u"0", 2},
        {u"0", u"ano", false, false, u"0", u"0", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action.begin(), c.action.end()) + "/" +
                     std::string(c.tool.begin(), c.tool.end()));
        TestApplication a;
        testing::TestPorts t;
        t.registry.SetText(kSettingsKey, u"DownloadDir", u"D:\\Stahování");
        t.registry.SetText(kSettingsKey, u"DefaultAction", c.action);
        t.registry.SetText(kSettingsKey, u"InstallTool", c.tool);
        Program p(a, t.ports, peers);
        EXPECT_FALSE(p.session.FirstRun);
        EXPECT_EQ(p.FrmSave.LDownloadDir.Caption(), u"D:\\Stahování");
        EXPECT_EQ(p.FrmSave.rSave.Checked(), c.save);
        EXPECT_EQ(p.FrmSave.rRun.Checked(), !c.save);
        EXPECT_EQ(p.FrmSave.CheckLista.Checked(), c.checked);
        EXPECT_EQ(p.FrmMain.CheckLista.Checked(), c.checked);
        EXPECT_EQ(t.registry.Text(kSettingsKey, u"DefaultAction"), c.storedAction);
        EXPECT_EQ(t.registry.Text(kSettingsKey, u"InstallTool"), c.storedTool);
        EXPECT_EQ(t.registry.writes, c.writes);
    }
}

TEST_F(StartUp, LaterRunsThePicturesChooseAndCloseAndTheNameReopensTheDialog) {
    ports.registry.SetText(kSettingsKey, u"DownloadDir", u"D:\\");
    Program& p = Create();
    user = [&](TFrmSave& dialog) {
        dialog.Image3.Click();
        EXPECT_FALSE(dialog.Modal()) << "closed at once";
    };
    p.Run();
    EXPECT_EQ(Stored(u"DefaultAction"), u"1");
    EXPECT_EQ(p.FrmMain.nazevsw.Caption(), u"Ukládám Demo 1.0");

    p.FrmMain.Timer1.SetEnabled(false);
    user = [&](TFrmSave& dialog) {
        EXPECT_TRUE(dialog.rSave.Checked()) << "the dialog keeps its choice between showings";
        dialog.Image2.Click();
        EXPECT_FALSE(dialog.Modal());
    };
    p.FrmMain.nazevsw.Click();
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(p.FrmSave.rRun.Checked());
    EXPECT_EQ(Stored(u"DefaultAction"), u"0");
    EXPECT_EQ(p.FrmMain.nazevsw.Caption(), u"Spouštím Demo 1.0");
    EXPECT_TRUE(p.FrmMain.Timer1.Enabled()) << "every close of the dialog starts the refresh";
    EXPECT_EQ(ports.requests.size(), 2u) << "reopening the dialog sends no lookup";
}

TEST_F(StartUp, TheTwoToolbarBoxesStayEqualWhoeverChangesThem) {
    Program& p = Create();
    const auto both = [&] {
        return std::make_pair(p.FrmMain.CheckLista.Checked(), p.FrmSave.CheckLista.Checked());
    };
    p.FrmMain.CheckLista.SetChecked(false);  // the user's click on the main window
    EXPECT_EQ(both(), std::make_pair(false, false));
    EXPECT_EQ(Stored(u"InstallTool"), u"0");
    p.FrmSave.CheckLista.SetChecked(true);  // and on the dialog
    EXPECT_EQ(both(), std::make_pair(true, true));
    EXPECT_EQ(Stored(u"InstallTool"), u"1");
    p.FrmSave.CheckLista.SetChecked(false);
    EXPECT_EQ(both(), std::make_pair(false, false));
    EXPECT_EQ(Stored(u"InstallTool"), u"0");
}

TEST_F(StartUp, AFolderChosenWhileSpustitIsSelectedAppliesNowAndPresetsSaveNextTime) {
    Program& p = Create();
    app.folderAnswers = {u"E:\\Stažené", std::nullopt};
    user = [&](TFrmSave& dialog) {
        dialog.LDownloadDir.Click();
        dialog.SpeedButton1.Click();  // "...": the user cancels this time
    };
    p.Run();
    EXPECT_EQ(app.folderTitles, (std::vector<std::u16string>(2, u"Složka pro stažené soubory")));
    EXPECT_EQ(p.FrmSave.LDownloadDir.Caption(), u"E:\\Stažené");
    EXPECT_EQ(p.FrmSave.GetDownloadDir(), u"E:\\Stažené");
    EXPECT_EQ(Stored(u"DownloadDir"), u"E:\\Stažené");
    EXPECT_EQ(Stored(u"DefaultAction"), u"1");
    EXPECT_TRUE(p.FrmSave.rRun.Checked()) << "this run still starts the file";
    EXPECT_EQ(p.FrmMain.nazevsw.Caption(), u"Spouštím Demo 1.0");
    EXPECT_TRUE(p.session.FirstRun) << "computed once, at the load";

    TestApplication next;
    Program again(next, ports.ports, peers);
    EXPECT_FALSE(again.session.FirstRun);
    EXPECT_TRUE(again.FrmSave.rSave.Checked());
    EXPECT_EQ(again.FrmSave.LDownloadDir.Caption(), u"E:\\Stažené");
}

struct Failure {
    const char* what;
    bool online;
    std::u16string ownPath, address;
    // Expected: the boxes, the lookups, the dialog's name and the window's
    // name label, which the steps after the dialog still set.
    std::vector<std::u16string> boxes, requests;
    std::u16string software, name;
    bool worker;
};

void PrintTo(const Failure& failure, std::ostream* out) {
    *out << failure.what;
}

class StartUpFailure : public StartUp, public ::testing::WithParamInterface<Failure> {};

// Both failures of the sequence end the program: only the first box waits
// for the user, the dialog ends at once and the refresh stays off.
TEST_P(StartUpFailure, ShowsItsBoxOnceAndEndsTheProgram) {
    const Failure& c = GetParam();
    app.whileModal = [&](Form&) { ++dialogs; };
    ports.online = c.online;
    ports.ownPath = c.ownPath;
    ports.answers[AddressLookupUrl(u"12345")] = c.address;
    Program& p = Create();
    p.Run();
    EXPECT_EQ(app.boxes.ShownTexts(), c.boxes);
    for (const MessageBoxRequest& box : app.boxes.Shown()) {
        EXPECT_EQ(box.caption, u"Chyba");
        EXPECT_EQ(box.icon, BoxIcon::kError);
    }
    EXPECT_EQ(ports.requests, c.requests);
    EXPECT_EQ(p.FrmSave.txSW.Caption(), c.software);
    EXPECT_EQ(p.FrmMain.nazevsw.Caption(), c.name);
    EXPECT_TRUE(app.Terminated());
    EXPECT_EQ(dialogs, 0) << "the dialog does not wait for the user";
    EXPECT_FALSE(p.FrmMain.Timer1.Enabled());
    p.FrmMain.Thread.WaitFor();
    EXPECT_EQ(runs.load(), c.worker ? 1 : 0);
    if (c.worker) {
        EXPECT_TRUE(stoppedAtStart.load()) << "a run started while ending stops at once";
    }
}

const std::u16string kProgram = u"C:\\Users\\Eva\\Downloads\\setup_12345.exe";
const std::u16string kUrl = u"http://files.example/demo.bin";

INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpFailure,
    ::testing::Values(Failure{"NoConnectionTheLookupsAreStillSent",
                              false,
                              kProgram,
                              kUrl,
                              {kOffline},
                              {AddressLookupUrl(u"12345"), NameLookupUrl(u"12345")},
                              u"Demo 1.0",
                              u"Spouštím Demo 1.0",
                              true},
                      Failure{"NoIdentifier",
                              true,
                              u"C:\\Users\\Eva\\Downloads\\setup.exe",
                              kUrl,
                              {kNoAddress},
                              {NameLookupUrl(u"")},
                              u"neznámý program",
                              u"Spouštím ",
                              false},
                      Failure{"AnAddressOfWhiteSpaceOnly",
                              true,
                              kProgram,
                              u" \t\r\n",
                              {kNoAddress},
                              {AddressLookupUrl(u"12345"), NameLookupUrl(u"12345")},
                              u"Demo 1.0",
                              u"Spouštím Demo 1.0",
                              false},
                      Failure{"AFailedAddressLookup",
                              true,
                              kProgram,
                              u"",
                              {kNoAddress},
                              {AddressLookupUrl(u"12345"), NameLookupUrl(u"12345")},
                              u"neznámý program",
                              u"Spouštím Demo 1.0",
                              false}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.what); });

TEST_F(StartUp, AnEmptyNameLeavesTheLabelsWithTheirTextsAlone) {
    ports.answers.erase(NameLookupUrl(u"12345"));
    Program& p = Create();
    user = [&](TFrmSave& dialog) { EXPECT_EQ(dialog.txSW.Caption(), u""); };
    p.Run();
    EXPECT_EQ(p.FrmMain.nazevsw.Caption(), u"Spouštím ");
    EXPECT_TRUE(app.boxes.Shown().empty());
}

TEST_F(StartUp, ShowingTheHiddenWindowRunsTheSequenceAgainAndAPausedTransferStaysPaused) {
    Program& p = Create();
    p.Run();
    p.FrmMain.btnPause.Click();
    p.FrmMain.Thread.WaitFor();
    p.FrmMain.SpeedButton1.Click();
    ASSERT_FALSE(p.FrmMain.Visible());
    p.FrmMain.Timer1.SetEnabled(false);

    p.FrmMain.TrayIcon1.DblClick();
    EXPECT_TRUE(p.FrmMain.Visible());
    EXPECT_EQ(ports.requests.size(), 4u) << "both lookups again";
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(p.FrmMain.Timer1.Enabled());
    p.FrmMain.Thread.WaitFor();
    EXPECT_EQ(runs.load(), 2) << "a new run, as no worker ran";
    EXPECT_TRUE(stoppedAtStart.load()) << "which stops at once: the transfer stays paused";
    EXPECT_TRUE(p.session.Paused.load());
    EXPECT_EQ(p.FrmMain.btnPause.Caption(), u"Pokračuj");

    p.FrmMain.TrayIcon1.DblClick();  // visible already: nothing
    EXPECT_EQ(ports.requests.size(), 4u);
    EXPECT_EQ(dialogs, 2);
}

// A worker may read the address at any moment, so it never sees the
// answer's blanks and line break, not even while the name is asked for.
TEST_F(StartUp, TheAddressIsTrimmedBeforeTheNameIsAskedFor) {
    Program& p = Create();
    std::u16string seen = u"not read";
    ports.duringLookup = [&] {
        if (ports.requests.size() == 2) {
            seen = p.session.DownloadURL.Get();
        }
    };
    p.Run();
    EXPECT_EQ(seen, u"http://files.example/demo.bin");
    EXPECT_EQ(p.FrmMain.nazevsw.Caption(), u"Spouštím Demo 1.0");
}

TEST_F(StartUp, ARepeatedRunLeavesARunningWorkerAlone) {
    Program& p = Create();
    p.Run();
    ASSERT_TRUE(p.FrmMain.Thread.Active());
    p.FrmMain.SpeedButton1.Click();
    p.FrmMain.TrayIcon1.DblClick();
    EXPECT_EQ(ports.requests.size(), 4u) << "both lookups again";
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(p.FrmMain.Thread.Active());
    EXPECT_FALSE(p.session.StopRequested.load());
    p.FrmMain.Close();
    p.FrmMain.Thread.WaitFor();
    EXPECT_EQ(runs.load(), 1) << "the same run went on";
}

TEST_F(StartUp, ARepeatedRunWithoutAConnectionEndsTheProgramAndStopsTheWorker) {
    Program& p = Create();
    p.Run();
    ASSERT_TRUE(p.FrmMain.Thread.Active());
    p.FrmMain.SpeedButton1.Click();
    ports.online = false;
    p.FrmMain.TrayIcon1.DblClick();
    EXPECT_EQ(app.boxes.ShownTexts(), (std::vector<std::u16string>{kOffline}));
    EXPECT_TRUE(app.Terminated());
    EXPECT_TRUE(p.session.StopRequested.load());
    EXPECT_EQ(dialogs, 1) << "the dialog does not wait for the user any more";
    // A run the sequence started while ending stops at once.
    p.FrmMain.Thread.WaitFor();
    EXPECT_FALSE(p.FrmMain.Thread.Running());
}

// A run that ended early waits for "Pokračuj" with its reason on the status
// line; showing the window again keeps both and asks no server.
TEST_F(StartUp, ARepeatedRunAfterAnEarlyEndKeepsTheReason) {
    Program& p = Create();
    p.FrmMain.Thread.onRun = [&](WorkerThread&) {
        ++runs;
        p.session.Outcome = TransferOutcome::kFailed;
        p.session.OutcomeReason.Set(u"Server ukončil spojení.");
    };
    p.Run();
    p.FrmMain.Thread.WaitFor();
    p.FrmMain.Timer1Timer();
    const std::u16string line = p.FrmMain.LabelStatus.Caption();
    ASSERT_EQ(line.rfind(u"Stahování selhalo", 0), 0u);
    p.FrmMain.SpeedButton1.Click();
    p.FrmMain.TrayIcon1.DblClick();
    EXPECT_EQ(dialogs, 2);
    p.FrmMain.Timer1Timer();
    EXPECT_EQ(runs.load(), 1) << "no new run";
    EXPECT_EQ(p.FrmMain.LabelStatus.Caption(), line);
    EXPECT_EQ(p.FrmMain.btnPause.Caption(), u"Pokračuj");

    p.FrmMain.btnPause.Click();
    p.FrmMain.Thread.WaitFor();
    EXPECT_EQ(runs.load(), 2) << "\"Pokračuj\" goes on";
}

// The dialog's nested loop serves other events (the lookups' waits serve
// only painting, but a message sent from elsewhere still arrives); a double
// click on the tray icon then must not start the sequence inside itself.
TEST_F(StartUp, TheSequenceDoesNotRunInsideItself) {
    Program& p = Create();
    bool once = false;
    ports.duringLookup = [&] {
        if (!once) {
            once = true;
            p.FrmMain.TrayIcon1.DblClick();
        }
    };
    user = [&](TFrmSave&) { p.FrmMain.TrayIcon1.DblClick(); };
    p.Run();
    EXPECT_EQ(ports.requests.size(), 2u);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(p.FrmMain.Visible());
}

TEST_F(StartUp, RegistryErrorsGoToTheErrorBoxAndLeaveTheControlsAsFarAsTheyGot) {
    ports.registry.SetRaw(kSettingsKey, u"DownloadDir",
                          {RegistryType::kOther, {std::byte{1}, std::byte{0}}});
    Program& p = Create();
    ASSERT_EQ(app.boxes.ShownTexts().size(), 1u);
    EXPECT_NE(app.boxes.ShownTexts()[0].find(u"DownloadDir"), std::u16string::npos);
    EXPECT_EQ(app.boxes.Shown()[0].caption, u"Vrbolan akcelerátor");
    EXPECT_EQ(p.FrmSave.LDownloadDir.Caption(), u"") << "the set-up was skipped";
    EXPECT_TRUE(p.FrmSave.rRun.Checked());
    EXPECT_TRUE(p.FrmSave.CheckLista.Checked());

    ports.registry.refusedWrites = {u"DefaultAction"};
    user = [&](TFrmSave& dialog) {
        dialog.Image3.Click();
        EXPECT_TRUE(dialog.rSave.Checked());
        EXPECT_TRUE(dialog.Modal()) << "a failed picture click does not close the dialog";
    };
    p.Run();
    EXPECT_EQ(dialogs, 1) << "the start went on";
    ASSERT_EQ(app.boxes.ShownTexts().size(), 2u) << "one box: the error ends the whole handler";
    EXPECT_NE(app.boxes.ShownTexts().back().find(u"DefaultAction"), std::u16string::npos);
    EXPECT_TRUE(p.FrmMain.Timer1.Enabled());
}

// An error in a handler that a change from code raised ends the code that
// made the change as well: the set-up stops at the stored save choice.
TEST_F(StartUp, ARefusedWriteDuringTheSetUpEndsIt) {
    ports.registry.SetText(kSettingsKey, u"DownloadDir", u"D:\\");
    ports.registry.SetText(kSettingsKey, u"DefaultAction", u"1");
    ports.registry.SetText(kSettingsKey, u"InstallTool", u"0");
    ports.registry.refusedWrites = {u"DefaultAction", u"InstallTool"};
    Program& p = Create();
    ASSERT_EQ(app.boxes.ShownTexts().size(), 1u);
    EXPECT_NE(app.boxes.ShownTexts()[0].find(u"DefaultAction"), std::u16string::npos);
    EXPECT_TRUE(p.FrmSave.rSave.Checked()) << "as far as it got";
    EXPECT_TRUE(p.FrmSave.CheckLista.Checked()) << "the toolbar boxes were not reached";
    EXPECT_TRUE(p.FrmMain.CheckLista.Checked());
}

// The end of the program ends the dialog at once; its close query does not
// run, so the refresh stays off.
TEST_F(StartUp, TheEndOfTheProgramEndsAnOpenDialogWithoutItsCloseQuery) {
    Program& p = Create();
    user = [&](TFrmSave& dialog) {
        p.FrmMain.Timer2.SetEnabled(true);
        app.timers.Advance(10000);  // the auto-close tick, while the dialog is open
        EXPECT_TRUE(app.Terminated());
        EXPECT_TRUE(dialog.Modal()) << "the loop, not a close, ends it";
    };
    p.Run();
    EXPECT_FALSE(p.FrmSave.Visible());
    EXPECT_FALSE(p.FrmMain.Timer1.Enabled());
    EXPECT_TRUE(p.session.StopRequested.load()) << "the main window's close query ran";
}

}  // namespace
}  // namespace vrbolan
