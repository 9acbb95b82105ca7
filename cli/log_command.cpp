// log: live levels to CSV, one line per second, with the running exposure.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "calibration/calibration_rules.h"
#include "exposure/exposure.h"
#include "exposure/level_log.h"
#include "platform/platform.h"
#include "calibration/live_ops.h"
#include "cli/context.h"
#include "cli/settings_names.h"
#include "protocol/command_exchange.h"
#include "protocol/device_ops.h"
#include "status/DeviceStatus.h"
#include "status/device_text.h"

namespace vt::cli {

namespace {


// "90s", "15m", "8h", "1h30m", "2d", or plain seconds; nothing when malformed or 0.
std::optional<uint64_t> parseDuration(const std::string &text) {
    uint64_t total = 0, number = 0;
    bool digits = false;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : 's';
        if (c >= '0' && c <= '9') {
            number = number * 10 + uint64_t(c - '0');
            if (number > 100000000) return std::nullopt;
            digits = true;
            continue;
        }
        if (!digits) return i == text.size() && total > 0 ? std::optional(total) : std::nullopt;
        static constexpr struct {
            char unit;
            uint64_t seconds;
        } kUnits[] = {{'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};
        uint64_t factor = 0;
        for (const auto &u : kUnits)
            if (c == u.unit) factor = u.seconds;
        if (factor == 0) return std::nullopt;
        total += number * factor;
        number = 0;
        digits = false;
    }
    return total > 0 ? std::optional(total) : std::nullopt;
}

std::optional<int> listOption(Context &c, const char *option, SettingsField field) {
    const std::optional<std::string> value = c.option(option);
    if (!value) return 0;
    return ListItemIndex(SettingByField(field), *value);
}

std::string hms(double seconds) {
    if (!std::isfinite(seconds)) return "never at this rate";
    const uint64_t s = uint64_t(seconds);
    return format("%llu:%02u:%02u", static_cast<unsigned long long>(s / 3600), unsigned(s / 60 % 60),
                  unsigned(s % 60));
}

std::string figure(double v, const char *fmt) { return std::isfinite(v) ? format(fmt, v) : "-"; }

}  // namespace

int LogCommand(Context &c) {
    const std::optional<int> weighting = listOption(c, "weighting", SettingsField::Weighting);
    const std::optional<int> timeConstant = listOption(c, "time-constant", SettingsField::TimeConstant);
    if (!weighting)
        return c.fail(kExitUsage, "--weighting must be one of " + ListItems(SettingByField(SettingsField::Weighting)));
    if (!timeConstant)
        return c.fail(kExitUsage,
                      "--time-constant must be one of " + ListItems(SettingByField(SettingsField::TimeConstant)));
    std::optional<uint64_t> duration;
    if (const std::optional<std::string> text = c.option("duration")) {
        duration = parseDuration(*text);
        if (!duration)
            return c.fail(kExitUsage, "--duration '" + *text + "' is not a time", "e.g. 90s, 15m, 8h, 1h30m");
    }
    const unsigned pollMs = c.pollMs();

    std::FILE *out = c.out();
    std::FILE *file = nullptr;
    if (const std::optional<std::string> path = c.option("output")) {
        file = platform::openFile(*path, "w");
        if (!file)
            return c.fail(kExitUsage, "cannot write " + *path + " (" + std::strerror(errno) + ")", "check the path");
        out = file;
    }
    struct CloseFile {
        std::FILE *f;
        ~CloseFile() {
            if (f) std::fclose(f);
        }
    } closeFile{file};

    if (int rc = c.openDevice()) return rc;
    if (int rc = RequireDeviceState(c, LiveModeAllowed, "stop the measurement first; live levels need an idle device"))
        return rc;
    DeviceSettings own;
    if (ReadSettingsRecord(c.port(), own) != Ok) return c.deviceLost();
    const float offset = own.levelOffset();
    auto enterLive = [&] {
        const ClockValue clock = LocalClockValue(c.now());
        return StartLiveModeWith(c.port(), LiveModeSettings(own, uint8_t(*weighting), uint8_t(*timeConstant), clock));
    };

    enterLive();
    int outputError = 0;
    auto write = [&](const std::string &line) {
        if (std::fprintf(out, "%s\n", line.c_str()) >= 0 && std::fflush(out) == 0) return true;
        outputError = errno;
        return false;
    };
    bool outputFailed = !write(levelLogHeader());
    const std::time_t started = c.now();

    // Seconds and energy of earlier live runs (the device starts again from 0
    // after it was away), and of the current one.
    uint64_t baseSeconds = 0, lines = 0, interruptions = 0;
    double baseEnergy = 0;
    uint32_t runSeconds = 0;
    double runEnergy = 0;
    OshaDose osha;
    bool away = false, strangerNoted = false;
    const std::string serial = c.port().SerialText;

    while (!outputFailed && !(duration && baseSeconds + runSeconds >= *duration)) {
        if (c.wait(pollMs)) break;
        if (away) {
            if (!c.probe()) {
                strangerNoted = false;
                continue;
            }
            // Another dosimeter must not get this one's settings (its calibration above all).
            if (std::string(c.port().SerialText) != serial) {
                if (!strangerNoted)
                    c.note("another dosimeter (serial " + shownSerial(c.port().SerialText) +
                           ") is attached; waiting for serial " + shownSerial(serial));
                strangerNoted = true;
                continue;
            }
            c.note("dosimeter back at " + isoLocalTime(c.now()) + "; logging resumes");
            away = false;
            enterLive();
            continue;
        }
        DeviceStatus status;
        if (!c.linkOpen() || ReadStatusRecord(c.port(), status) != Ok) {
            c.note("dosimeter lost at " + isoLocalTime(c.now()) +
                   "; logging resumes when it returns (Ctrl-C ends the log)");
            away = true;
            ++interruptions;
            baseSeconds += runSeconds;
            baseEnergy += runEnergy;
            runSeconds = 0;
            runEnergy = 0;
            continue;
        }
        // Live levels come with the device reporting Finished; one line per
        // new second of its count.
        if (status.state() != Finished || status.seconds() <= runSeconds) continue;
        runSeconds = status.seconds();
        runEnergy = status.energyTotal();
        LevelSecond second = levelSecondOf(status, offset);
        second.seconds = uint32_t(baseSeconds + runSeconds);
        const RunningExposure exposure = runningExposureOf(baseEnergy + runEnergy, second.seconds, offset);
        osha.addSecond(second.leq);
        outputFailed = !write(levelLogLine(isoLocalTime(c.now()), second, exposure));
        if (!outputFailed) ++lines;
    }

    // The device gets its own settings back, as when the window leaves live mode.
    int rc = kExitDone;
    if (away || !c.linkOpen()) {
        rc = c.fail(kExitDevice, "the dosimeter is away, so its own settings could not be given back",
                    "plug it in and run 'vtconf-cli settings show' to check them");
    } else if (RestoreDeviceSettings(c.port(), own, LocalClockValue(c.now())) != Ok) {
        rc = c.deviceLost();
    }

    const uint64_t measured = baseSeconds + runSeconds;
    const RunningExposure total = runningExposureOf(baseEnergy + runEnergy, uint32_t(measured), offset);
    const char w = weightingLetter(*weighting);
    c.note(format("log: %llu lines, %llu s measured, from %s to %s, %llu interruption(s)",
                  static_cast<unsigned long long>(lines), static_cast<unsigned long long>(measured),
                  isoLocalTime(started).c_str(), isoLocalTime(c.now()).c_str(),
                  static_cast<unsigned long long>(interruptions)));
    c.note(format("L%ceq,T %s dB   LEX,8h %s dB   daily dose %s %%   E %s Pa²h", w, figure(total.laeq, "%.1f").c_str(),
                  figure(total.lex8h, "%.1f").c_str(), figure(total.dosePercent, "%.2f").c_str(),
                  figure(total.exposurePa2h, "%.3f").c_str()));
    c.note(format("OSHA dose %.1f %%   time to 100 %% daily dose at this rate: %s", osha.percent(),
                  hms(secondsToFullDose(total.dosePercent, double(measured))).c_str()));
    if (rc == kExitDone && outputFailed)
        return c.fail(kExitUsage, std::string("cannot write the log (") + std::strerror(outputError) + ")",
                      "the device's settings were given back");
    if (rc == kExitDone) c.note("the dosimeter has its own settings back");
    return rc;
}

}  // namespace vt::cli
