// The Win32 peers of the toolkit, run under Wine: real windows mirror the
// controls' state, real input comes back as the controls' events, the
// stacking and the DPI scaling hold, and the end request ends dialogs.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shobjidl.h>

#include <memory>
#include <vector>

#include "platform/errors.h"
#include "platform/toolkit/form.h"
#include "platform/toolkit/picture_controls.h"
#include "platform/toolkit/progress_controls.h"
#include "platform/toolkit/taskbar_manager.h"
#include "platform/toolkit/text_controls.h"
#include "platform/toolkit/tray_icon.h"
#include "platform/win32/control_window.h"
#include "platform/win32/form_window.h"
#include "platform/win32/taskbar_button.h"
#include "platform/win32/tray_icon_peer.h"
#include "platform/win32/win32_application.h"

namespace vrbolan {
namespace {

// Handles what is already queued for this thread's windows and returns once the queue is empty,
// where a GetMessageW loop would block. Tests call it after an action whose effects may arrive as
// posted or paint messages.
void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

RECT ParentRect(HWND child) {
    RECT rect;
    GetWindowRect(child, &rect);
    // A RECT is laid out as two POINTs, so a count of 2 converts both corners from the screen to
    // the parent's client area, the coordinates in which the controls' bounds are given.
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// A form of 300 x 120 with a few controls, shown; the peers made as the
// program's entry makes them.
class Win32Form : public ::testing::Test {
  protected:
    // Captions, items and visibility are set before the peers exist, so each peer has to take over
    // its control's present state when it is made, not only follow later changes.
    Win32Form() {
        form.SetClientSize(300, 120);
        form.SetColor(0xFFE226);
        label.SetAutoSize(true);
        label.SetCaption(u"krátký");
        cover.SetVisible(false);
        combo.SetItems({u"Priorita: Normální", u"Priorita: Vysoká", u"Priorita: Nízká"});
        combo.SetItemIndex(0);
        button.SetCaption(u"Pauza");
        picker.SetHint(u"Minimalizovat do ikony");
        // This order, which is not the order of the members, fixes the indexes for Peer(): 0
        // background, 1 label, 2 bar, 3 picker, 4 cover, 5 button, 6 box, 7 combo. A control put
        // in the middle shifts the numbers in the tests.
        for (Control* control : std::vector<Control*>{&background, &label, &bar, &picker, &cover,
                                                      &button, &box, &combo}) {
            peers.push_back(MakeControlPeer(window, *control));
        }
        // Called once all peers are made, since it orders them among each other.
        StackControls(peers);
        form.Show();
        Pump();
    }

    HWND Peer(int index) const { return peers[static_cast<size_t>(index)]->Window(); }

    // The order of the members matters. The form and the controls are built from app, so it comes
    // first; the peers come last and are thus destroyed first, while the controls and the parent
    // window they refer to still exist.
    Win32Application app;
    Form form{app};
    Win32FormWindow window{form, nullptr};
    Picture background{app.Barrier(), {0, 0, 300, 120}};
    // The width of 0 is only a start: auto-sizing replaces it with the width of the caption.
    Label label{app.Barrier(), {10, 10, 0, 13}};
    ProgressBar64 bar{app.Barrier(), {10, 30, 280, 20}};
    PictureButton picker{app.Barrier(), {260, 60, 26, 25}};
    Picture cover{app.Barrier(), {0, 0, 300, 120}};
    Button button{app.Barrier(), {10, 60, 64, 25}};
    CheckBox box{app.Barrier(), {10, 90, 120, 17}};
    ComboBox combo{app.Barrier(), {150, 90, 120, 21}};
    std::vector<std::unique_ptr<Win32ChildPeer>> peers;
};

TEST_F(Win32Form, UserInputComesBackAsTheControlsOwnEvents) {
    int boxClicks = 0, comboChanges = 0, buttonClicks = 0, pickerClicks = 0;
    box.OnClick = [&] { ++boxClicks; };
    combo.OnChange = [&] { ++comboChanges; };
    button.OnClick = [&] { ++buttonClicks; };
    picker.OnClick = [&] { ++pickerClicks; };

    SendMessageW(Peer(6), BM_CLICK, 0, 0);  // the check box
    Pump();
    EXPECT_TRUE(box.Checked());
    EXPECT_EQ(boxClicks, 1);
    EXPECT_EQ(SendMessageW(Peer(6), BM_GETCHECK, 0, 0), BST_CHECKED);
    // OnClick runs for a change from code as well, so the count goes from 1 to 2. Had the window
    // reported the change back as a click, it would be 3.
    box.SetChecked(false);  // from code: the window follows, no echo
    EXPECT_EQ(SendMessageW(Peer(6), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(boxClicks, 2);

    // CB_SETCURSEL changes the selection without notifying the parent. The CBN_SELCHANGE that a
    // user's pick would cause is therefore sent by hand: control id in the low word, code in the
    // high word, the combo's window in lParam.
    SendMessageW(Peer(7), CB_SETCURSEL, 2, 0);  // the list, as a user picks
    SendMessageW(window.Window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Peer(7)), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Peer(7)));
    EXPECT_EQ(combo.ItemIndex(), 2);
    EXPECT_EQ(comboChanges, 1);

    SendMessageW(Peer(5), BM_CLICK, 0, 0);
    SendMessageW(Peer(3), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(buttonClicks, 1);
    EXPECT_EQ(pickerClicks, 1);

    wchar_t text[64] = {};
    // Within one process GetWindowTextW asks the window by WM_GETTEXT, so the peer can answer for
    // controls that draw themselves. Such texts are what other programs can read of them.
    GetWindowTextW(Peer(3), text, 64);
    EXPECT_STREQ(text, L"Minimalizovat do ikony") << "a picture button reads as its hint";
    bar.SetPosition(25);
    GetWindowTextW(Peer(2), text, 64);
    EXPECT_STREQ(text, L"25 %");
}

// A wait for the network keeps the window drawn, but a click that arrives
// meanwhile waits until the wait is over; the work runs on a thread of its
// own and its error reaches the caller.
TEST_F(Win32Form, WhileWaitingTheWindowRepaintsAndNothingElseRuns) {
    int buttonClicks = 0;
    button.OnClick = [&] { ++buttonClicks; };
    const DWORD gui = GetCurrentThreadId();
    // Starts as the GUI thread's id, so the check after the wait also fails if the work never ran.
    DWORD worker = gui;
    bool painted = false;
    // Control comes back only when the work has ended, so the lambda may use these locals by
    // reference and the checks below read them after the last write.
    app.WhilePainting([&] {
        worker = GetCurrentThreadId();
        // Posted, not sent: the click lies in the GUI thread's queue while that thread waits.
        // Sending it would block the worker until the GUI thread answered.
        PostMessageW(Peer(5), BM_CLICK, 0, 0);
        InvalidateRect(window.Window(), nullptr, FALSE);
        for (int i = 0; i < 500 && !painted; ++i) {
            // GetUpdateRect returns 0 once nothing is left to paint, that is after the GUI thread
            // has handled the area invalidated above. At 500 rounds of 10 ms, the worker gives up
            // after some five seconds.
            painted = GetUpdateRect(window.Window(), nullptr, FALSE) == 0;
            Sleep(10);
        }
    });
    EXPECT_NE(worker, gui);
    EXPECT_TRUE(painted) << "the window was repainted during the wait";
    EXPECT_EQ(buttonClicks, 0) << "the click waited";
    // The first ordinary message loop after the wait delivers the held click, so it was delayed
    // and not lost.
    Pump();
    EXPECT_EQ(buttonClicks, 1);
    // The error is thrown on the worker's thread and must arrive here with its type intact.
    EXPECT_THROW(app.WhilePainting([] { throw NetworkError("Spojení bylo přerušeno."); }),
                 NetworkError);
}

TEST_F(Win32Form, AShownPictureCoversTheDrawnControlsButNotTheWindowedOnes) {
    const auto at = [&](int x, int y) {
        // Returns the topmost child at a point of the client area. Hidden windows have to be
        // skipped, because the cover spans the whole form even before it is shown.
        return ChildWindowFromPointEx(window.Window(), POINT{x, y}, CWP_SKIPINVISIBLE);
    };
    EXPECT_EQ(at(15, 15), Peer(1)) << "the label";
    EXPECT_EQ(at(100, 40), Peer(2)) << "the bar";
    // From here on the cover wins over the label, the bar and the picture button, while the real
    // button and check box stay above it, although it spans them too.
    cover.SetVisible(true);
    EXPECT_EQ(at(15, 15), Peer(4));
    EXPECT_EQ(at(100, 40), Peer(4));
    EXPECT_EQ(at(270, 70), Peer(4)) << "the picture button";
    EXPECT_EQ(at(20, 70), Peer(5)) << "a push button stays above";
    EXPECT_EQ(at(20, 95), Peer(6)) << "a check box stays above";
}

TEST_F(Win32Form, AnAutoSizedLabelFollowsItsText) {
    const LONG shortWidth = ParentRect(Peer(1)).right - ParentRect(Peer(1)).left;
    label.SetCaption(u"Odhad stažení 00:00:05, rychlost 1,00 MB/s, staženo 5,00MB z 10,00MB ");
    const RECT wide = ParentRect(Peer(1));
    // Some seventy characters replace six, so a factor of four holds with any likely font and
    // still fails if the width did not follow.
    EXPECT_GT(wide.right - wide.left, 4 * shortWidth);
    EXPECT_EQ(wide.left, 10) << "it grows to the right";
}

TEST_F(Win32Form, EverythingScalesWhenTheWindowMovesToAMonitorWithAnotherDpi) {
    // The sizes below count on a start at 96 DPI. From there 144 is a factor of 1.5: the client
    // area of 300 x 120 becomes 450 x 180, and the bar's 10, 30, 280, 20 become 15, 45, 420, 30.
    ASSERT_EQ(window.Dpi(), 96u);
    RECT suggested;
    GetWindowRect(window.Window(), &suggested);
    // The suggested rectangle is the window's present one, unscaled, so the expected client size
    // can only come from the form's own scaling.
    SendMessageW(window.Window(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
    RECT client;
    GetClientRect(window.Window(), &client);
    EXPECT_EQ(client.right, 450);
    EXPECT_EQ(client.bottom, 180);
    const RECT barRect = ParentRect(Peer(2));
    EXPECT_EQ(barRect.left, 15);
    EXPECT_EQ(barRect.top, 45);
    EXPECT_EQ(barRect.right - barRect.left, 420);
    EXPECT_EQ(barRect.bottom - barRect.top, 30);
}

TEST(Win32Application, TheTaskbarButtonComesAndGoesWithTheMainForm) {
    Win32Application app;
    app.SetTitle(u"Vrbolan akcelerátor");
    Form main(app);
    main.SetMainForm(true);
    // The application's window is made the owner. Windows gives an owned window no taskbar button
    // by default, so the owner's button stands for the program, and the owner has to be shown and
    // hidden with the main form.
    Win32FormWindow window(main, app.Window());
    wchar_t title[64] = {};
    GetWindowTextW(app.Window(), title, 64);
    EXPECT_STREQ(title, L"Vrbolan akcelerátor");
    EXPECT_EQ(GetWindow(window.Window(), GW_OWNER), app.Window())
        << "the main form has no taskbar button of its own";
    EXPECT_FALSE(IsWindowVisible(app.Window()));
    main.Show();
    EXPECT_TRUE(IsWindowVisible(app.Window()));
    main.Hide();
    EXPECT_FALSE(IsWindowVisible(app.Window()));
}

// The end requested from a timer while a dialog waits for the user.
TEST(Win32Application, TheEndRequestEndsOpenDialogsAtOnce) {
    Win32Application app;
    Timer end(app.Barrier(), app.Timers(), 100);
    end.OnTimer = [&] {
        // Switched off first, so that a further tick cannot ask for the end again.
        end.SetEnabled(false);
        app.Terminate();
    };
    end.SetEnabled(true);
    const ULONGLONG before = GetTickCount64();
    // Blocks in the box's own message loop, where the timer still fires. Nobody presses anything;
    // the end request closes the box, and the caller gets kOk as from a user.
    EXPECT_EQ(app.ShowBox({u"Čeká na uživatele", u"Chyba", BoxIcon::kError, BoxButtons::kOk}),
              BoxAnswer::kOk);
    EXPECT_LT(GetTickCount64() - before, 5000u);
    EXPECT_TRUE(app.Terminated());

    // A fresh application, since the first one is already terminated and its dialogs would not
    // wait.
    Win32Application app2;
    Form dialog(app2);
    Win32FormWindow dialogWindow(dialog, nullptr);
    bool queried = false;
    // The assignment also yields the answer true, which permits closing, so a query that did run
    // would show only in the flag.
    dialog.OnCloseQuery = [&] { return queried = true; };
    Timer end2(app2.Barrier(), app2.Timers(), 100);
    end2.OnTimer = [&] { app2.Terminate(); };
    end2.SetEnabled(true);
    dialog.ShowModal();
    EXPECT_FALSE(dialog.Visible());
    EXPECT_FALSE(queried) << "a dialog ended by the end request runs no close query";
}

TEST(Win32TrayIcon, TheShellsCallbacksBecomeTheIconsEvents) {
    Win32Application app;
    TrayIcon icon(app.Barrier());
    icon.SetHint(u"Vrbolan akcelerátor");
    Win32TrayIcon peer(app, icon);
    std::vector<std::string> events;
    icon.OnDblClick = [&] { events.push_back("double"); };
    icon.OnBalloonClick = [&] { events.push_back("balloon"); };
    const auto send = [&](WORD event) {
        // Sent the way the shell reports to the icon's window, with the event in the low word of
        // lParam.
        SendMessageW(app.Window(), Win32TrayIcon::kCallbackMessage, 0, MAKELPARAM(event, 1));
    };
    send(WM_LBUTTONDBLCLK);
    send(NIN_BALLOONUSERCLICK);
    // A mouse move has no event on the icon, so the list below must stay at two entries.
    send(WM_MOUSEMOVE);
    EXPECT_EQ(events, (std::vector<std::string>{"double", "balloon"}));
}

TEST(Win32TaskbarButton, ThumbnailClicksReachTheManager) {
    Win32Application app;
    TaskbarManager manager(app.Barrier());
    // The two buttons differ in their last flag. Both get the same click below, and only button 1,
    // where it is false, reports it.
    manager.AddButton({1, "pause", u"Pauza", false, false});
    manager.AddButton({2, "play", u"Pokračuj", false, true});
    Win32TaskbarButton peer(app, manager);
    std::vector<int> clicked;
    manager.OnThumbButtonClick = [&](int id) { clicked.push_back(id); };
    for (WORD id : {1, 2}) {
        // The shell reports a thumbnail button as WM_COMMAND, with the button's id in the low word
        // and THBN_CLICKED in the high word.
        SendMessageW(app.Window(), WM_COMMAND, MAKEWPARAM(id, THBN_CLICKED), 0);
    }
    EXPECT_EQ(clicked, (std::vector<int>{1}));
}

}  // namespace
}  // namespace vrbolan
