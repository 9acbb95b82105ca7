// The formatting worker on the window's side: its creation and end, the
// "Formatuj" question, and the control changes of a job, carried out on the
// user-interface thread as queued calls in the order the worker asks for them.
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>

#include "platform/dialogs.h"
#include "platform/platform.h"
#include "protocol/command_exchange.h"
#include "results/FormatMemoryThread.h"
#include "results/MemoryInfo.h"
#include "shell/vt_cmd.h"
#include "widgets/JvWaitingGradient.h"

namespace vt {

namespace {

constexpr const char *kFormatTitle = "Formatowanie pamięci";
constexpr const char *kFormatQuestion =
    "OSTRZEŻENIE: Formatowanie wymaże WSZYSTKIE dane na tym dysku. Wybierz przycisk TAK, aby sformatować dysk lub "
    "przycisk NIE, aby zamknąć.";

// Runs `change` on the window's thread; the worker does not wait for it. A
// call still queued when the window goes is dropped with it.
template <typename F>
void onWindowThread(TVtConfMainForm *form, F change) {
    QMetaObject::invokeMethod(form, std::move(change), Qt::QueuedConnection);
}

void showBusyBar(TJvWaitingGradient *bar, bool on) {
    bar->setVisible(on);
    if (on) bar->setEnabled(true);  // link loss disables it
    bar->setActive(on);
}

void clearBusy(TVtConfMainForm *form) {
    if (form->Worker) form->Worker->Busy = false;
}

}  // namespace

void TVtConfMainForm::CreateWorker() {
    TVtConfMainForm *form = this;
    FormatMemoryThread::Events events;
    events.starting = [form] {
        onWindowThread(form, [form] {
            showBusyBar(form->JvWaitingGradient1, true);
            form->Button1->setEnabled(false);
            form->MeterResultsTimer1->stop();
            for (QPushButton *b : {form->Button4, form->Button5, form->Button2, form->Button3}) b->setEnabled(false);
        });
    };
    // The new information is stored here, on the window's thread, the only one
    // that reads it.
    events.finished = [form](const MemoryInfo &info) {
        onWindowThread(form, [form, info] {
            showBusyBar(form->JvWaitingGradient1, false);
            form->Button1->setEnabled(false);
            clearBusy(form);
            StoredMemoryInfo = info;
            form->ShowMemoryInfo(true, true);
        });
    };
    // The texts stay as they were; "Formatuj" stays disabled until the
    // information is shown again.
    events.failed = [form] {
        onWindowThread(form, [form] {
            showBusyBar(form->JvWaitingGradient1, false);
            clearBusy(form);
        });
    };
    Worker = new FormatMemoryThread([form] { return form->Port; }, std::move(events));
}

bool TVtConfMainForm::WorkerBusy() const { return Worker && Worker->Busy; }

void TVtConfMainForm::WaitForFormatJob() {
    if (!Worker || Worker->Idle()) return;
    // The job ends with its reply or the port's time-out. Meanwhile the window
    // stays on the screen, repaints and takes the job's queued changes; user
    // input waits and no timer may tick (a queued handler may have started
    // one), so nothing new is sent.
    Worker->WaitForJob([this] {
        platform::processPendingMessages();
        UsbInitTimer1->stop();
        MeterResultsTimer1->stop();
    });
}

void TVtConfMainForm::StopWorker() {
    if (!Worker) return;
    Worker->Terminate();
    // The worker never waits for this thread, so a job still under way (the
    // window closed without FormClose) simply ends by its reply or time-out.
    // No events run here: the window is gone from the screen.
    Worker->WaitFor(nullptr);
    delete Worker;
    Worker = nullptr;
}

void TVtConfMainForm::Button1Click() {
    if (!portLinkOpen(Port)) return;
    // "Nie" is the default: Enter alone does not erase the card.
    const auto answer = platform::dialogs().messageBox(this, kFormatTitle, kFormatQuestion, platform::MsgIcon::Question,
                                                       platform::MsgButtons::YesNoDefaultNo);
    if (answer != platform::MsgAnswer::No && !WorkerBusy() && Worker) Worker->Start();
}

}  // namespace vt
