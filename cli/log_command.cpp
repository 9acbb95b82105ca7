// log: live levels to CSV, one line per second, with the running exposure.
#include <cerrno>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <string>

#include "calibration/calibration_rules.h"
#include "exposure/exposure.h"
#include "exposure/level_csv.h"
#include "exposure/level_record.h"
#include "report/report_rules.h"
#include "text/figures.h"
#include "text/cp1250.h"
#include "platform/platform.h"
#include "calibration/live_ops.h"
#include "cli/context.h"
#include "cli/settings_names.h"
#include "protocol/command_exchange.h"
#include "protocol/device_ops.h"
#include "status/DeviceStatus.h"
#include "status/device_text.h"
#include "text/durations.h"

namespace vt::cli {

namespace {

std::optional<int> listOption(Context &c, const char *option, SettingsField field) {
    const std::optional<std::string> value = c.option(option);
    if (!value) return 0;
    return listItemIndex(settingByField(field), *value);
}

std::string hms(double seconds) {
    if (!std::isfinite(seconds)) return "never at this rate";
    return figures::duration(uint64_t(seconds));
}

std::string figure(figures::Figure f, double v) { return figures::text(f, v, {.none = "-"}); }

// Opens the log's output once the device is in hand. Without --append or
// --force an existing file is never opened for writing: it is created only if
// absent, in one step, so nothing can replace it meanwhile.
std::FILE *openOutput(const std::string &path, bool append, bool force) {
    return platform::openFile(path, append ? "ab" : force ? "wb" : "wbx");
}

std::string refusal(const std::string &path) { return path + " already exists; it was left as it is"; }
constexpr const char *kRefusalTodo = "give --append to continue it, --force to replace it, or another name";

std::string summaryLines(const ExposureSummary &s, uint8_t weighting) {
    using figures::Figure;
    std::string out;
    const char w = weightingLetterOf(weighting);
    out += format("L%ceq,T %s dB over %llu measured s", w, figure(Figure::ExposureLevel, s.leqDb[weighting]).c_str(),
                  static_cast<unsigned long long>(s.measuredSeconds));
    // The C-weighted peak against the directive's values; a Z-weighted one is not judged.
    if (!std::isnan(s.peakCDb))
        out += format("   max peak LCpk %s dB (%s)", figure(Figure::ExposureLevel, s.peakCDb).c_str(),
                      report::peakText(judgePeak(s.peakCDb), report::Language::English).c_str());
    if (!std::isnan(s.peakZDb))
        out += format("   max peak LZpk %s dB (not judged)", figure(Figure::ExposureLevel, s.peakZDb).c_str());
    out += format("   overloaded %llu s", static_cast<unsigned long long>(s.overloadSeconds));
    if (!s.hasA()) {
        out += format(
            "\nLEX,8h, the daily dose, the OSHA dose and E are defined for A-weighted levels only; "
            "this log is %c-weighted",
            w);
        return out;
    }
    const std::string te = s.shiftSeconds ? "Te " + hms(*s.shiftSeconds) + " given"
                                          : "Te = the measured time; --shift gives the shift length";
    out += format("\nLEX,8h %s dB (%s)   daily dose %s %% (85 dB(A), 8 h)   E %s Pa²h (20 µPa)",
                  figure(Figure::ExposureLevel, s.lex8hDb).c_str(), te.c_str(),
                  figure(Figure::DosePercent, s.dailyDosePercent).c_str(),
                  figure(Figure::ExposurePa2h, s.exposurePa2h).c_str());
    if (std::isfinite(s.lex8hDb))
        out += "\nLEX,8h " + figure(Figure::ExposureLevel, s.lex8hDb) +
               " dB: " + report::dailyExposureText(judgeDailyExposure(s.lex8hDb), report::Language::English) +
               " (Directive 2003/10/EC, art. 3(1)); the limit value 87 dB(A) is judged with hearing protection "
               "(art. 3(2)), which this log does not include";
    out += format("\nOSHA dose %s %% over the measured seconds only",
                  figure(Figure::DosePercent, s.oshaDosePercent).c_str());
    if (!s.shiftSeconds && s.shiftRefused == ShiftProblem::None)
        out += "   time to 100 % daily dose at this rate: " +
               hms(secondsToFullDose(s.dailyDosePercent, double(s.secondsOf[kWeightingA])));
    return out;
}

}  // namespace

int logCommand(Context &c) {
    const std::optional<int> weighting = listOption(c, "weighting", SettingsField::Weighting);
    const std::optional<int> timeConstant = listOption(c, "time-constant", SettingsField::TimeConstant);
    if (!weighting)
        return c.fail(kExitUsage, "--weighting must be one of " + listItems(settingByField(SettingsField::Weighting)));
    if (!timeConstant)
        return c.fail(kExitUsage,
                      "--time-constant must be one of " + listItems(settingByField(SettingsField::TimeConstant)));
    std::optional<uint64_t> duration, shift;
    for (auto [name, value] : {std::pair{"duration", &duration}, std::pair{"shift", &shift}}) {
        const std::optional<std::string> text = c.option(name);
        if (!text) continue;
        *value = parseDuration(*text);
        if (!*value)
            return c.fail(kExitUsage, "--" + std::string(name) + " '" + *text + "' is not a time",
                          "e.g. 90s, 15m, 8h, 1h30m");
    }
    // Te is the working day the log is part of: at most a day, and no
    // shorter than the time to be logged.
    if (shift)
        if (const ShiftProblem p = shiftProblem(double(*shift), duration.value_or(0)); p != ShiftProblem::None)
            return c.fail(kExitUsage, "--shift: " + shiftProblemTextEn(p, double(*shift), duration.value_or(0)),
                          "give the length of the working day, e.g. 8h");
    const unsigned pollMs = c.pollMs();

    const bool append = c.has("append"), force = c.has("force");
    std::optional<std::string> path = c.option("output");
    if (path && *path == "-") path.reset();
    if (append && force) return c.fail(kExitUsage, "--append and --force exclude each other");
    if ((append || force) && !path) return c.fail(kExitUsage, "--append and --force need --output FILE");
    if (path && !append && !force && std::filesystem::exists(platform::pathOf(*path)))
        return c.fail(kExitUsage, refusal(*path), kRefusalTodo);

    if (int rc = c.openDevice()) return rc;
    if (int rc = requireDeviceState(c, liveModeAllowed, "stop the measurement first; live levels need an idle device"))
        return rc;
    DeviceSettings own;
    if (readSettingsRecord(c.port(), own) != Ok) return c.deviceLost();
    std::string firmware;
    if (readFirmwareText(c.port(), firmware) != Ok) return c.deviceLost();
    const float offset = own.levelOffset();

    // Only now, with the library, the lock and the device in hand, the file.
    std::FILE *out = c.out();
    std::FILE *file = nullptr;
    if (path) {
        file = openOutput(*path, append, force);
        if (!file) {
            if (errno == EEXIST) return c.fail(kExitUsage, refusal(*path), kRefusalTodo);
            return c.fail(kExitUsage, "cannot write " + *path + " (" + std::strerror(errno) + ")", "check the path");
        }
        out = file;
    }
    struct CloseFile {
        std::FILE *f;
        ~CloseFile() {
            if (f) std::fclose(f);
        }
    } closeFile{file};

    auto enterLive = [&] {
        const ClockValue clock = localClockValue(c.now());
        return startLiveModeWith(c.port(), liveModeSettings(own, uint8_t(*weighting), uint8_t(*timeConstant), clock));
    };

    enterLive();
    int outputError = 0;
    auto write = [&](const std::string &text) {
        if (std::fputs(text.c_str(), out) >= 0 && std::fflush(out) == 0) return true;
        outputError = errno;
        return false;
    };
    const std::string serial = c.port().SerialText;
    const std::time_t started = c.now();
    LevelCsvWriter writer;
    LevelCsvMetadata meta = levelCsvMetadata({"vtconf-cli", serial, cp1250ToUtf8(firmware), offset,
                                              float(own.calibrationGain())},
                                             started, shift ? std::optional<double>(double(*shift)) : std::nullopt);
    noteConditions(meta, uint8_t(*weighting), uint8_t(*timeConstant));
    bool outputFailed = !write(writer.begin(meta));

    SecondRecorder recorder;
    uint64_t lines = 0, interruptions = 0;
    bool away = false, strangerNoted = false;

    while (!outputFailed && !(duration && writer.summary().measuredSeconds >= *duration)) {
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
            // The time it was away is written as missed seconds.
            recorder.newRun(true);
            enterLive();
            continue;
        }
        DeviceStatus status;
        if (!c.linkOpen() || readStatusRecord(c.port(), status) != Ok) {
            c.note("dosimeter lost at " + isoLocalTime(c.now()) +
                   "; logging resumes when it returns (Ctrl-C ends the log)");
            away = true;
            ++interruptions;
            continue;
        }
        // Live levels come with the device reporting Finished.
        if (status.state() != Finished) continue;
        SecondRecord second = measuredSecondOf(status, offset, int64_t(c.now()) * 1000);
        second.weighting = uint8_t(*weighting);
        second.timeConstant = uint8_t(*timeConstant);
        second.calibrationGain = float(own.calibrationGain());
        second.serial = serialTextOf(serial);
        for (const SecondRecord &r : recorder.take(second)) {
            if (!(outputFailed = !write(writer.line(r)))) ++lines;
            if (outputFailed) break;
        }
    }

