// The command context: error lines, the instance guard and the device session.
#include "cli/context.h"

#include <cstdarg>
#include <cstdlib>

#include "cli/interrupt.h"
#include "drivers/libusbk/vt_usbk_ext.h"
#include "platform/dialogs.h"
#include "protocol/command_exchange.h"
#include "protocol/device_ops.h"
#include "status/device_text.h"
#include "text/cp1250.h"
#include "text/figures.h"
#include "platform/instance_guard.h"
#include "platform/system_texts.h"
#include "usblink/UsbDriverApi.h"
#include "usblink/permission_notice.h"

namespace vt::cli {

namespace {

constexpr const char *kProgram = "vtconf-cli";

// The port's message boxes have no one to show them to; the CLI prints its own
// English lines instead.
class NoDialogs : public platform::DialogService {
public:
    platform::MsgAnswer messageBox(void *, const std::string &, const std::string &, platform::MsgIcon,
                                   platform::MsgButtons buttons) override {
        return buttons == platform::MsgButtons::Ok ? platform::MsgAnswer::Ok : platform::MsgAnswer::No;
    }
    std::optional<std::string> saveFileName(void *, const platform::SaveFileRequest &) override { return {}; }
};
NoDialogs g_noDialogs;

}  // namespace

Context::~Context() {
    setInterruptiblePort(nullptr);
    port_.reset();
    if (quiet_) platform::setDialogService(nullptr);
}

std::optional<std::string> Context::option(const std::string &name) const {
    auto it = options.find(name);
    if (it == options.end()) return std::nullopt;
    return it->second;
}

unsigned Context::pollMs() const {
    constexpr unsigned kDefaultPollMs = 500;
    const std::optional<std::string> text = option("poll-ms");
    return text ? unsigned(std::strtoul(text->c_str(), nullptr, 10)) : kDefaultPollMs;
}

int Context::fail(int code, const std::string &what, const std::string &todo) const {
    std::fprintf(err(), "%s: %s%s%s\n", kProgram, what.c_str(), todo.empty() ? "" : "; ", todo.c_str());
    std::fflush(err());
    return code;
}

void Context::note(const std::string &text) const {
    std::fprintf(err(), "%s\n", text.c_str());
    std::fflush(err());
}

void Context::remark(const std::string &text) const { note(std::string(kProgram) + ": " + text); }

int Context::bindDriver() {
    if (port_) return port_->LibraryLoaded ? 0 : kExitNoDevice;
    setDeviceLockHolderName(kProgram);
    useDeviceLocks(true);
    platform::setDialogService(&g_noDialogs);
    quiet_ = true;
    port_ = std::make_unique<TVt40Port>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    setInterruptiblePort(port_.get());
    if (port_->LibraryLoaded) return 0;
    std::string why = usbDriverLoadError();
    if (!why.empty()) why = " (" + why + ")";
    return fail(kExitNoDevice, "cannot use the driver library " + usbDriverLibraryFile() + why,
                simulator_ ? "check the installation" : platform::systemText(platform::SystemText::DriverToInstall));
}

std::vector<AttachedDevice> Context::attached() const {
    return port_ ? port_->ListDevices() : std::vector<AttachedDevice>{};
}

namespace {
std::string serialList(const std::vector<AttachedDevice> &devices) {
    std::string text;
    for (const AttachedDevice &d : devices) text += (text.empty() ? "" : ", ") + shownSerial(d.serial);
    return text;
}
}  // namespace

int Context::openSerial(const std::string &serial, bool quiet) {
    port_->CloseDevice();
    port_->ChooseDevice(serial);
    openFailure_.clear();
    if (probe()) {
        // Every connect is recorded, with what the device says it is.
        std::string firmware;
        if (readFirmwareText(*port_, firmware) != Ok) {
            openFailure_ = "did not answer correctly";
            return quiet ? int(kExitDevice) : deviceLost();
        }
        serial_ = shownSerial(port_->SerialText);
        firmware_ = cp1250ToUtf8(firmware);
        recorder().sighting(serial_, cp1250ToUtf8(port_->DeviceDescription), firmware_);
        recordsWarning();
        return 0;
    }
    const std::string shown = serial.empty() ? std::string() : " " + shownSerial(serial);
    int code = kExitNoDevice;
    std::string todo;
    if (port_->DeviceRefused()) {
        code = kExitInUse;
        openFailure_ = "in use by " +
                       (port_->DeviceHolder().empty() ? std::string("another program") : port_->DeviceHolder());
        todo = "close it there, or choose another dosimeter with --serial";
    } else if (driverOpenFailure().code == VTUSBK_OPEN_ACCESS_DENIED) {
        openFailure_ = "attached but this user may not open it";
        todo = "install the udev rule " + installedUdevRulePath() + " and plug the dosimeter in again";
    } else if (port_->DeviceInfo) {
        code = kExitDevice;
        openFailure_ = "could not be opened";
        todo = "plug it in again and repeat the command";
    } else {
        openFailure_ = "not attached";
        todo = "plug it in and try again";
    }
    if (!quiet) fail(code, "the dosimeter" + shown + " is " + openFailure_, todo);
    return code;
}

int Context::openDevice() {
    if (int rc = bindDriver()) return rc;
    const std::vector<AttachedDevice> devices = attached();
    if (serials.size() > 1)
        return fail(kExitUsage, std::string("'") + command_.name + "' works on one dosimeter", "give one --serial");
    if (serials.empty()) {
        if (devices.size() > 1)
            return fail(kExitUsage,
                        std::to_string(devices.size()) + " dosimeters are attached (serials " + serialList(devices) +
                            ")",
                        "choose one with --serial");
        if (devices.empty())
            return fail(kExitNoDevice, "no dosimeter found (USB 1786:ac63)", "plug it in and try again");
        // The first found, as before: the log's watch for another dosimeter
        // plugged in its place relies on it.
        return openSerial(std::string());
    }
    for (const AttachedDevice &d : devices)
        if (shownSerial(d.serial) == serials[0]) return openSerial(d.serial);
    return fail(kExitNoDevice, "no dosimeter with serial " + serials[0] + " is attached",
                devices.empty() ? std::string("plug it in and try again") : "attached: " + serialList(devices));
}

records::Recorder &Context::recorder() {
    if (!recorder_) recorder_ = std::make_unique<records::Recorder>(kProgram, VTCONF_VERSION, recordsPath);
    return *recorder_;
}

void Context::recordsWarning() const {
    if (!recorder_) return;
    if (std::string w = recorder_->takeWarning(); !w.empty())
        std::fprintf(err(), "%s: warning: %s; going on without calibration records\n", kProgram, w.c_str());
}

void Context::finishRecords() const {
    if (!recorder_ || departmentSaid_ || !recorder_->departmentStore()) return;
    const records::SyncReport &r = recorder_->departmentStore()->lastSync();
    if (r.error.empty()) return;
    remark((r.reached ? "sending stopped: " : "") + r.error + "; queued, " + std::to_string(r.waiting) + " waiting");
}

bool Context::linkOpen() const { return portLinkOpen(port_.get()); }

bool Context::probe() {
    if (!port_) return false;
    port_->PollDevice();
    return linkOpen();
}

int Context::deviceLost() const {
    return fail(kExitDevice, "the dosimeter did not answer correctly or was unplugged",
                "plug it in again and repeat the command");
}

std::string format(const char *fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

std::string checkLevel(double db, bool sign) { return figures::text(figures::Figure::CheckLevel, db, {.sign = sign}); }

}  // namespace vt::cli
