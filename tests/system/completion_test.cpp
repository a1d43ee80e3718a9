// The end of a download as the main window carries it out, with real files
// in a scratch folder: the rename, the question about an existing file, the
// balloon, the auto-close, the start of the file, and that it all happens
// once. And the toolbar offer's download against the loopback server.
#include <gtest/gtest.h>

#include <fstream>

#include "app/program.h"
#include "launch/toolbar_offer.h"
#include "lookup/build_config.h"
#include "lookup/lookup_service.h"
#include "platform/errors.h"
#include "platform/os/file_ops.h"
#include "platform/os/system_error_text.h"
#include "support/no_peers.h"
#include "support/scratch_dir.h"
#include "support/test_application.h"
#include "support/test_ports.h"
#include "support/test_server.h"

namespace vrbolan {
namespace {

using testing::Answer;
using testing::ReadWholeFile;
using testing::Reply;
using testing::ScratchDir;
using testing::TestApplication;
using testing::TestRequest;
using testing::TestServer;

void Write(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A program whose transfer has just ended: the partial file of "App 1.exe"
// lies in the download folder, the worker is no longer active and the tick
// of the status refresh comes next.
class Completion : public ::testing::Test {
  protected:
    Completion() {
        ports.registry.SetText(kSettingsKey, u"DownloadDir", dir.Text());
        ports.registry.SetText(kSettingsKey, u"DefaultAction", u"0");
        ports.registry.SetText(kSettingsKey, u"InstallTool", u"0");
        program = std::make_unique<Program>(app, ports.ports, peers);
        main().SetMainForm(true);
        DownloadSession& s = program->session;
        s.DownloadURL.Set(u"http://files.example/App 1.exe");
        s.TempFilePath.Set(dir.Text() + u"\\App 1.exe.temp");
        Write(partial, content);
        s.ProgressMax = static_cast<std::int64_t>(content.size());
        s.TransferredTotal = static_cast<std::int64_t>(content.size());
        s.Outcome = TransferOutcome::kComplete;
        main().Timer1.SetEnabled(true);
    }

    TFrmMain& main() { return program->FrmMain; }

    const std::string content = "the whole file";
    ScratchDir dir;
    const std::filesystem::path partial = dir.Fs() / "App 1.exe.temp";
    const std::filesystem::path final = dir.Fs() / "App 1.exe";
    TestApplication app;
    testing::TestPorts ports;
    testing::NoPeers peers;
    std::unique_ptr<Program> program;
};

// One more program at the same point, for a case of a table: its own
// application, ports and session over the same folder, without the toolbar
// offer.
struct Another {
    Another(const ScratchDir& dir, testing::NoPeers& peers) {
        ports.registry.SetText(kSettingsKey, u"DownloadDir", dir.Text());
        ports.registry.SetText(kSettingsKey, u"InstallTool", u"0");
        program = std::make_unique<Program>(app, ports.ports, peers);
        program->session.DownloadURL.Set(u"http://files.example/App 1.exe");
        program->session.TempFilePath.Set(dir.Text() + u"\\App 1.exe.temp");
        program->session.Outcome = TransferOutcome::kComplete;
    }

    TestApplication app;
    testing::TestPorts ports;
    std::unique_ptr<Program> program;
};

TEST_F(Completion, RenamesAnnouncesClosesLaterAndStartsTheFileOnce) {
    main().Timer1Timer();
    EXPECT_EQ(ReadWholeFile(final), content);
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_EQ(main().LabelStatus.Caption(), u"Hotovo...");
    EXPECT_EQ(main().ProgressBar.Position(), main().ProgressBar.Max());
    EXPECT_FALSE(main().Timer1.Enabled());
    EXPECT_TRUE(main().Timer2.Enabled());
    EXPECT_TRUE(main().Image2.Visible());
    EXPECT_FALSE(main().CheckLista.Visible());
    EXPECT_FALSE(main().btnPause.Visible());
    EXPECT_FALSE(main().btnStorno.Visible());
    EXPECT_EQ(main().TrayIcon1.BalloonsShown(), 1);
    EXPECT_EQ(main().TrayIcon1.BalloonText(),
              u"Soubor App 1.exe byl stažen do " + dir.Text() +
                  u"\\ vašeho počítače. Akcelerátor se za chvíli automaticky zavře.");
    EXPECT_EQ(main().TrayIcon1.BalloonTitle(), u"Vrbolan akcelerátor");
    const std::u16string path = dir.Text() + u"\\App 1.exe";
    const std::u16string explorer = u"\"C:\\Windows\\explorer.exe\" ";
    EXPECT_EQ(ports.started,
              (std::vector<testing::TestPorts::Started>{{explorer + u"\"" + path + u"\" ", true}}))
        << "Explorer by its full path, one quoted argument and the blank of the empty parameters";
    EXPECT_TRUE(app.boxes.Shown().empty());
    EXPECT_TRUE(ports.checked.empty()) << "the toolbar offer is unchecked";
    EXPECT_EQ(ports.marking,
              (std::vector<std::u16string>{
                  u"save " + path + u" from http://files.example/App 1.exe", u"streams? " + path}))
        << "no attachment service and no named streams: nothing is written";

    main().TrayIcon1.BalloonClick();
    EXPECT_EQ(ports.opened, (std::vector<std::pair<std::u16string, std::u16string>>{
                                {u"C:\\Windows\\explorer.exe", u"/select,\"" + path + u"\""}}));

    // The dialog's close switches the refresh on again: nothing twice.
    main().Timer1.SetEnabled(true);
    main().Timer1Timer();
    EXPECT_EQ(main().TrayIcon1.BalloonsShown(), 1);
    EXPECT_EQ(ports.started.size(), 1u);

    // Completed, the file has its final name: nothing starts it again.
    main().fspTaskbarMgr.ButtonClick(1);
    main().fspTaskbarMgr.ButtonClick(2);
    main().btnPause.Click();
    EXPECT_TRUE(main().fspTaskbarMgr.Button(1)->nonInteractive);
    EXPECT_TRUE(main().fspTaskbarMgr.Button(2)->nonInteractive);
    ports.answers[AddressLookupUrl(u"12345")] = u"http://files.example/App 1.exe";
    app.whileModal = [&](Form&) { program->FrmSave.Button1.Click(); };
    main().SpeedButton1.Click();
    main().TrayIcon1.DblClick();  // the start-up sequence again
    EXPECT_FALSE(main().Thread.Running());
    EXPECT_FALSE(std::filesystem::exists(partial));

    app.timers.Advance(10000);
    EXPECT_TRUE(app.Terminated()) << "the auto-close ends the program";
}

TEST_F(Completion, AnExistingFileIsReplacedOnlyWhenTheUserSaysYes) {
    for (const BoxAnswer answer : {BoxAnswer::kNo, BoxAnswer::kYes}) {
        SCOPED_TRACE(answer == BoxAnswer::kYes ? "yes" : "no");
        Another another(dir, peers);
        TestApplication& a = another.app;
        testing::TestPorts& t = another.ports;
        Program& p = *another.program;
        Write(partial, content);
        Write(final, "an older file");
        // The system's own words for a rename onto an existing file, as the
        // box must show them (without what closes them).
        std::u16string reason;
        try {
            MoveFileNoReplace(p.session.TempFilePath.Get(), dir.Text() + u"\\App 1.exe");
        } catch (const FileError& error) {
            reason = SystemErrorText(error.Code());
        }
        while (!reason.empty() && (reason.back() == u'.' || reason.back() == u' ' ||
                                   reason.back() == u'\r' || reason.back() == u'\n')) {
            reason.pop_back();
        }
        ASSERT_FALSE(reason.empty());
        a.boxes.Answer(answer);
        p.FrmMain.Timer1Timer();

        const auto shown = a.boxes.Shown();
        ASSERT_GE(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, u"Soubor již existuje, přepsat?");
        EXPECT_EQ(shown[0].buttons, BoxButtons::kYesNo);
        if (answer == BoxAnswer::kYes) {
            EXPECT_EQ(shown.size(), 1u);
            EXPECT_EQ(ReadWholeFile(final), content);
            EXPECT_FALSE(std::filesystem::exists(partial));
        } else {
            ASSERT_EQ(shown.size(), 2u);
            EXPECT_EQ(shown[1].text,
                      u"Soubor byl stažen ale nepodařilo se jej přejmenovat! Chyba: " + reason);
            EXPECT_EQ(shown[1].caption, u"Vrbolan akcelerátor");
            EXPECT_EQ(ReadWholeFile(final), "an older file");
            EXPECT_EQ(ReadWholeFile(partial), content) << "the partial file keeps its name";
        }
        EXPECT_EQ(p.FrmMain.TrayIcon1.BalloonsShown(), 1) << "announced all the same";
        EXPECT_EQ(t.started.size(), 1u) << "and started all the same";
        std::filesystem::remove(final);
    }
}

// Only a file can be replaced: a folder or a link to nothing under the
// final name is not offered for it, the rename's failure says what is wrong.
TEST_F(Completion, OnlyAnExistingFileBringsTheQuestion) {
    const std::function<bool()> makers[] = {
        [&] { return std::filesystem::create_directory(final); },
        [&] {
            std::error_code error;
            std::filesystem::create_symlink(dir.Fs() / "nowhere", final, error);
            return !error;  // Wine makes no symbolic links
        },
    };
    for (const auto& make : makers) {
        Another another(dir, peers);
        TestApplication& a = another.app;
        Program& p = *another.program;
        Write(partial, content);
        if (!make()) {
            continue;
        }
        p.FrmMain.Timer1Timer();
        const auto shown = a.boxes.ShownTexts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(
            shown[0].rfind(u"Soubor byl stažen ale nepodařilo se jej přejmenovat! Chyba: ", 0), 0u);
        std::filesystem::remove(final);
    }
}

TEST_F(Completion, AFolderChosenDuringTheDownloadReceivesTheFile) {
    ScratchDir other;
    app.folderAnswers = {other.Text()};
    app.whileModal = [&](Form&) {
        program->FrmSave.LDownloadDir.Click();
        program->FrmSave.Button1.Click();
    };
    main().nazevsw.Click();  // the dialog again, from the name
    main().Timer1Timer();
    EXPECT_EQ(ReadWholeFile(other.Fs() / "App 1.exe"), content);
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_NE(main().TrayIcon1.BalloonText().find(other.Text() + u"\\ vašeho"),
              std::u16string::npos);
    EXPECT_EQ(ports.started.at(0).commandLine,
              u"\"C:\\Windows\\explorer.exe\" \"" + other.Text() + u"\\App 1.exe\" ")
        << "\"Spustit\" stayed selected";
}

TEST_F(Completion, HappensWhileTheDialogIsOpenAndReadsItsChoiceThen) {
    app.whileModal = [&](Form&) {
        program->FrmSave.rSave.SetChecked(true);
        app.timers.Advance(150);  // the refresh goes on behind the dialog
        EXPECT_TRUE(main().Timer2.Enabled()) << "completed with the dialog open";
        program->FrmSave.Button1.Click();
    };
    main().nazevsw.Click();
    EXPECT_EQ(ReadWholeFile(final), content);
    EXPECT_TRUE(ports.started.empty()) << "the save choice starts nothing";
    EXPECT_TRUE(main().Timer1.Enabled()) << "the dialog's close switched the refresh on";
    app.timers.Advance(150);
    EXPECT_EQ(main().TrayIcon1.BalloonsShown(), 1) << "not announced twice";
}

TEST_F(Completion, AKeptCompleteFileIsCompletedAsWell) {
    DownloadSession& s = program->session;
    s.Outcome = TransferOutcome::kKeptComplete;
    s.TransferredTotal = 0;
    s.ProgressMax = 100;
    main().Timer1Timer();
    EXPECT_EQ(ReadWholeFile(final), content);
    EXPECT_EQ(ports.started.size(), 1u);
}

TEST_F(Completion, AnEmptyPartialPathFailsTheRenameAndTheRestGoesOn) {
    program->session.TempFilePath.Set(u"");
    main().Timer1Timer();
    ASSERT_EQ(app.boxes.ShownTexts().size(), 1u);
    EXPECT_EQ(app.boxes.ShownTexts()[0].rfind(
                  u"Soubor byl stažen ale nepodařilo se jej přejmenovat! Chyba: ", 0),
              0u);
    EXPECT_EQ(ReadWholeFile(partial), content);
    EXPECT_TRUE(main().Timer2.Enabled());
    EXPECT_EQ(ports.started.size(), 1u);
}

TEST_F(Completion, TheRenamedFileIsMarkedBeforeItStartsAndABlockedOneStartsNothing) {
    const std::u16string path = dir.Text() + u"\\App 1.exe";
    ports.registry.SetText(kSettingsKey, u"InstallTool", u"1");
    main().CheckLista.SetChecked(true);
    std::size_t startedBefore = 99;
    std::u16string markedFile;
    ports.ports.zoneMarking.attachmentSave = [&](const std::u16string& file,
                                                 const std::u16string& source) {
        startedBefore = ports.started.size() + ports.checked.size();
        markedFile = ReadWholeFile(final).empty() ? u"" : file;
        EXPECT_EQ(source, u"http://files.example/App 1.exe");
        return AttachmentAnswer{AttachmentAnswer::Verdict::kRefused, u"Soubor obsahuje virus"};
    };
    main().Timer1Timer();
    EXPECT_EQ(startedBefore, 0u) << "marked before anything was started";
    EXPECT_EQ(markedFile, path) << "the file under its final name";
    EXPECT_EQ(app.boxes.ShownTexts(),
              (std::vector<std::u16string>{
                  u"Systém stažený soubor zablokoval nebo odstranil: Soubor obsahuje virus"}));
    EXPECT_EQ(app.boxes.Shown().at(0).caption, u"Chyba");
    EXPECT_TRUE(ports.started.empty()) << "neither the file nor the toolbar installer";
    EXPECT_TRUE(ports.checked.empty());
    EXPECT_FALSE(main().SLista.Visible());
    EXPECT_EQ(main().TrayIcon1.BalloonsShown(), 1) << "the download is announced all the same";
    EXPECT_TRUE(main().Timer2.Enabled());
}

// Nothing that Windows refuses in a name, nor a control that turns text
// around, reaches the file, the balloon or Explorer's command line.
TEST_F(Completion, TheFileTheBalloonAndExplorerCarryTheSafeName) {
    program->session.DownloadURL.Set(u"http://files.example/get?name=invoice_\u202Efdp.exe");
    main().Timer1Timer();
    EXPECT_EQ(ReadWholeFile(dir.Fs() / "get_name=invoice_fdp.exe"), content);
    EXPECT_EQ(main().TrayIcon1.BalloonText(),
              u"Soubor get_name=invoice_fdp.exe byl stažen do " + dir.Text() +
                  u"\\ vašeho počítače. Akcelerátor se za chvíli automaticky zavře.");
    const std::u16string path = dir.Text() + u"\\get_name=invoice_fdp.exe";
    EXPECT_EQ(ports.started, (std::vector<testing::TestPorts::Started>{
                                 {u"\"C:\\Windows\\explorer.exe\" \"" + path + u"\" ", true}}));
    main().TrayIcon1.BalloonClick();
    EXPECT_EQ(ports.opened, (std::vector<std::pair<std::u16string, std::u16string>>{
                                {u"C:\\Windows\\explorer.exe", u"/select,\"" + path + u"\""}}));
}

// An address that names a folder leaves the name to the catalogue's name
// for the software.
TEST_F(Completion, AFolderAddressCompletesUnderTheSoftwareName) {
    program->session.DownloadURL.Set(u"http://files.example/dl/");
    program->session.SoftwareName.Set(u"Demo App 1.0");
    main().Timer1Timer();
    EXPECT_EQ(ReadWholeFile(dir.Fs() / "Demo App 1.0"), content);
    EXPECT_EQ(main().TrayIcon1.BalloonText().rfind(u"Soubor Demo App 1.0 byl stažen do ", 0), 0u);
}

TEST_F(Completion, AFileThatWasNotRenamedGetsNoMark) {
    Write(final, "an older file");
    app.boxes.Answer(BoxAnswer::kNo);
    main().Timer1Timer();
    EXPECT_TRUE(ports.marking.empty());
}

TEST_F(Completion, WithoutTheWindowsFolderNoExplorerIsLookedForElsewhere) {
    ports.windows.clear();
    main().Timer1Timer();
    main().TrayIcon1.BalloonClick();
    EXPECT_EQ(ReadWholeFile(final), content);
    EXPECT_TRUE(ports.started.empty()) << "a bare name would find a planted explorer.exe";
    EXPECT_TRUE(ports.opened.empty());
}

std::string HeadAnswer(int length) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// The toolbar installer's download with a client of default settings.
class ToolbarInstaller : public ::testing::Test {
  protected:
    std::u16string Download(TestServer& server, const std::string& target) {
        return DownloadToolbarInstaller(server.Url(target), dir.Text() + u"/", app, gauge);
    }

    ScratchDir dir;
    TestApplication app;
    Gauge gauge{nullptr};
};

TEST_F(ToolbarInstaller, FetchesTheWholeFileWithTheSizeAsTheGaugesMaximum) {
    const std::string installer(123456, 'x');
    TestServer server([&](const TestRequest& r) {
        return Answer().Send(r.method == "HEAD" ? HeadAnswer(123456) : Reply(200, installer));
    });
    Write(dir.Fs() / "listicka.exe", "an older installer");
    const std::u16string path = Download(server, "/downloader/listicka.exe");
    EXPECT_TRUE(app.boxes.Shown().empty());
    EXPECT_EQ(gauge.MaxValue(), 123456);
    EXPECT_EQ(gauge.Progress(), 0);
    EXPECT_EQ(ReadWholeFile(dir.Fs() / "listicka.exe"), installer) << "the older one replaced";
    EXPECT_EQ(path, dir.Text() + u"/listicka.exe");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_FALSE(requests[1].Header("Range")) << "the whole installer";
    ASSERT_TRUE(requests[1].Header("User-Agent"));
    EXPECT_NE(requests[1].Header("User-Agent"), "Vrbolan akcelerator") << "the client's own";
}

TEST_F(ToolbarInstaller, FollowsNoRedirect) {
    TestServer server([&](const TestRequest&) {
        return Answer().Send(
            "HTTP/1.1 302 Found\r\nLocation: /elsewhere.exe\r\nContent-Length: 0\r\n\r\n");
    });
    EXPECT_THROW(Download(server, "/downloader/listicka.exe"), ProtocolError);
    for (const TestRequest& r : server.Requests()) {
        EXPECT_EQ(r.target, "/downloader/listicka.exe");
    }
}

TEST_F(ToolbarInstaller, AnUnknownSizeShowsItsBoxesAndEndsBeforeAnyFileIsMade) {
    struct Case {
        const char* what;
        std::string headAnswer;
        std::vector<std::u16string> boxes;
    };
    const Case cases[] = {
        {"404", Reply(404, ""), {u"URL neexistuje: ", u"Nezjištěna velikost souboru !"}},
        {"no length",
         "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n",
         {u"Nezjištěna velikost souboru !"}},
        {"a server error without a length",
         "HTTP/1.1 500 X\r\nConnection: close\r\n\r\n",
         {u"Nezjištěna velikost souboru !"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestApplication a;
        a.SetTitle(u"Vrbolan akcelerátor");
        TestServer server([&](const TestRequest&) { return Answer().Send(c.headAnswer).Close(); });
        EXPECT_THROW(DownloadToolbarInstaller(server.Url("/downloader/my tool.exe"),
                                              dir.Text() + u"/", a, gauge),
                     RangeError);
        const auto shown = a.boxes.Shown();
        ASSERT_EQ(shown.size(), c.boxes.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].text.rfind(c.boxes[i], 0), 0u);
        }
        if (c.boxes.size() == 2) {
            EXPECT_EQ(shown[0].text, u"URL neexistuje: " + server.Url("/downloader/my%20tool.exe"));
            EXPECT_EQ(shown[0].caption, u"Vrbolan akcelerátor") << "a plain box with the title";
            EXPECT_EQ(shown[0].icon, BoxIcon::kNone);
        }
        EXPECT_EQ(shown.back().caption, u"Chyba");
        EXPECT_EQ(shown.back().icon, BoxIcon::kError);
        EXPECT_FALSE(std::filesystem::exists(dir.Fs() / "my tool.exe"));
        EXPECT_EQ(server.Requests().size(), 1u) << "no GET";
    }
}

TEST_F(ToolbarInstaller, ABlankTravelsAsPercent20WhileTheFileKeepsItsName) {
    TestServer server([&](const TestRequest& r) {
        return Answer().Send(r.method == "HEAD" ? HeadAnswer(0) : Reply(200, ""));
    });
    Download(server, "/downloader/my tool.exe");
    EXPECT_EQ(app.boxes.ShownTexts(),
              (std::vector<std::u16string>{u"Nezjištěna velikost souboru !"}))
        << "size 0 says so and goes on";
    EXPECT_EQ(gauge.MaxValue(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.Fs() / "my tool.exe"));
    for (const TestRequest& r : server.Requests()) {
        EXPECT_EQ(r.target, "/downloader/my%20tool.exe");
    }
}

TEST_F(ToolbarInstaller, ItsFileIsNamedByTheRuleOfTheDownload) {
    TestServer server([&](const TestRequest& r) {
        return Answer().Send(r.method == "HEAD" ? HeadAnswer(3) : Reply(200, "abc"));
    });
    const std::u16string path = Download(server, "/downloader/get?file=listicka.exe");
    EXPECT_EQ(path, dir.Text() + u"/get_file=listicka.exe");
    EXPECT_EQ(ReadWholeFile(dir.Fs() / "get_file=listicka.exe"), "abc");
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().target, "/downloader/get?file=listicka.exe");
}

// Any valid signature is not enough: only the publisher this build names
// may have signed it. Anything else is not left behind for someone to
// start by hand.
TEST(ToolbarInstallerStart, OnlyThePublishersInstallerStartsAndAnyOtherIsDeleted) {
    ScratchDir dir;
    const std::u16string path = dir.Text() + u"/listicka.exe";
    for (const bool signedByPublisher : {true, false}) {
        SCOPED_TRACE(signedByPublisher);
        Write(dir.Fs() / "listicka.exe", "an installer");
        testing::TestPorts ports;
        ports.signedByPublisher = signedByPublisher;
        StartToolbarInstaller(ports.ports, path);
        EXPECT_EQ(ports.checked, std::vector<std::u16string>{path});
        EXPECT_EQ(ports.publisher, kToolbarPublisher);
        if (signedByPublisher) {
            EXPECT_EQ(ports.started,
                      (std::vector<testing::TestPorts::Started>{{u"\"" + path + u"\" /S", false}}));
            EXPECT_EQ(ReadWholeFile(dir.Fs() / "listicka.exe"), "an installer");
        } else {
            EXPECT_TRUE(ports.started.empty());
            EXPECT_FALSE(std::filesystem::exists(dir.Fs() / "listicka.exe"));
        }
    }
}

TEST_F(ToolbarInstaller, AFailedGetLeavesItAndTheFileHoldsWhatArrived) {
    TestServer server([&](const TestRequest& r) {
        if (r.method == "HEAD") {
            return Answer().Send(HeadAnswer(10));
        }
        return Answer().Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc").Close();
    });
    EXPECT_THROW(Download(server, "/downloader/listicka.exe"), NetworkError);
    EXPECT_EQ(ReadWholeFile(dir.Fs() / "listicka.exe"), "abc");
}

}  // namespace
}  // namespace vrbolan
