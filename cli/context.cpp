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
#include "platform/instance_guard.h"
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
    SetInterruptiblePort(nullptr);
    port_.reset();
    if (guarded_) CloseInstanceMutex();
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

int Context::openDevice() {
    if (!AcquireInstanceMutex())
        return fail(kExitInUse, "the dosimeter is in use by VtConf or another vtconf-cli",
                    "close the other program and try again");
    guarded_ = true;
    platform::setDialogService(&g_noDialogs);
    quiet_ = true;
    port_ = std::make_unique<TVt40Port>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    SetInterruptiblePort(port_.get());
    if (!port_->LibraryLoaded) {
        std::string why = UsbDriverLoadError();
        if (!why.empty()) why = " (" + why + ")";
        return fail(kExitNoDevice, "cannot use the driver library " + UsbDriverLibraryFile() + why,
                    simulator_ ? "check the installation" : "install VtConf's driver library, or try --simulator");
    }
    if (probe()) {
        // Every connect is recorded, with what the device says it is.
        std::string firmware;
        if (ReadFirmwareText(*port_, firmware) != Ok) return deviceLost();
        serial_ = shownSerial(port_->SerialText);
        firmware_ = cp1250ToUtf8(firmware);
        recorder().sighting(serial_, cp1250ToUtf8(port_->DeviceDescription), firmware_);
        recordsWarning();
        return 0;
    }
    if (DriverOpenFailure().code == VTUSBK_OPEN_ACCESS_DENIED)
        return fail(kExitNoDevice, "the dosimeter is attached but this user may not open it",
                    "install the udev rule " + InstalledUdevRulePath() + " and plug the dosimeter in again");
    return fail(kExitNoDevice, "no dosimeter found (USB 1786:ac63)", "plug it in and try again");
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

bool Context::linkOpen() const { return PortLinkOpen(port_.get()); }

bool Context::probe() {
    if (!port_) return false;
    port_->PollDevice();
    return linkOpen();
}

int Context::deviceLost() const {
    return fail(kExitDevice, "the dosimeter did not answer correctly or was unplugged",
                "plug it in again and repeat the command");
}

std::string jsonString(const std::string &text) {
    std::string json = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': json += "\\\""; break;
        case '\\': json += "\\\\"; break;
        case '\n': json += "\\n"; break;
        case '\t': json += "\\t"; break;
        default:
            if (c < 0x20)
                json += format("\\u%04x", c);
            else
                json += char(c);
        }
    }
    return json + "\"";
}

std::string format(const char *fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

}  // namespace vt::cli
