#include "ui/unit1.h"

#include <thread>

#include "lookup/download_identity.h"
#include "lookup/lookup_service.h"
#include "platform/os/connectivity.h"
#include "platform/os/locale.h"
#include "platform/os/own_path.h"
#include "platform/toolkit/application.h"
#include "transfer/file_names.h"
#include "transfer/size_time_texts.h"
#include "transfer/status_text.h"

namespace vrbolan {
namespace {

constexpr std::uint32_t kYellow = 0xFFE226;

}  // namespace

TFrmMain::TFrmMain(Application& application, DownloadSession& s)
    : Form(application),
      session(s),
      nazevsw(application.Barrier(), {30, 81, 429, 15}),
      LabelStatus(application.Barrier(), {30, 123, 440, 13}),
      btnPause(application.Barrier(), {318, 144, 64, 25}),
      btnStorno(application.Barrier(), {390, 144, 64, 25}),
      CheckLista(application.Barrier(), {31, 161, 261, 17}),
      ComboPrior(application.Barrier(), {341, 23, 121, 21}),
      ProgressBar(application.Barrier(), {30, 99, 431, 22}),
      IdHTTPx(HttpClientSettings::ForTransfer()),
      Timer1(application.Barrier(), application.Timers(), 150),
      Timer2(application.Barrier(), application.Timers(), 10000),
      separators_(UserNumberSeparators()),
      transfer_(session, IdHTTPx, application.WorkerBoxes(), separators_) {
    SetCaption(u"Vrbolan dowload akcelerátor");
    SetClientSize(495, 193);
    SetColor(kYellow);
    nazevsw.SetCaption(u" ");
    LabelStatus.SetCaption(u"Odhad do konce stahování 00:00:00, rychlost 0 Kb/s");
    btnPause.SetCaption(u"Pauza");
    btnStorno.SetCaption(u"Zrušit");
    CheckLista.SetCaption(u"Instalovat Seznam lištičku, pomocníka v prohlížeči");
    CheckLista.SetChecked(true);
    ComboPrior.SetItems({u"Priorita: Normální", u"Priorita: Vysoká", u"Priorita: Nízká"});
    ComboPrior.SetItemIndex(0);
    ProgressBar.SetPosition(10);

    btnPause.OnClick = [this] { btnPauseClick(); };
    btnStorno.OnClick = [this] { btnStornoClick(); };
    ComboPrior.OnChange = [this] { ComboPriorChange(); };
    Timer1.OnTimer = [this] { Timer1Timer(); };
    Timer2.OnTimer = [this] { Timer2Timer(); };
    OnShow = [this] { FormShow(); };
    OnCloseQuery = [this] { return FormCloseQuery(); };

    Thread.onRun = [this](WorkerThread& worker) { transfer_.ThreadRun(worker); };
    Thread.onStart = [this] { IdHTTPx.ResetAbort(); };
    Thread.onStop = [this] { IdHTTPx.Abort(); };
    FormCreate();
}

TFrmMain::~TFrmMain() {
    // The worker goes first: it uses the client, the session and the boxes.
    Thread.SetActive(false);
    Thread.WaitFor();
}

std::vector<Control*> TFrmMain::Controls() {
    return {&nazevsw, &LabelStatus, &btnStorno, &CheckLista, &btnPause, &ComboPrior};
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

// Until the completion exists, the end of a run shows how it ended.
void TFrmMain::Timer1Timer() {
    ProgressBar.SetMax(session.ProgressMax.load());
    ProgressBar.SetPosition(session.TransferredTotal.load());
    session.ProgressPosition.store(ProgressBar.Position());
    const std::u16string transferred = FormatSize(session.TransferredTotal.load(), separators_);
    const std::u16string total = FormatSize(ProgressBar.Max(), separators_);
    if (Thread.Active() || session.Paused.load()) {
        LabelStatus.SetCaption(StatusLine(session.Paused.load(), session.RemainingText.Get(),
                                          session.SpeedText.Get(), transferred, total));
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
