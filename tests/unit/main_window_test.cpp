// The main window's handlers on a virtual clock: the status refresh tick by
// tick, the taskbar button, hiding into the tray, and the ways to close.
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/os/system_error_text.h"
#include "present/size_time_texts.h"
#include "support/test_application.h"
#include "support/test_ports.h"

namespace vrbolan {
namespace {

using testing::TestApplication;

constexpr std::int64_t kMiB = 1024 * 1024;

class MainWindow : public ::testing::Test {
  protected:
    MainWindow() {
        // A run that goes on until it is asked to stop, as a transfer does.
        form.Thread.onRun = [](WorkerThread& worker) {
            while (!worker.StopRequested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
    }

    std::u16string Size(std::int64_t count) const {
        return FormatSize(count, UserNumberSeparators());
    }

    TestApplication app;
    testing::TestPorts ports;
    DownloadSession session;
    TFrmMain form{app, session, ports.ports};
};

TEST_F(MainWindow, StartsWithTheStatesTheOtherHandlersRelyOn) {
    EXPECT_EQ(form.ProgressBar.Max(), 100);
    EXPECT_EQ(form.ProgressBar.Position(), 10);
    EXPECT_FALSE(form.Image2.Visible());
    EXPECT_FALSE(form.SLista.Visible());
    EXPECT_TRUE(form.CheckLista.Checked());
    EXPECT_EQ(form.ComboPrior.ItemIndex(), 0);
    EXPECT_FALSE(form.Timer1.Enabled());
    EXPECT_FALSE(form.Timer2.Enabled());
    EXPECT_FALSE(form.Thread.Active());
    EXPECT_TRUE(form.TrayIcon1.Visible());
    EXPECT_EQ(form.TrayIcon1.Hint(), u"Vrbolan akcelerátor");
    EXPECT_EQ(form.fspTaskbarMgr.State(), TaskbarState::kNormal);
    ASSERT_EQ(form.fspTaskbarMgr.Buttons().size(), 2u);
    const ThumbButton& pause = form.fspTaskbarMgr.Buttons()[0];
    const ThumbButton& play = form.fspTaskbarMgr.Buttons()[1];
    EXPECT_EQ(std::make_tuple(pause.id, pause.hint, pause.hidden, pause.nonInteractive),
              std::make_tuple(1, std::u16string(u"Pauza"), false, true));
    EXPECT_EQ(std::make_tuple(play.id, play.hint, play.hidden, play.nonInteractive),
              std::make_tuple(2, std::u16string(u"Pokračuj"), true, false));
}

// One tick after another state of the session and the worker.
TEST_F(MainWindow, TheStatusRefreshMirrorsTheSessionTickByTick) {
    enum class Worker { kRunning, kPaused, kEnded };
    struct Tick {
        const char* what;
        Worker worker;
        std::int64_t progressMax, transferred;
        std::u16string remaining, speed;
        // Expected:
        std::int64_t barMax, barPosition;
        std::int32_t taskbarValue, taskbarMax;  // from the previous tick's position
        const char16_t* statusStart;
    };
    const Tick ticks[] = {
        {"before the first progress event", Worker::kRunning, 100, 0, u"", u"", 100, 0, 0, 0,
         u"Odhad stažení , rychlost , staženo "},
        {"running", Worker::kRunning, 10 * kMiB, 5 * kMiB, u"00:00:05", u"1,00 MB/s", 10 * kMiB,
         5 * kMiB, 0, 10240, u"Odhad stažení 00:00:05, rychlost 1,00 MB/s, staženo "},
        {"running on", Worker::kRunning, 10 * kMiB, 6 * kMiB, u"00:00:04", u"1,00 MB/s", 10 * kMiB,
         6 * kMiB, 5120, 10240, u"Odhad stažení 00:00:04"},
        {"more than the maximum arrived", Worker::kRunning, 10 * kMiB, 11 * kMiB, u"", u"",
         10 * kMiB, 10 * kMiB, 6144, 10240, u"Odhad stažení , rychlost , staženo "},
        {"paused", Worker::kPaused, 10 * kMiB, 7 * kMiB, u"00:00:03", u"1,00 MB/s", 10 * kMiB,
         7 * kMiB, 10240, 10240, u"PAUZA: Odhad stažení 00:00:03, rychlost 1,00 MB/s, staženo "},
        {"a file under a kilobyte", Worker::kRunning, 1000, 1000, u"", u"", 1000, 1000, 0, 0,
         u"Odhad stažení , rychlost , staženo "},
    };
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.what);
        const bool paused = t.worker == Worker::kPaused;
        session.Paused = paused;
        form.Thread.SetActive(t.worker == Worker::kRunning);
        session.ProgressMax = t.progressMax;
        session.TransferredTotal = t.transferred;
        session.RemainingText.Set(t.remaining);
        session.SpeedText.Set(t.speed);
        if (t.progressMax < form.ProgressBar.Max()) {
            session.ProgressPosition = 0;  // a new file: the previous position means nothing
            form.ProgressBar.SetPosition(0);
        }
        form.Timer1.SetEnabled(true);

        form.Timer1Timer();

        EXPECT_EQ(form.ProgressBar.Max(), t.barMax);
        EXPECT_EQ(form.ProgressBar.Position(), t.barPosition);
        EXPECT_EQ(session.ProgressPosition.load(), t.barPosition);
        EXPECT_EQ(form.fspTaskbarMgr.Value(), t.taskbarValue);
        EXPECT_EQ(form.fspTaskbarMgr.Max(), t.taskbarMax);
        EXPECT_EQ(form.fspTaskbarMgr.State(),
                  paused ? TaskbarState::kPaused : TaskbarState::kNormal);
        const ThumbButton& pause = *form.fspTaskbarMgr.Button(1);
        const ThumbButton& play = *form.fspTaskbarMgr.Button(2);
        EXPECT_FALSE(pause.hidden || play.hidden) << "both show after the first tick";
        EXPECT_EQ(pause.nonInteractive, paused);
        EXPECT_EQ(play.nonInteractive, !paused);
        const std::u16string status = form.LabelStatus.Caption();
        EXPECT_EQ(status.rfind(t.statusStart, 0), 0u) << std::string(status.begin(), status.end());
        EXPECT_EQ(status, std::u16string(paused ? u"PAUZA: " : u"") + u"Odhad stažení " +
                              t.remaining + u", rychlost " + t.speed + u", staženo " +
                              Size(t.transferred) + u" z " + Size(t.barMax) + u" ");
        EXPECT_TRUE(form.Timer1.Enabled()) << "the refresh goes on";
    }
}

// No length from the size query or the GET: the amount alone, no remaining
// time, an empty bar and a taskbar button that says it cannot tell.
TEST_F(MainWindow, AnUnknownSizeShowsTheAmountWithoutATotal) {
    form.Thread.SetActive(true);
    session.ProgressMax = -1;
    session.TransferredTotal = 5 * kMiB;
    session.RemainingText.Set(u"00:00:00");
    session.SpeedText.Set(u"1,00 MB/s");
    form.Timer1.SetEnabled(true);
    form.Timer1Timer();
    EXPECT_EQ(form.LabelStatus.Caption(), u"Rychlost 1,00 MB/s, staženo " + Size(5 * kMiB) + u" ");
    EXPECT_EQ(form.ProgressBar.Position(), 0);
    EXPECT_EQ(form.fspTaskbarMgr.State(), TaskbarState::kIndeterminate);

    form.btnPause.Click();
    form.Thread.WaitFor();
    form.Timer1Timer();
    EXPECT_EQ(form.LabelStatus.Caption(),
              u"PAUZA: Rychlost 1,00 MB/s, staženo " + Size(5 * kMiB) + u" ");
    EXPECT_EQ(form.fspTaskbarMgr.State(), TaskbarState::kPaused);

    session.Paused = false;
    session.Outcome = TransferOutcome::kFailed;
    session.OutcomeReason.Set(u"Spojení bylo přerušeno.");
    form.Timer1Timer();
    EXPECT_EQ(form.LabelStatus.Caption(), u"Stahování selhalo (" + Size(5 * kMiB) +
                                              u"), pokračujte tlačítkem Pokračuj. Spojení bylo "
                                              u"přerušeno.");
}

// The list's items in their order; the system's refusal for a running
// worker goes to the error box, and the choice stays for later runs.
TEST_F(MainWindow, ThePriorityListSetsTheWorkersPriority) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ThreadPriority> applied;  // the run applies one at its start
    std::atomic<std::int64_t> refusal{0};
    form.Thread.applyPriority = [&](ThreadToken, ThreadPriority priority) {
        std::lock_guard lock(mutex);
        applied.push_back(priority);
        changed.notify_all();
        return refusal.load();
    };
    const auto last = [&] {
        std::lock_guard lock(mutex);
        return applied.back();
    };
    app.SetTitle(u"Vrbolan akcelerátor");
    form.Thread.SetActive(true);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return !applied.empty(); }));
    }
    for (const auto& [item, priority] :
         {std::pair{1, ThreadPriority::kHighest}, std::pair{2, ThreadPriority::kLowest},
          std::pair{0, ThreadPriority::kNormal}}) {
        form.ComboPrior.SelectByUser(item);
        EXPECT_EQ(form.Thread.Priority(), priority);
        EXPECT_EQ(last(), priority) << "the running worker at once";
    }
    EXPECT_TRUE(app.boxes.Shown().empty());

    refusal = 5;  // access denied (Windows), I/O error (Linux)
    form.ComboPrior.SelectByUser(1);
    ASSERT_EQ(app.boxes.Shown().size(), 1u) << "the standard error box";
    EXPECT_EQ(app.boxes.Shown()[0].text, SystemErrorText(5));
    EXPECT_EQ(app.boxes.Shown()[0].icon, BoxIcon::kError);
    EXPECT_EQ(form.Thread.Priority(), ThreadPriority::kHighest) << "kept for the next run";
    form.Thread.SetActive(false);
    form.Thread.WaitFor();
}

