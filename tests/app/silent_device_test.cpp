// A device that stops answering while the window's thread waits for it: the
// window keeps running, its close box ends the wait at once, and left alone
// the read ends at the time-out as it always did.
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "protocol/commands.h"
#include "shell/vt_cmd.h"
#include "tests/support/window_fixture.h"
#include "usblink/TVt40Port.h"

namespace vt::test {
namespace {

using namespace std::chrono_literals;

// Runs `seen` for every event of one kind that reaches an object.
class EventWatch : public QObject {
public:
    EventWatch(QObject *target, QEvent::Type type, std::function<void()> seen)
        : target_(target), type_(type), seen_(std::move(seen)) {
        target_->installEventFilter(this);
    }
    ~EventWatch() override { target_->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == type_) seen_();
        return false;
    }

private:
    QObject *target_;
    QEvent::Type type_;
    std::function<void()> seen_;
};

bool readWaiting() { return vdosim_reads_in_progress() > 0; }

std::vector<int> loggedKinds() {
    std::vector<int> kinds;
    for (const vdosim_transfer &t : Transfers()) kinds.push_back(t.kind);
    return kinds;
}

class SilentDevice : public WindowTest {};

TEST_F(SilentDevice, DuringASilentReadTimersFireAndTheWindowRepaints) {
    Connect();
    ASSERT_EQ(form->Port->LinkState, LinkOpen);
    form->show();
    int ticks = 0, paints = 0;
    EventWatch paintWatch(form.get(), QEvent::Paint, [&] { paints += readWaiting(); });
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ticks += readWaiting();
        form->update();
    });
    timer.start();  // before the exchange
    vdosim_set_timeout_cap_ms(500);
    vdosim_inject_fault(VDOSIM_FAULT_STOPS_ANSWERING);
    form->ReadSettingsFromDevice();
    timer.stop();
    EXPECT_GE(ticks, 3) << "timer ticks while the read waited";
    EXPECT_GE(paints, 1) << "repaints while the read waited";
}

TEST_F(SilentDevice, ASilentReadLeftAloneEndsAtTheTimeOutWithTheMessageAndTheLinkEndsAsBefore) {
    vdosim_set_timeout_cap_ms(300);
    vdosim_inject_fault(VDOSIM_FAULT_STOPS_ANSWERING);
    Connect();  // the device stops answering in the middle of the connect sequence
    const auto shown = Dialogs().shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Niepoprawna odpowiedź");
    EXPECT_EQ(shown[0].text,
              "Wykryto niepoprawną odpowiedź dozymetru na komendę protokołu komunikacji. Proszę odłączyć kabel USB od "
              "dozymetru odczekać chwilę po czym podłączyć ponownie kabel do portu USB urządzenia.");
    EXPECT_EQ(CommandsSent(), std::vector<uint32_t>{ReadSettings});
    EXPECT_EQ(loggedKinds(), (std::vector<int>{VDOSIM_WRITE, VDOSIM_READ, VDOSIM_FLUSH}));
    EXPECT_EQ(Transfers()[1].transferred, 0u);
    EXPECT_EQ(form->Port->LinkState, LinkNone);
    EXPECT_EQ(form->windowTitle().toStdString(), "VtConf : Szukam urządzenia...");

    // The next probe, the device answering again, connects it as before.
    vdosim_clear_faults();
    Connect();
    EXPECT_EQ(form->Port->LinkState, LinkOpen);
    EXPECT_EQ(form->windowTitle().toStdString(), "VtConf : Dozymetr VT-40 012345");
}

