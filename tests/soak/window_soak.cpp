// Soak run of the real main window (offscreen) on the virtual dosimeter in live
// mode, in step mode: one status poll is one simulated second, the hot-plug
// probe runs every third second. At every fault interval a link fault is
// injected, each kind in turn; message boxes are answered by the scripted
// dialog service and the "user" goes back to the live tab after every
// reconnect, and picks another live window now and then. At the end live mode
// is left, the window closed and the settings file checked.
//
//   vtconf_soak [--seconds N] [--fault-every S] [--service] [--max-rss-growth-kb K]
//
// Reports reconnects, faults injected and survived, commands sent, the longest
// handler run (the longest the event loop could stall) and the resident memory
// after warm-up and at the end. Exit code 0 when every fault was survived, the
// settings file is intact and (if asked) memory did not grow beyond the limit.
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "drivers/vdosim/vdosim_control.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "protocol/commands.h"
#include "protocol/settings_rules.h"
#include "shell/vt_cmd.h"
#include "usblink/TVt40Port.h"
#include "usblink/UsbDriverApi.h"
#include "tests/soak/resident_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    long seconds = 60;
    long faultEvery = 10;
    bool service = false;
    long maxRssGrowthKb = -1;  // no limit
};

Options parse(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> long {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return std::strtol(argv[++i], nullptr, 10);
        };
        if (a == "--seconds")
            o.seconds = next();
        else if (a == "--fault-every")
            o.faultEvery = next();
        else if (a == "--service")
            o.service = true;
        else if (a == "--max-rss-growth-kb")
            o.maxRssGrowthKb = next();
        else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--fault-every S] [--service] [--max-rss-growth-kb K]\n",
                         argv[0]);
            std::exit(2);
        }
    }
    if (o.seconds < 1 || o.faultEvery < 8) {
        std::fprintf(stderr, "--seconds must be positive and --fault-every at least 8\n");
        std::exit(2);
    }
    return o;
}

using vt::test::residentKb;

// The kinds of fault, injected in this order, round and round.
enum FaultKind { ShortHeaderWrite, ShortPayloadWrite, ShortHeaderRead, ShortPayloadRead, OversizedReply, Unplug };
constexpr int kFaultKinds = 6;
const char *const kFaultNames[kFaultKinds] = {"short header write", "short payload write", "short header read",
                                              "short payload read", "oversized reply",     "unplug and replug"};
constexpr int kVdosimFault[kFaultKinds] = {VDOSIM_FAULT_SHORT_HEADER_WRITE, VDOSIM_FAULT_SHORT_PAYLOAD_WRITE,
                                           VDOSIM_FAULT_SHORT_HEADER_READ,  VDOSIM_FAULT_SHORT_PAYLOAD_READ,
                                           VDOSIM_FAULT_OVERSIZED_REPLY,    0};
constexpr long kUnpluggedSeconds = 5;
constexpr int kHotPlugPeriod = 3;  // seconds, as UsbInitTimer1
constexpr int kTabClock = 1, kTabCalibration = 2;
constexpr long kWindowChangePeriod = 7;  // seconds between live-window choices

class Soak {
public:
    explicit Soak(const Options &o) : opt_(o) {}

    int run() {
        setUp();
        // Warm-up: connect and enter live mode, then a few quiet seconds.
        step();
        for (int i = 0; i < 5; ++i) tick();
        rssStart_ = residentKb();

        for (long t = 0; t < opt_.seconds; ++t) {
            if (t % opt_.faultEvery == 0) {
                finishFault();
                inject();
            }
            tick();
        }
        finishFault();
        rssEnd_ = residentKb();
        return tearDownAndReport();
    }

private:
    // ---- one simulated second ---------------------------------------------------
    void tick() {
        ++now_;
        if (unplugAt_ >= 0 && now_ - unplugAt_ == kUnpluggedSeconds) vdosim_set_plugged(1);
        if (form_->MeterResultsTimer1->isActive()) timed([&] { form_->MeterResultsTimer1Timer(); });
        timed([&] { form_->RtcTimer1Timer(); });
        if (now_ % kHotPlugPeriod == 0) timed([&] { form_->UsbInitTimer1Timer(); });
        // The user comes back to the live view whenever the window has the
        // device but is not showing it (after every reconnect), and looks at
        // another live window now and then.
        if (linkOpen() && !live())
            enterTab(kTabCalibration);
        else if (live() && now_ % kWindowChangePeriod == 0)
            chooseLiveWindow();
        // A fault that needs a write with payload fires at the next one: the
        // "Zegar" tab writes the settings record.
        if (faultOpen_ && !faultFired_ && now_ - faultAt_ >= 2 && linkOpen()) {
            enterTab(kTabClock);
            enterTab(kTabCalibration);
        }
        observe();
    }