// A run that ended without the whole file is neither renamed nor announced:
// the status line says why, the taskbar shows the error, and "Pokračuj"
// goes on from the partial file.
TEST_F(MainWindow, ARunThatEndedEarlyWaitsForPokracuj) {
    struct Case {
        TransferOutcome outcome;
        std::u16string statusStart;  // and then, early in the line:
        std::u16string next;
    };
    // The window is wide enough for about 95 characters of the line.
    const std::u16string reason =
        u"Certifikát serveru dl.example.com nevydala důvěryhodná autorita.";
    const Case cases[] = {
        {TransferOutcome::kFailed, u"Stahování selhalo", u"Pokračuj"},
        {TransferOutcome::kNone, u"Stahování selhalo", u"Pokračuj"},
        {TransferOutcome::kStopped, u"Stahování bylo přerušeno", u"Pokračuj"},
        // Going on would not help, so the reason comes first.
        {TransferOutcome::kRefused, u"Stahování odmítnuto", reason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        session.Paused = false;
        session.StopRequested = false;
        session.Outcome = c.outcome;
        session.OutcomeReason.Set(reason);
        form.btnPause.SetCaption(u"Pauza");
        form.Timer1.SetEnabled(true);
        form.Timer1Timer();
        const std::u16string status = form.LabelStatus.Caption();
        EXPECT_EQ(status.rfind(c.statusStart, 0), 0u) << std::string(status.begin(), status.end());
        const std::size_t next = status.find(c.next);
        EXPECT_NE(next, std::u16string::npos);
        EXPECT_LE(next + c.next.size(), 95u) << "visible in the window";
        EXPECT_EQ(form.fspTaskbarMgr.State(), TaskbarState::kError);
        EXPECT_TRUE(form.Timer1.Enabled()) << "the refresh goes on";
        EXPECT_FALSE(form.Timer2.Enabled()) << "no completion";
        EXPECT_FALSE(form.Image2.Visible());
        EXPECT_EQ(form.TrayIcon1.BalloonsShown(), 0);
        EXPECT_EQ(form.btnPause.Caption(), u"Pokračuj");
        EXPECT_FALSE(form.fspTaskbarMgr.Button(2)->nonInteractive) << "the taskbar can go on too";

        form.btnPause.Click();
        EXPECT_TRUE(form.Thread.Active()) << "a new run resumes the partial file";
        EXPECT_FALSE(session.Paused.load());
        EXPECT_FALSE(session.StopRequested.load());
        form.Timer1Timer();
        EXPECT_EQ(form.LabelStatus.Caption().rfind(u"Odhad stažení ", 0), 0u);
        EXPECT_EQ(form.fspTaskbarMgr.State(), TaskbarState::kNormal);
        form.Thread.SetActive(false);
        form.Thread.WaitFor();
    }
    EXPECT_NE(form.LabelStatus.Caption().find(u"Odhad"), std::u16string::npos);
}

// A stopped run can be held where no stop reaches at once: in a host name's
// lookup, or in the worker's question to the user. "Pokračuj" must not wait
// for it; the new run starts at the first tick after it has ended.
TEST_F(MainWindow, ContinuingNeverWaitsForAHeldRun) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> runs{0};
    form.Thread.onRun = [&](WorkerThread& worker) {
        if (++runs == 1) {
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return release; });  // deaf to the stop
        }
        while (!worker.StopRequested()) {  // later runs transfer until stopped
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    const auto started = [&](int count) {
        for (int i = 0; i < 5000 && runs.load() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return runs.load() >= count;
    };
    form.Thread.SetActive(true);
    ASSERT_TRUE(started(1));
    form.btnPause.Click();
    form.btnPause.Click();
    EXPECT_EQ(form.btnPause.Caption(), u"Pauza") << "the caption tells the truth at once";
    EXPECT_TRUE(form.Thread.Running()) << "returned while the old run is still held";
    EXPECT_EQ(runs.load(), 1);
    form.Timer1Timer();
    EXPECT_EQ(form.LabelStatus.Caption().rfind(u"Odhad stažení ", 0), 0u)
        << "shown as running, not as an early end";
    EXPECT_EQ(runs.load(), 1) << "no second run while the first is held";
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(form.Thread.WaitForEnd(std::chrono::seconds(5)));
    form.Timer1Timer();
    EXPECT_TRUE(started(2)) << "the tick after its end starts the new run";
    form.Thread.SetActive(false);
    form.Thread.WaitFor();

    // Pausing again before the held run ended cancels the pending start.
    {
        std::lock_guard lock(mutex);
        release = false;
    }
    runs = 0;
    form.Thread.SetActive(true);
    ASSERT_TRUE(started(1));
    form.btnPause.Click();
    form.btnPause.Click();
    form.btnPause.Click();
    EXPECT_EQ(form.btnPause.Caption(), u"Pokračuj");
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(form.Thread.WaitForEnd(std::chrono::seconds(5)));
    form.Timer1Timer();
    EXPECT_FALSE(form.Thread.Running()) << "paused: nothing starts";
}

// While the run waits before trying again, the status line says why the last
// try failed and counts down, and the taskbar shows the paused state; a pause
// shows the pause as ever.
TEST_F(MainWindow, AWaitBeforeTheNextTryShowsTheCountdown) {
    form.Thread.SetActive(true);
    session.ProgressMax = 10 * kMiB;
    session.TransferredTotal = 3 * kMiB;
    session.RetryReason.Set(u"spojení odmítnuto");
    session.RetryTry = 4;
    for (const int left : {8, 7}) {
        session.RetrySecondsLeft = left;
        form.Timer1Timer();
        EXPECT_EQ(form.LabelStatus.Caption(), u"Spojení odmítnuto, další pokus za " +
                                                  std::u16string(1, u'0' + left) +
                                                  u" s (4. pokus), staženo " + Size(3 * kMiB) +
                                                  u" z " + Size(10 * kMiB) + u" ");
        EXPECT_EQ(form.fspTaskbarMgr.State(), TaskbarState::kPaused);
        EXPECT_FALSE(form.fspTaskbarMgr.Button(1)->nonInteractive) << "pause stays at hand";
    }
    form.btnPause.Click();
    form.Timer1Timer();
    EXPECT_EQ(form.LabelStatus.Caption().rfind(u"PAUZA: ", 0), 0u);
    form.Thread.WaitFor();
    session.RetryTry = 0;
    form.btnPause.Click();
    form.Timer1Timer();
    EXPECT_EQ(form.fspTaskbarMgr.State(), TaskbarState::kNormal);
    EXPECT_EQ(form.LabelStatus.Caption().rfind(u"Odhad stažení ", 0), 0u);
}

TEST_F(MainWindow, ThumbnailButtonsPauseAndContinueOnlyWhenTheyCanBeClicked) {
    form.Thread.SetActive(true);
    form.Timer1Timer();
    form.fspTaskbarMgr.ButtonClick(2);  // "Pokračuj" while running: not clickable
    EXPECT_FALSE(session.Paused.load());
    form.fspTaskbarMgr.ButtonClick(1);
    EXPECT_TRUE(session.Paused.load());
    EXPECT_TRUE(session.StopRequested.load());
    EXPECT_EQ(form.btnPause.Caption(), u"Pokračuj");
    form.Thread.WaitFor();

    form.Timer1Timer();
    form.fspTaskbarMgr.ButtonClick(1);  // "Pauza" while paused: not clickable
    EXPECT_TRUE(session.Paused.load());
    form.fspTaskbarMgr.ButtonClick(2);
    EXPECT_FALSE(session.Paused.load());
    EXPECT_TRUE(form.Thread.Active()) << "a new run";
    EXPECT_EQ(form.btnPause.Caption(), u"Pauza");
    form.fspTaskbarMgrThumbButtonClick(3);  // no such button: nothing
    EXPECT_FALSE(session.Paused.load());
}

TEST_F(MainWindow, HidingIntoTheTrayShowsTheBalloon) {
    form.OnShow = nullptr;  // the start-up sequence is not what this is about
    form.Show();
    form.SpeedButton1.Click();
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(form.TrayIcon1.BalloonsShown(), 1);
    EXPECT_EQ(form.TrayIcon1.BalloonTitle(), u"Vrbolan akcelerátor");
    EXPECT_EQ(form.TrayIcon1.BalloonText(),
              u"Akcelerátor byl minimalizován do ikony v oznamovací oblasti, pro jeho zobrazení "
              u"na něj 2x klikněte.");
    EXPECT_EQ(form.TrayIcon1.BalloonFlags(), TrayIcon::BalloonIcon::kInformation);
    EXPECT_TRUE(form.TrayIcon1.Visible()) << "the icon stays";
}

// Every way to close runs the close query, which stops the worker, and
// then ends the program.
TEST_F(MainWindow, EveryCloseStopsTheWorkerAndEndsTheProgram) {
    using Way = std::function<void(TFrmMain&, TestApplication&)>;
    const std::pair<const char*, Way> ways[] = {
        {"close box", [](TFrmMain& f, TestApplication&) { f.Close(); }},
        {"Zrušit", [](TFrmMain& f, TestApplication&) { f.btnStorno.Click(); }},
        {"auto-close timer",
         [](TFrmMain& f, TestApplication& a) {
             f.Timer2.SetEnabled(true);
             a.timers.Advance(9999);
             EXPECT_FALSE(a.Terminated());
             a.timers.Advance(1);
         }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        TestApplication a;
        DownloadSession s;
        TFrmMain f(a, s, ports.ports);
        f.SetMainForm(true);
        f.Thread.onRun = form.Thread.onRun;
        f.Thread.SetActive(true);
        close(f, a);
        EXPECT_TRUE(s.StopRequested.load());
        EXPECT_FALSE(f.Thread.Active());
        EXPECT_TRUE(a.Terminated());
        EXPECT_TRUE(f.Thread.WaitForEnd(std::chrono::seconds(5)));
    }
}

}  // namespace
}  // namespace vrbolan