TEST_F(SilentDevice, TimerTicksDuringASilentReadSendNothing) {
    Connect();
    ASSERT_EQ(form->Port->LinkState, LinkOpen);
    int polls = 0, probes = 0;
    QObject::connect(form->MeterResultsTimer1, &QTimer::timeout, [&] { polls += readWaiting(); });
    QObject::connect(form->UsbInitTimer1, &QTimer::timeout, [&] { probes += readWaiting(); });
    form->MeterResultsTimer1->setInterval(0);
    form->UsbInitTimer1->setInterval(0);
    form->MeterResultsTimer1->start();
    form->UsbInitTimer1->start();
    vdosim_set_timeout_cap_ms(300);
    vdosim_inject_fault(VDOSIM_FAULT_STOPS_ANSWERING);
    vdosim_log_clear();
    form->ReadSettingsFromDevice();
    form->MeterResultsTimer1->stop();
    form->UsbInitTimer1->stop();
    EXPECT_GT(polls, 0);
    EXPECT_GT(probes, 0);
    EXPECT_EQ(CommandsSent(), std::vector<uint32_t>{ReadSettings});
    const std::vector<int> kinds = loggedKinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), VDOSIM_READ), 1);
}

TEST_F(SilentDevice, ClicksOnTheControlsDuringALongWaitAreDroppedNotQueued) {
    Connect();
    ASSERT_EQ(form->Port->LinkState, LinkOpen);
    form->show();
    ASSERT_TRUE(form->Button2->isEnabled());
    int clicks = 0;
    QObject::connect(form->Button2, &QPushButton::clicked, [&] { ++clicks; });
    auto click = [this] {
        const QPointF at(form->Button2->width() / 2.0, form->Button2->height() / 2.0);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(form->Button2, new QMouseEvent(type, at, form->Button2->mapToGlobal(at),
                                                                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    };
    // Timed from the moment the read waits, so that a slow start cannot bring
    // the click into the first 250 ms, when input is only held back.
    QElapsedTimer sinceWait;
    bool clicked = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!sinceWait.isValid() && readWaiting()) sinceWait.start();
        if (!clicked && sinceWait.isValid() && sinceWait.elapsed() >= 400) {
            click();  // well into the wait: the window is busy
            clicked = true;
        }
    });
    watch.start();
    vdosim_set_timeout_cap_ms(1500);
    vdosim_inject_fault(VDOSIM_FAULT_STOPS_ANSWERING);
    vdosim_log_clear();
    form->ReadSettingsFromDevice();
    watch.stop();
    QCoreApplication::processEvents();
    ASSERT_TRUE(clicked) << "the read ended before the click";
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(CommandsSent(), std::vector<uint32_t>{ReadSettings});

    // Outside a wait the same click works (the check above can fail).
    vdosim_clear_faults();
    Connect();
    ASSERT_TRUE(form->Button2->isEnabled());
    click();
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1);
}

TEST_F(SilentDevice, TheCloseBoxDuringASilentReadAbortsItSendsNothingMoreAndSavesTheSettings) {
    form->show();
    form->RestorePending = true;  // live mode left behind: a normal close would write to the device
    vdosim_inject_fault(VDOSIM_FAULT_STOPS_ANSWERING);  // the pipe's own 30 s time-out
    QTimer::singleShot(50, form.get(), [this] {
        // What the close box sends: the window system's close request, which
        // on X11 counts as user input.
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(form->windowHandle());
    });
    const auto start = std::chrono::steady_clock::now();
    Connect();  // the connect sequence's first read waits for an answer
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the read ran to its time-out";
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(Dialogs().shown().empty()) << "no bad-response message";
    EXPECT_EQ(form->Port->LinkState, LinkNone);
    const std::vector<int> kinds = loggedKinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), VDOSIM_ABORT), kinds.end()) << "aborted through the pipe";
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), VDOSIM_FLUSH), 0);

    const std::filesystem::path file = std::filesystem::path(startDir) / "ustawienia.vtu";
    EXPECT_FALSE(std::filesystem::exists(file)) << "written before the programming, which never came";
    form.reset();  // the window's destruction
    EXPECT_EQ(CommandsSent(), std::vector<uint32_t>{ReadSettings}) << "nothing sent on the dead link";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 40u);
}

}  // namespace
}  // namespace vt::test
