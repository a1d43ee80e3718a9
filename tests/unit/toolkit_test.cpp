// The toolkit's rules that the windows' handlers rely on, without windows.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/errors.h"
#include "platform/toolkit/picture_controls.h"
#include "platform/toolkit/progress_controls.h"
#include "platform/toolkit/taskbar_manager.h"
#include "platform/toolkit/text_controls.h"
#include "platform/toolkit/timer.h"
#include "platform/toolkit/tray_icon.h"

namespace vrbolan {
namespace {

// Counts how often a peer was told to show a change.
struct CountingPeer : ControlPeer {
    // Only the number of calls counts here, so the control passed in is left unnamed.
    void Refresh(const Control&) override { ++refreshes; }
    int refreshes = 0;
};

TEST(CheckBox, RaisesClickExactlyWhenTheStateChanges) {
    CheckBox box(nullptr);
    int clicks = 0;
    box.OnClick = [&] { ++clicks; };
    // Each pair holds the state to set and the running total of clicks after it, not the clicks of
    // that step alone. A new box starts unchecked, so the first false changes nothing and the
    // total stays 0.
    const std::pair<bool, int> steps[] = {{false, 0}, {true, 1}, {true, 1}, {false, 2}, {false, 2}};
    for (const auto& [checked, expected] : steps) {
        box.SetChecked(checked);
        EXPECT_EQ(clicks, expected);
        EXPECT_EQ(box.Checked(), checked);
    }
}

// Two boxes kept equal by their handlers, as the two windows' toolbar boxes
// are: each change reaches the other once and the echo stops.
TEST(CheckBox, MirroredBoxesDoNotLoop) {
    CheckBox a(nullptr), b(nullptr);
    int clicksA = 0, clicksB = 0;
    // The handler reads the state back from the box, so SetChecked must store the new value before
    // it raises OnClick. Setting a to true raises a's click, which sets b, whose click sets a to
    // true again; a already holds that value, so the chain ends with one click each.
    a.OnClick = [&] {
        ++clicksA;
        b.SetChecked(a.Checked());
    };
    b.OnClick = [&] {
        ++clicksB;
        a.SetChecked(b.Checked());
    };
    a.SetChecked(true);
    EXPECT_TRUE(b.Checked());
    EXPECT_EQ(clicksA, 1);
    EXPECT_EQ(clicksB, 1);
}

TEST(RadioButton, ClickOnlyWhenSelectedAndTheOtherClearedSilently) {
    // The buttons share this list through a pointer. It is declared before them and therefore
    // destroyed after them.
    std::vector<RadioButton*> group;
    RadioButton run(nullptr), save(nullptr);
    run.JoinGroup(&group);
    save.JoinGroup(&group);
    int runClicks = 0, saveClicks = 0;
    run.OnClick = [&] { ++runClicks; };
    save.OnClick = [&] { ++saveClicks; };

    run.SetChecked(true);
    // Selecting save clears run through the shared group. run's handler stays quiet, so runClicks
    // is still 1 from its own selection.
    save.SetChecked(true);
    EXPECT_FALSE(run.Checked());
    EXPECT_TRUE(save.Checked());
    save.SetChecked(true);   // already selected: nothing
    save.SetChecked(false);  // cleared: no click
    EXPECT_EQ(runClicks, 1);
    EXPECT_EQ(saveClicks, 1);
}

// The empty fixture exists only so that the same test body runs once for each listed type. A type
// added to the list needs a constructor that takes nullptr, plus OnClick, Click, SetEnabled and
// SetVisible.
template <class T>
class Clickable : public ::testing::Test {};
using ClickableKinds = ::testing::Types<Button, PictureButton, Picture>;
TYPED_TEST_SUITE(Clickable, ClickableKinds);

TYPED_TEST(Clickable, IgnoresClicksWhileDisabledOrHidden) {
    TypeParam control(nullptr);
    int clicks = 0;
    control.OnClick = [&] { ++clicks; };
    control.Click();
    control.SetEnabled(false);
    control.Click();
    // Enabled again before hiding, so that the last click is held back by visibility alone. Of the
    // three clicks only the first counts.
    control.SetEnabled(true);
    control.SetVisible(false);
    control.Click();
    EXPECT_EQ(clicks, 1);
}

TEST(ComboBox, ChangesFromCodeAreSilentUserPicksAreNot) {
    ComboBox combo(nullptr);
    int changes = 0;
    combo.OnChange = [&] { ++changes; };
    combo.SetItems({u"Priorita: Normální", u"Priorita: Vysoká", u"Priorita: Nízká"});
    combo.SetItemIndex(0);
    combo.SelectByUser(2);
    EXPECT_EQ(combo.ItemIndex(), 2);
    EXPECT_EQ(changes, 1);
    // Index 7 lies past the three items, so the selection becomes none, read back as -1, and no
    // exception is thrown.
    combo.SetItemIndex(7);
    EXPECT_EQ(combo.ItemIndex(), -1);
}

TEST(ProgressBar64, KeepsThePositionInsideItsRange) {
    ProgressBar64 bar(nullptr);
    struct Step {
        enum { kMax, kPosition } what;
        std::int64_t value;
        std::int64_t max, position;
    };
    // The rows run in order on one bar, so each starts from the state the row before left behind.
    // The first row relies on a new bar having a maximum of 100.
    const Step steps[] = {
        {Step::kPosition, 10, 100, 10},
        {Step::kMax, 5000000000, 5000000000, 10},  // beyond 32 bits
        {Step::kPosition, 4000000000, 5000000000, 4000000000},
        {Step::kPosition, 9000000000, 5000000000, 5000000000},  // held at the maximum
        {Step::kMax, 3000, 3000, 3000},                         // a lower maximum pulls it down
        {Step::kMax, -1, 3000, 3000},                           // below the minimum: ignored
        {Step::kPosition, -50, 3000, 0},
    };
    for (const auto& s : steps) {
        if (s.what == Step::kMax) {
            bar.SetMax(s.value);
        } else {
            bar.SetPosition(s.value);
        }
        EXPECT_EQ(bar.Max(), s.max) << s.value;
        EXPECT_EQ(bar.Position(), s.position) << s.value;
    }
}

TEST(Gauge, RefusesANegativeMaximum) {
    Gauge gauge(nullptr);
    gauge.SetMaxValue(123456);
    EXPECT_EQ(gauge.MaxValue(), 123456);
    // Zero is still an accepted maximum. It is also the value that must survive the refused -1
    // below.
    gauge.SetMaxValue(0);
    EXPECT_THROW(gauge.SetMaxValue(-1), RangeError);
    EXPECT_EQ(gauge.MaxValue(), 0);
}

TEST(Gauge, KeepsTheProgressWithinItsRange) {
    Gauge gauge(nullptr);
    // A new gauge ends at 100, so 150 is held at 100 and -5 is raised to 0.
    const std::pair<std::int32_t, std::int32_t> steps[] = {{50, 50}, {150, 100}, {-5, 0}};
    for (const auto& [set, shown] : steps) {
        gauge.SetProgress(set);
        EXPECT_EQ(gauge.Progress(), shown) << set;
    }
    // 80 fits the default maximum; lowering the maximum to 60 must then pull the progress down
    // with it.
    gauge.SetProgress(80);
    gauge.SetMaxValue(60);
    EXPECT_EQ(gauge.Progress(), 60);
}

TEST(TrayIcon, CutsItsTextsWhereTheShellWould) {
    TrayIcon icon(nullptr);
    const std::u16string longText(300, u'x');
    icon.SetHint(longText);
    icon.SetBalloonText(longText);
    icon.SetBalloonTitle(longText);
    // The shell's fixed buffers hold 128, 256 and 64 UTF-16 units, each including the terminating
    // zero, which leaves one unit less for text.
    EXPECT_EQ(icon.Hint().size(), 127u);
    EXPECT_EQ(icon.BalloonText().size(), 255u);
    EXPECT_EQ(icon.BalloonTitle().size(), 63u);

    // Never half of a character outside the basic plane.
    const std::u16string emoji = std::u16string(62, u'a') + u"\U0001F600";
    // The emoji takes two UTF-16 units, making 64 in all. A plain cut at 63 would keep its first
    // surrogate alone, so the whole pair has to go and 62 units remain.
    icon.SetBalloonTitle(emoji);
    EXPECT_EQ(icon.BalloonTitle(), std::u16string(62, u'a'));
    icon.SetBalloonTitle(u"Vrbolan akcelerátor");
    EXPECT_EQ(icon.BalloonTitle(), u"Vrbolan akcelerátor");
}

TEST(TrayIcon, ReportsTheUsersClicksAndCountsBalloons) {
    TrayIcon icon(nullptr);
    std::vector<std::string> events;
    icon.OnDblClick = [&] { events.push_back("double"); };
    icon.OnBalloonClick = [&] { events.push_back("balloon"); };
    icon.DblClick();
    icon.BalloonClick();
    // Showing a balloon raises no event; it only adds to the count.
    icon.ShowBalloonHint();
    icon.ShowBalloonHint();
    EXPECT_EQ(events, (std::vector<std::string>{"double", "balloon"}));
    EXPECT_EQ(icon.BalloonsShown(), 2);
}

TEST(TaskbarManager, HoldsAtMostSevenButtonsWithDistinctIds) {
    TaskbarManager taskbar(nullptr);
    for (int id = 1; id <= 7; ++id) {
        taskbar.AddButton({id, "pause", u"Pauza"});
    }
    EXPECT_THROW(taskbar.AddButton({8, "pause", u"Pauza"}), RangeError);
    // A second manager with plenty of room, so that the repeated id is the only reason left to
    // refuse the button.
    TaskbarManager other(nullptr);
    other.AddButton({1, "pause", u"Pauza"});
    EXPECT_THROW(other.AddButton({1, "play", u"Pokračuj"}), RangeError);
}

TEST(TaskbarManager, OnlyAShownInteractiveButtonCanBeClicked) {
    TaskbarManager taskbar(nullptr);
    std::vector<int> clicked;
    taskbar.OnThumbButtonClick = [&](int id) { clicked.push_back(id); };
    taskbar.AddButton({1, "pause", u"Pauza", false, false});
    taskbar.AddButton({2, "play", u"Pokračuj", true, false});
    taskbar.AddButton({3, "play", u"Pokračuj", false, true});
    // Button 1 has both flags false and is the only one to report. Id 4 was never added, and
    // clicking it is ignored without an error.
    for (int id : {1, 2, 3, 4}) {
        taskbar.ButtonClick(id);
    }
    EXPECT_EQ(clicked, (std::vector<int>{1}));
    // The flags swap roles: button 2 becomes clickable and button 1 stops being so. The next two
    // clicks therefore add only 2 to the list.
    taskbar.SetButtonFlags(2, false, false);
    taskbar.SetButtonFlags(1, false, true);
    taskbar.ButtonClick(1);
    taskbar.ButtonClick(2);
    EXPECT_EQ(clicked, (std::vector<int>{1, 2}));
}

TEST(Control, PeerMirrorsEveryChange) {
    CheckBox box(nullptr);
    CountingPeer peer;
    box.SetPeer(&peer);
    // Attaching may itself refresh the peer, so the later count is measured from here. The two
    // refreshes expected after it come from the first SetChecked and from SetVisible.
    const int afterAttach = peer.refreshes;
    box.SetChecked(true);
    box.SetChecked(true);  // no change, no refresh
    box.SetVisible(false);
    EXPECT_EQ(peer.refreshes, afterAttach + 2);
}

TEST(Control, ErrorsOfHandlersGoThroughTheBarrier) {
    std::vector<std::string> shown;
    // The barrier receives the handler as a callable and has to run it itself. Because it catches
    // the exception, Click returns normally and the second click works like the first.
    HandlerBarrier barrier = [&](const std::function<void()>& handler) {
        try {
            handler();
        } catch (const std::exception& e) {
            shown.push_back(e.what());
        }
    };
    Button button(barrier);
    button.OnClick = [] { throw std::runtime_error("boom"); };
    button.Click();
    button.Click();
    EXPECT_EQ(shown, (std::vector<std::string>{"boom", "boom"}));
}

TEST(Timer, TicksAtItsIntervalWhileEnabled) {
    // Time moves only through Advance, so the test never really waits. The clock is declared
    // before the timers that use it and so outlives them.
    VirtualTimers clock;
    Timer status(nullptr, clock, 150);
    Timer close(nullptr, clock, 10000);
    std::vector<std::pair<char, std::int64_t>> ticks;
    status.OnTimer = [&] { ticks.emplace_back('s', clock.Now()); };
    close.OnTimer = [&] {
        ticks.emplace_back('c', clock.Now());
        // Switching itself off inside its own handler makes the timer fire once, although the
        // 25000 advanced below would have room for a second tick at 21450.
        close.SetEnabled(false);
    };
    clock.Advance(1000);
    EXPECT_TRUE(ticks.empty()) << "off at start";
    status.SetEnabled(true);
    // Enabled at 1000 with an interval of 150, the timer ticks at 1150, 1300 and 1450.
    clock.Advance(450);
    EXPECT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks.back().second, 1450);
    status.SetEnabled(false);
    close.SetEnabled(true);
    clock.Advance(25000);
    ASSERT_EQ(ticks.size(), 4u);
    // Enabled at 1450, close is due 10000 later. The handler must see that due time from Now(),
    // not 26450, where the advance ends.
    EXPECT_EQ(ticks.back(), std::make_pair('c', std::int64_t{11450}));
}

}  // namespace
}  // namespace vrbolan