    // The device gets its own settings back, as when the window leaves live mode.
    int rc = kExitDone;
    if (away || !c.linkOpen()) {
        rc = c.fail(kExitDevice, "the dosimeter is away, so its own settings could not be given back",
                    "plug it in and run 'vtconf-cli settings show' to check them");
    } else if (restoreDeviceSettings(c.port(), own, localClockValue(c.now())) != Ok) {
        rc = c.deviceLost();
    }

    const ExposureSummary total = writer.summary();
    c.note(
        format("log: %llu lines, %llu of %llu seconds measured (%llu missed), from %s to %s, "
               "%llu interruption(s)",
               static_cast<unsigned long long>(lines), static_cast<unsigned long long>(total.measuredSeconds),
               static_cast<unsigned long long>(total.totalSeconds()),
               static_cast<unsigned long long>(total.missedSeconds), isoLocalTime(started).c_str(),
               isoLocalTime(c.now()).c_str(), static_cast<unsigned long long>(interruptions)));
    c.note(summaryLines(total, uint8_t(*weighting)));
    // More exposure was measured than the Te given: the lines are kept, LEX,8h
    // with that Te is refused.
    if (rc == kExitDone && total.shiftRefused != ShiftProblem::None)
        return c.fail(kExitUsage,
                      "--shift: " + shiftProblemTextEn(total.shiftRefused, double(*shift), total.measuredSeconds),
                      "the lines are kept; LEX,8h and the daily dose with this Te are left empty from then on");
    if (rc == kExitDone && outputFailed)
        return c.fail(kExitUsage, std::string("cannot write the log (") + std::strerror(outputError) + ")",
                      "the device's settings were given back");
    if (rc == kExitDone) c.note("the dosimeter has its own settings back");
    return rc;
}

}  // namespace vt::cli