    void step() {
        timed([&] { form_->UsbInitTimer1Timer(); });
        observe();
        if (linkOpen()) enterTab(kTabCalibration);
        observe();
    }

    void enterTab(int tab) {
        timed([&] {
            form_->SetActiveTab(tab);
            form_->PageControl1Change();
        });
        observe();
    }

    template <class F>
    void timed(F f) {
        const auto start = Clock::now();
        f();
        QCoreApplication::processEvents();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        longestMs_ = std::max(longestMs_, ms);
        countCommands();
        observe();
    }

    bool linkOpen() const { return form_->Port && form_->Port->LinkState == vt::LinkOpen; }
    bool live() const {
        return linkOpen() && form_->ActiveTab() == kTabCalibration && form_->MeterResultsTimer1->isActive() &&
               form_->LiveModeOn;
    }

    void chooseLiveWindow() {
        const int count = form_->ComboBox15->count();
        if (count <= 0) return;
        ++windowChanges_;
        timed([&] {
            form_->ComboBox15->setCurrentIndex(int(windowChanges_ % count));
            form_->ComboBox15Change();
        });
    }

    // Link transitions, polls that reached the device, commands on the wire.
    void observe() {
        const bool open = linkOpen();
        if (open && !wasOpen_) ++reconnects_;
        if (!open && wasOpen_ && faultOpen_) faultFired_ = true;
        wasOpen_ = open;
    }

    void countCommands() {
        const int n = vdosim_log_count();
        vdosim_transfer t;
        for (int i = 0; i < n; ++i)
            if (vdosim_log_entry(i, &t) && t.kind == VDOSIM_WRITE && t.requested == vt::kCommandHeaderSize) {
                ++commands_;
                // A status poll sent on the link that came back after the fault.
                if (t.data_len >= 4 && t.data[0] == vt::ReadStatus && faultOpen_ && faultFired_ && wasOpen_)
                    ++pollsAfterFault_;
            }
        vdosim_log_clear();
    }

    // ---- faults ---------------------------------------------------------------------
    void inject() {
        kind_ = injected_ % kFaultKinds;
        ++injected_;
        faultOpen_ = true;
        faultFired_ = false;
        pollsAfterFault_ = 0;
        faultAt_ = now_;
        dialogsBefore_ = dialogs_.shown().size();
        if (kind_ == Unplug) {
            vdosim_set_plugged(0);
            unplugAt_ = now_;
        } else {
            vdosim_inject_fault(kVdosimFault[kind_]);
        }
    }

    // A fault is survived when it took the link down, the window came back to
    // the live view on its own (with the user's "yes") and polls reach the
    // device again.
    void finishFault() {
        if (!faultOpen_) return;
        faultOpen_ = false;
        const bool messageShown = dialogs_.shown().size() > dialogsBefore_;
        const bool ok = faultFired_ && live() && vdosim_is_live() && pollsAfterFault_ > 0 &&
                        (kind_ == Unplug || messageShown);
        if (ok) {
            ++survived_;
        } else {
            std::fprintf(stderr,
                         "fault %ld (%s) at %lds not survived: fired %d, live %d/%d, polls after %ld, message %d\n",
                         injected_, kFaultNames[kind_], faultAt_, faultFired_, live(), vdosim_is_live(),
                         pollsAfterFault_, messageShown);
        }
        if (ok) ++survivedOf_[kind_];
        ++injectedOf_[kind_];
        if (kind_ == Unplug) unplugAt_ = -1;
        vdosim_set_plugged(1);
        vdosim_clear_faults();
    }

