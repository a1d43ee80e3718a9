#include "ui/unit1.h"

#include <thread>

#include "lookup/download_identity.h"
#include "lookup/lookup_service.h"
#include "platform/os/connectivity.h"
#include "platform/os/locale.h"
#include "platform/os/own_path.h"
#include "platform/toolkit/application.h"
#include "transfer/file_names.h"
#include "transfer/progress_metering.h"
#include "transfer/size_time_texts.h"
#include "transfer/status_text.h"

namespace vrbolan {
namespace {

constexpr std::uint32_t kYellow = 0xFFE226;
constexpr std::uint32_t kRed = 0xF13836;

}  // namespace

TFrmMain::TFrmMain(Application& application, DownloadSession& s)
    : Form(application),
      session(s),
      Image1(application.Barrier(), {0, 0, 495, 193}),
      LabelStatus(application.Barrier(), {30, 123, 0, 13}),
      nazevsw(application.Barrier(), {30, 81, 429, 15}),
      SLista(application.Barrier(), {31, 179, 257, 9}),
      ProgressBar(application.Barrier(), {30, 99, 431, 22}),
      SpeedButton1(application.Barrier(), {461, 144, 26, 25}),
      Image2(application.Barrier(), {0, 0, 495, 193}),
      btnStorno(application.Barrier(), {390, 144, 64, 25}),
      CheckLista(application.Barrier(), {31, 161, 261, 17}),
      btnPause(application.Barrier(), {318, 144, 64, 25}),
      ComboPrior(application.Barrier(), {341, 23, 121, 21}),
      IdHTTPx(HttpClientSettings::ForTransfer()),
      Timer1(application.Barrier(), application.Timers(), 150),
      Timer2(application.Barrier(), application.Timers(), 10000),
      fspTaskbarMgr(application.Barrier()),
      TrayIcon1(application.Barrier()),
      separators_(UserNumberSeparators()),
      transfer_(session, IdHTTPx, application.WorkerBoxes(), separators_) {
    SetCaption(u"Vrbolan dowload akcelerátor");
    SetClientSize(495, 193);
    SetColor(kYellow);

    Image1.SetImage("background");
    LabelStatus.SetAutoSize(true);
    LabelStatus.SetCaption(u"Odhad do konce stahování 00:00:00, rychlost 0 Kb/s");
    nazevsw.SetAlign(Label::Alignment::kCenter);
    nazevsw.SetFont({u"Arial", 9, true, kRed, true});
    nazevsw.SetHandCursor(true);
    nazevsw.SetCaption(u" ");
    SLista.SetVisible(false);
    ProgressBar.SetPosition(10);
    SpeedButton1.SetImage("chevron");
    SpeedButton1.SetHint(u"Minimalizovat do ikony");
    Image2.SetImage("completion");
    Image2.SetVisible(false);
    btnStorno.SetCaption(u"Zrušit");
    CheckLista.SetCaption(u"Instalovat Seznam lištičku, pomocníka v prohlížeči");
    CheckLista.SetChecked(true);
    btnPause.SetCaption(u"Pauza");
    ComboPrior.SetItems({u"Priorita: Normální", u"Priorita: Vysoká", u"Priorita: Nízká"});
    ComboPrior.SetItemIndex(0);

    fspTaskbarMgr.SetState(TaskbarState::kNormal);
    fspTaskbarMgr.SetProgress(0, 100);
    fspTaskbarMgr.AddButton({1, "pause", u"Pauza", false, true});
    fspTaskbarMgr.AddButton({2, "play", u"Pokračuj", true, false});
    TrayIcon1.SetHint(u"Vrbolan akcelerátor");
    TrayIcon1.SetBalloonTitle(u"Vrbolan akcelerátor");
    TrayIcon1.SetBalloonFlags(TrayIcon::BalloonIcon::kInformation);

    btnPause.OnClick = [this] { btnPauseClick(); };
    btnStorno.OnClick = [this] { btnStornoClick(); };
    ComboPrior.OnChange = [this] { ComboPriorChange(); };
    SpeedButton1.OnClick = [this] { SpeedButton1Click(); };
    TrayIcon1.OnDblClick = [this] { TrayIcon1DblClick(); };
    fspTaskbarMgr.OnThumbButtonClick = [this](int id) { fspTaskbarMgrThumbButtonClick(id); };
    Timer1.OnTimer = [this] { Timer1Timer(); };
    Timer2.OnTimer = [this] { Timer2Timer(); };
    OnShow = [this] { FormShow(); };
    OnCloseQuery = [this] { return FormCloseQuery(); };

    transfer_.AttachTo(Thread);
    FormCreate();
}

TFrmMain::~TFrmMain() {
    // The worker goes first: it uses the client, the session and the boxes.
    Thread.SetActive(false);
    Thread.WaitFor();
}

std::vector<Control*> TFrmMain::Controls() {
    return {&Image1, &LabelStatus, &nazevsw,    &SLista,   &ProgressBar, &SpeedButton1,
            &Image2, &btnStorno,   &CheckLista, &btnPause, &ComboPrior};
}

void TFrmMain::FormCreate() {
    session.StopRequested = false;
    session.Paused = false;
    session.AlreadyComplete = false;
}

std::u16string TFrmMain::gethttpdata(const std::u16string& url) {
    return vrbolan::gethttpdata(url);
}

// Until the action dialog exists, the sequence starts the transfer right
// after the lookups and switches the status refresh on itself.
void TFrmMain::FormShow() {
    SetDoubleBuffered(true);
    if (!IsOnline()) {
        App().ShowBox({u"Není aktivní připojení k internetu :-(", u"Chyba", BoxIcon::kError,
                       BoxButtons::kOk});
        Close();
    }
    session.DownloadId.Set(DownloadIdFromFileName(OwnExecutablePath()));
    const std::u16string id = session.DownloadId.Get();
    if (!id.empty()) {
        session.DownloadURL.Set(gethttpdata(AddressLookupUrl(id)));
    }
    session.SoftwareName.Set(gethttpdata(NameLookupUrl(id)));
    if (!session.DownloadURL.Get().empty()) {
        nazevsw.SetCaption(u" " + session.SoftwareName.Get());
    }
    session.DownloadURL.Set(TrimControlAndSpace(session.DownloadURL.Get()));
    if (session.DownloadURL.Get().empty()) {
        App().ShowBox(
            {u"Nepodařilo se získat adresu pro stažení :-( zřejmě se změnil název "
             u"souboru akcelerátoru. Soubor uložte např. na plochu a pak spusťte.",
             u"Chyba", BoxIcon::kError, BoxButtons::kOk});
        Close();
        return;
    }
    Thread.SetActive(true);
    if (!App().Terminated()) {
        Timer1.SetEnabled(true);
    }
}

bool TFrmMain::FormCloseQuery() {
    session.StopRequested = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Thread.SetActive(false);
    return true;
}

void TFrmMain::btnPauseClick() {
    if (!session.Paused.load()) {
        session.Paused = true;
        session.StopRequested = true;
        Thread.SetActive(false);
    } else {
        session.Paused = false;
        session.StopRequested = false;
        Thread.SetActive(true);
    }
    btnPause.SetCaption(session.Paused.load() ? u"Pokračuj" : u"Pauza");
}

void TFrmMain::btnStornoClick() {
    session.StopRequested = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Thread.SetActive(false);
    Close();
}

void TFrmMain::ComboPriorChange() {
    static constexpr ThreadPriority kByItem[] = {ThreadPriority::kNormal, ThreadPriority::kHighest,
                                                 ThreadPriority::kLowest};
    const int item = ComboPrior.ItemIndex();
    if (item >= 0 && item < 3) {
        Thread.SetPriority(kByItem[item]);
    }
}

void TFrmMain::SpeedButton1Click() {
    Hide();
    TrayIcon1.SetBalloonText(
        u"Akcelerátor byl minimalizován do ikony v oznamovací oblasti, pro jeho zobrazení na "
        u"něj 2x klikněte.");
    TrayIcon1.SetBalloonTitle(u"Vrbolan akcelerátor");
    TrayIcon1.SetBalloonFlags(TrayIcon::BalloonIcon::kInformation);
    TrayIcon1.ShowBalloonHint();
}

void TFrmMain::TrayIcon1DblClick() {
    Show();
}

// Both thumbnail buttons stand for the pause button, shown or not; which
// of them can be clicked is the status refresh's business.
void TFrmMain::fspTaskbarMgrThumbButtonClick(int id) {
    if (id == 1 || id == 2) {
        btnPauseClick();
    }
}

// The window's loop while the transfer runs: the bar, the taskbar button and
// the status line follow the session. Until the completion exists, the end
// of a run shows how it ended.
void TFrmMain::Timer1Timer() {
    const bool paused = session.Paused.load();
    ProgressBar.SetMax(session.ProgressMax.load());
    const bool waiting = session.RetryTry.load() > 0;  // before the next try
    fspTaskbarMgr.SetState(paused || waiting ? TaskbarState::kPaused : TaskbarState::kNormal);
    // From the position of the previous tick, as the taskbar always lags one.
    fspTaskbarMgr.SetProgress(static_cast<std::int32_t>(ProgressPositionKB(session)),
                              static_cast<std::int32_t>(ProgressMaxKB(session)));
    fspTaskbarMgr.SetButtonFlags(1, false, paused);
    fspTaskbarMgr.SetButtonFlags(2, false, !paused);
    ProgressBar.SetPosition(session.TransferredTotal.load());
    session.ProgressPosition.store(ProgressBar.Position());
    const std::u16string transferred = FormatSize(session.TransferredTotal.load(), separators_);
    const std::u16string total = FormatSize(ProgressBar.Max(), separators_);
    Repaint();
    if (Thread.Active() || paused) {
        LabelStatus.SetCaption(SessionStatusLine(session, paused, transferred, total));
        return;
    }
    Timer1.SetEnabled(false);
    switch (session.Outcome.load()) {
        case TransferOutcome::kComplete:
        case TransferOutcome::kKeptComplete:
            LabelStatus.SetCaption(u"Staženo " + total + u".");
            break;
        case TransferOutcome::kStopped:
            LabelStatus.SetCaption(u"Stahování bylo přerušeno; pokračuje při dalším spuštění.");
            break;
        case TransferOutcome::kFailed:
        case TransferOutcome::kNone:
            LabelStatus.SetCaption(u"Stahování skončilo předčasně (" + transferred + u" z " +
                                   total + u"): " + session.OutcomeReason.Get());
            break;
    }
}

void TFrmMain::Timer2Timer() {
    Close();
}

}  // namespace vrbolan
