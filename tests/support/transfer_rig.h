#pragma once

#include <string>

#include "platform/http/http_client.h"
#include "session/download_session.h"
#include "support/recording_waiter.h"
#include "support/scripted_boxes.h"
#include "transfer/run/resumable_transfer.h"
#include "transfer/run/worker_thread.h"

namespace vrbolan::testing {

// The transfer engine as one run of the program sets it up over a download
// folder: session, transfer client, worker, boxes from a script, and waits
// between tries that cost no time unless another waiter is given.
struct TransferRig {
    explicit TransferRig(const std::u16string& downloadDir, bool retries = true,
                         RetryWaiter* realWaiter = nullptr,
                         HttpClientSettings settings = HttpClientSettings::ForTransfer())
        : client(std::move(settings)),
          transfer(session, client, boxes, NumberSeparators{u",", u"."},
                   RetrySettings{retries, realWaiter ? realWaiter : &waiter}) {
        session.DownloadDirSetting.Set(downloadDir);
        transfer.AttachTo(worker);
    }

    // One run from activation to its end.
    void Run(const std::u16string& url) {
        session.DownloadURL.Set(url);
        worker.SetActive(true);
        worker.WaitFor();
    }

    DownloadSession session;
    HttpClient client;
    ScriptedBoxes boxes;
    RecordingWaiter waiter;
    ResumableTransfer transfer;
    WorkerThread worker;
};

}  // namespace vrbolan::testing
