// "Pokračuj" with the real transfer behind the main window: a stopped run
// that is still held where no stop reaches it must not freeze the window.
#include <gtest/gtest.h>

#include <fstream>

#include "app/program.h"
#include "lookup/lookup_service.h"
#include "support/no_peers.h"
#include "support/scratch_dir.h"
#include "support/test_application.h"
#include "support/test_ports.h"
#include "support/test_server.h"
#include "transfer/disk/record_file.h"
#include "transfer/rules/partial_record.h"

namespace vrbolan {
namespace {

using testing::Answer;
using testing::TestRequest;
using testing::TestServer;

// The worker asks whether to fetch an already complete file again and the
// user leaves the question open: pausing and continuing return at once, and
// the new run starts at the first tick after the held one has ended.
TEST(Continue, NeverWaitsForARunHeldInItsQuestion) {
    const std::string content = "a file that is already here";
    TestServer server([&](const TestRequest&) {
        return Answer().Send("HTTP/1.1 200 OK\r\nETag: \"t\"\r\nContent-Length: " +
                             std::to_string(content.size()) + "\r\n\r\n");
    });
    testing::ScratchDir dir;
    std::ofstream(dir.Fs() / "app.exe.temp", std::ios::binary) << content;
    SaveRecord(dir.Text() + u"\\app.exe.temp",
               {"http://h/app.exe",
                static_cast<std::int64_t>(content.size()),
                "\"t\"",
                {{0, static_cast<std::int64_t>(content.size()) - 1}}});
    testing::TestApplication app;
    testing::TestPorts ports;
    ports.registry.SetText(kSettingsKey, u"DownloadDir", dir.Text());
    ports.registry.SetText(kSettingsKey, u"InstallTool", u"0");
    ports.answers[AddressLookupUrl(u"12345")] = server.Url("/app.exe");
    testing::NoPeers peers;
    Program program(app, ports.ports, peers);
    TFrmMain& main = program.FrmMain;
    app.whileModal = [&](Form&) { program.FrmSave.Button1.Click(); };
    app.workerBoxes.Hold();
    program.Run();
    ASSERT_TRUE(app.workerBoxes.WaitShown(1));

    main.btnPause.Click();
    main.btnPause.Click();
    EXPECT_EQ(main.btnPause.Caption(), u"Pauza");
    EXPECT_TRUE(main.Thread.Running()) << "returned while the question is still open";
    main.Timer1Timer();
    EXPECT_FALSE(main.Timer2.Enabled()) << "not taken for an end";

    app.workerBoxes.Release();  // "No": keep the file
    ASSERT_TRUE(main.Thread.WaitForEnd(std::chrono::seconds(10)));
    main.Timer1Timer();
    ASSERT_TRUE(app.workerBoxes.WaitShown(2)) << "the tick started the new run, which asks again";
    ASSERT_TRUE(main.Thread.WaitForEnd(std::chrono::seconds(10)));
    main.Timer1Timer();
    EXPECT_TRUE(main.Timer2.Enabled()) << "the kept file is completed";
    EXPECT_TRUE(std::filesystem::exists(dir.Fs() / "app.exe"));
}

}  // namespace
}  // namespace vrbolan
