// The toolkit's rules that the windows' handlers rely on, without windows.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/errors.h"
#include "platform/toolkit/progress_controls.h"
#include "platform/toolkit/text_controls.h"
#include "platform/toolkit/timer.h"

namespace vrbolan {
namespace {

// Counts how often a peer was told to show a change.
struct CountingPeer : ControlPeer {
    void Refresh(const Control&) override { ++refreshes; }
    int refreshes = 0;
};

TEST(CheckBox, RaisesClickExactlyWhenTheStateChanges) {
    CheckBox box(nullptr);
    int clicks = 0;
    box.OnClick = [&] { ++clicks; };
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
    std::vector<RadioButton*> group;
    RadioButton run(nullptr), save(nullptr);
    run.JoinGroup(&group);
    save.JoinGroup(&group);
    int runClicks = 0, saveClicks = 0;
    run.OnClick = [&] { ++runClicks; };
    save.OnClick = [&] { ++saveClicks; };

    run.SetChecked(true);
    save.SetChecked(true);
    EXPECT_FALSE(run.Checked());
    EXPECT_TRUE(save.Checked());
    save.SetChecked(true);   // already selected: nothing
    save.SetChecked(false);  // cleared: no click
    EXPECT_EQ(runClicks, 1);
    EXPECT_EQ(saveClicks, 1);
}

TEST(Button, IgnoresClicksWhileDisabledOrHidden) {
    Button button(nullptr);
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    button.Click();
    button.SetEnabled(false);
    button.Click();
    button.SetEnabled(true);
    button.SetVisible(false);
    button.Click();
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
    gauge.SetMaxValue(0);
    EXPECT_THROW(gauge.SetMaxValue(-1), RangeError);
    EXPECT_EQ(gauge.MaxValue(), 0);
}

TEST(Control, PeerMirrorsEveryChange) {
    CheckBox box(nullptr);
    CountingPeer peer;
    box.SetPeer(&peer);
    const int afterAttach = peer.refreshes;
    box.SetChecked(true);
    box.SetChecked(true);  // no change, no refresh
    box.SetVisible(false);
    EXPECT_EQ(peer.refreshes, afterAttach + 2);
}

TEST(Control, ErrorsOfHandlersGoThroughTheBarrier) {
    std::vector<std::string> shown;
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
    VirtualTimers clock;
    Timer status(nullptr, clock, 150);
    Timer close(nullptr, clock, 10000);
    std::vector<std::pair<char, std::int64_t>> ticks;
    status.OnTimer = [&] { ticks.emplace_back('s', clock.Now()); };
    close.OnTimer = [&] {
        ticks.emplace_back('c', clock.Now());
        close.SetEnabled(false);
    };
    clock.Advance(1000);
    EXPECT_TRUE(ticks.empty()) << "off at start";
    status.SetEnabled(true);
    clock.Advance(450);
    EXPECT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks.back().second, 1450);
    status.SetEnabled(false);
    close.SetEnabled(true);
    clock.Advance(25000);
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_EQ(ticks.back(), std::make_pair('c', std::int64_t{11450}));
}

}  // namespace
}  // namespace vrbolan