    // ---- set-up and the end ---------------------------------------------------------
    void setUp() {
        char dir[] = "/tmp/vtconf-soak-XXXXXX";
        if (!mkdtemp(dir)) std::exit(2);
        dir_ = dir;
        if (chdir(dir_.c_str()) != 0) std::exit(2);
        vt::StartDirectory = dir_;
        vt::ServiceMode = opt_.service ? 1 : 0;
        vdosim_reset();
        vdosim_set_step_mode(1);
        vt::setUsbDriverLibraryFile(VT_VDOSIM_PATH);
        dialogs_.defaultAnswer = vt::platform::MsgAnswer::Yes;
        vt::platform::setDialogService(&dialogs_);
        form_ = std::make_unique<vt::TVtConfMainForm>();
        // The soak is the clock: the window's own timers keep their state but
        // never fire.
        for (QTimer *t : {form_->UsbInitTimer1, form_->RtcTimer1, form_->MeterResultsTimer1}) t->blockSignals(true);
    }

    int tearDownAndReport() {
        // Back to the settings tab (ends live mode), then closed as the user would.
        enterTab(0);
        const bool liveEnded = !vdosim_is_live();
        uint8_t device[256];
        vdosim_get_settings(device);
        form_->close();
        form_.reset();

        // The settings file: 40 bytes, accepted by its own check, holding the
        // device's measurement settings.
        const std::string path = dir_ + "/" + vt::kSettingsFileName;
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto record = vt::settingsFromFile(file.data(), file.size());
        bool fileOk = record.has_value();
        for (std::size_t i = 0; fileOk && i < 25; ++i)
            if (i != 11 && file[i] != device[i]) fileOk = false;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);

        const long growth = rssEnd_ - rssStart_;
        const bool memoryOk = opt_.maxRssGrowthKb < 0 || growth <= opt_.maxRssGrowthKb;
        const bool allSurvived = survived_ == injected_;

        std::printf("soak: %ld s simulated (step mode), a fault every %ld s\n", opt_.seconds, opt_.faultEvery);
        for (int k = 0; k < kFaultKinds; ++k)
            std::printf("  %-20s %ld of %ld survived\n", kFaultNames[k], survivedOf_[k], injectedOf_[k]);
        std::printf("  faults survived      %ld of %ld\n", survived_, injected_);
        std::printf("  reconnects           %ld\n", reconnects_ - 1);  // the first connect is none
        std::printf("  commands sent        %ld\n", commands_);
        std::printf("  live window changes  %ld\n", windowChanges_);
        std::printf("  longest handler run  %.1f ms (the longest the event loop is held)\n", longestMs_);
        std::printf("  resident memory      %ld kB after warm-up, %ld kB at the end (%+ld kB)\n", rssStart_, rssEnd_,
                    growth);
        std::printf("  settings file        %s\n",
                    fileOk ? "intact (40 bytes, accepted, device's settings)" : "BROKEN");
        std::printf("  live mode ended      %s\n", liveEnded ? "yes (device stopped, settings restored)" : "NO");
        const bool ok = allSurvived && fileOk && memoryOk && liveEnded;
        std::printf("%s\n", ok ? "soak passed" : "soak FAILED");
        return ok ? 0 : 1;
    }

    Options opt_;
    vt::platform::ScriptedDialogs dialogs_;
    std::unique_ptr<vt::TVtConfMainForm> form_;
    std::string dir_;
    long now_ = 0;
    bool wasOpen_ = false;
    long reconnects_ = 0, commands_ = 0, injected_ = 0, survived_ = 0, windowChanges_ = 0;
    long injectedOf_[kFaultKinds] = {}, survivedOf_[kFaultKinds] = {};
    int kind_ = 0;
    bool faultOpen_ = false, faultFired_ = false;
    long faultAt_ = 0, unplugAt_ = -1, pollsAfterFault_ = 0;
    std::size_t dialogsBefore_ = 0;
    double longestMs_ = 0;
    long rssStart_ = 0, rssEnd_ = 0;
};

}  // namespace

int main(int argc, char **argv) {
    const Options options = parse(argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char runtimeDir[] = "/tmp/vtconf-soak-runtime-XXXXXX";
    if (mkdtemp(runtimeDir)) setenv("XDG_RUNTIME_DIR", runtimeDir, 1);
    QApplication app(argc, argv);
    vt::platform::markUiThread();
    vt::platform::setMessagePump([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    const int rc = Soak(options).run();
    vt::platform::setDialogService(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(runtimeDir, ec);
    return rc;
}
