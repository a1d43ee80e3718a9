#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/http/http_client.h"
#include "platform/os/locale.h"
#include "platform/toolkit/form.h"
#include "platform/toolkit/progress_controls.h"
#include "platform/toolkit/text_controls.h"
#include "platform/toolkit/timer.h"
#include "session/download_session.h"
#include "transfer/resumable_transfer.h"
#include "transfer/worker_thread.h"

namespace vrbolan {

// The main window: the software's name, the status line, pause, cancel,
// the priority list and the toolbar box, with the worker and the timers.
// Its look (artwork, all controls of the final layout) comes with the main
// window's own work; this is the window the program's spine needs.
class TFrmMain : public Form {
  public:
    TFrmMain(Application& application, DownloadSession& session);
    ~TFrmMain() override;

    // Every control, for the peers that show them.
    std::vector<Control*> Controls();

    // Handlers.
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void btnPauseClick();
    void btnStornoClick();
    void ComboPriorChange();
    void Timer1Timer();
    void Timer2Timer();

    static std::u16string gethttpdata(const std::u16string& url);

    DownloadSession& session;
    Label nazevsw;
    Label LabelStatus;
    Button btnPause;
    Button btnStorno;
    CheckBox CheckLista;
    ComboBox ComboPrior;
    ProgressBar64 ProgressBar;
    HttpClient IdHTTPx;
    WorkerThread Thread;
    Timer Timer1;
    Timer Timer2;

  private:
    NumberSeparators separators_;  // the user's, read once, not at every tick
    ResumableTransfer transfer_;
};

}  // namespace vrbolan
