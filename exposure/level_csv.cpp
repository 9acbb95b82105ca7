// The per-second level CSV writer.
#include "exposure/level_csv.h"

#include <cmath>
#include <cstdio>

#include "status/status_rules.h"
#include "text/figures.h"

#ifndef VTCONF_VERSION
#define VTCONF_VERSION "unknown"
#endif

namespace vt {

namespace {

using figures::Figure;
constexpr figures::Style kData{.medium = figures::Medium::Data};

// A level of a second to 0.01 dB, rounded; empty where the window shows its placeholder.
std::string levelField(float db) { return levelShown(db) ? figures::text(Figure::SecondLevel, db, kData) : ""; }

std::string figure(Figure f, double v) { return figures::text(f, v, kData); }

// A metadata value is one line: line ends would start a data line.
std::string oneLine(std::string text) {
    for (char &c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// A text field as CSV quotes it when it holds a separator or a quote.
std::string csvText(const std::string &text) {
    const std::string t = oneLine(text);
    if (t.find_first_of(",\"") == std::string::npos) return t;
    std::string q = "\"";
    for (char c : t) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string metaLine(const char *key, const std::string &value) {
    return std::string("# ") + key + ": " + oneLine(value) + "\n";
}

}  // namespace

const char *programVersion() { return VTCONF_VERSION; }

LevelCsvMetadata levelCsvMetadata(const LevelLogSource &source, std::time_t start, std::optional<double> shiftSeconds) {
    LevelCsvMetadata m;
    m.program = source.program;
    m.serial = source.serial;
    m.firmware = source.firmware;
    m.levelOffsetDb = source.levelOffsetDb;
    m.calibrationGain = source.calibrationGain;
    m.start = start;
    m.shiftSeconds = shiftSeconds;
    return m;
}

void noteInstrument(LevelCsvMetadata &meta, const SecondRecord &first) {
    if (!(first.calibrationGain > 0.0f)) return;
    meta.calibrationGain = first.calibrationGain;
    meta.levelOffsetDb = first.levelOffsetDb;
}

void noteConditions(LevelCsvMetadata &meta, uint8_t weighting, uint8_t timeConstant) {
    const auto note = [](std::string &list, const std::string &item) {
        if (list.empty())
            list = item;
        else if ((" " + list + " ").find(" " + item + " ") == std::string::npos)
            list += " " + item;
    };
    note(meta.weighting, std::string(1, weightingLetterOf(weighting)));
    note(meta.timeConstant, timeConstantNameOf(timeConstant));
}

std::string isoLocalTime(std::time_t t) {
    std::tm local{}, utc{};
    localtime_r(&t, &local);
    gmtime_r(&t, &utc);
    // The offset from the two clocks, not strftime's %z: some C libraries
    // (Windows') write the zone's name there.
    const int days = local.tm_year != utc.tm_year ? (local.tm_year > utc.tm_year ? 1 : -1)
                                                  : local.tm_yday - utc.tm_yday;
    const long offset = days * 86400L + (local.tm_hour - utc.tm_hour) * 3600L + (local.tm_min - utc.tm_min) * 60L;
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return std::string(text) + zone;
}

std::string levelCsvHeader() {
    std::string h;
    for (const LevelCsvColumnInfo &c : kLevelCsvColumns) {
        if (!h.empty()) h += ',';
        h += c.name;
    }
    return h;
}

std::string LevelCsvWriter::begin(const LevelCsvMetadata &m) {
    tally_.clear();
    seconds_ = 0;
    shift_ = m.shiftSeconds && *m.shiftSeconds > 0 ? m.shiftSeconds : std::nullopt;
    std::string out = std::string(kLevelCsvMagic) + "\n";
    out += metaLine(kMetaProgram, m.program + " " + programVersion());
    out += metaLine(kMetaSerial, m.serial);
    out += metaLine(kMetaFirmware, m.firmware);
    out += metaLine(kMetaWeighting, m.weighting);
    out += metaLine(kMetaTimeConstant, m.timeConstant);
    out += metaLine(kMetaLevelOffset, m.levelOffsetDb ? figure(Figure::LevelOffset, *m.levelOffsetDb) : "");
    out += metaLine(kMetaCalibrationGain, m.calibrationGain ? figure(Figure::Gain, *m.calibrationGain) : "");
    out += metaLine(kMetaStart, isoLocalTime(m.start));
    if (shift_) out += metaLine(kMetaShift, std::to_string(std::llround(*shift_)));
    return out + levelCsvHeader() + "\n";
}

std::string LevelCsvWriter::line(const SecondRecord &r) {
    tally_.add(r);
    ++seconds_;
    const ExposureSummary s = tally_.summary(shift_);
    const bool a = r.weighting == kWeightingA;
    std::string out;
    for (const LevelCsvColumnInfo &c : kLevelCsvColumns) {
        if (!out.empty()) out += ',';
        switch (c.column) {
        case LevelCsvColumn::Time: out += isoLocalTime(std::time_t(r.timeMs / 1000)); break;
        case LevelCsvColumn::Seconds: out += std::to_string(seconds_); break;
        case LevelCsvColumn::DeviceSeconds: out += r.measured ? std::to_string(r.deviceSeconds) : ""; break;
        case LevelCsvColumn::Measured: out += r.measured ? "1" : "0"; break;
        case LevelCsvColumn::Serial: out += csvText(serialString(r.serial)); break;
        case LevelCsvColumn::Segment: out += std::to_string(r.segment); break;
        case LevelCsvColumn::Weighting: out += weightingLetterOf(r.weighting); break;
        case LevelCsvColumn::TimeConstant: out += timeConstantNameOf(r.timeConstant); break;
        case LevelCsvColumn::Leq1s: out += levelField(r.leq); break;
        case LevelCsvColumn::Min: out += levelField(r.min); break;
        case LevelCsvColumn::Max: out += levelField(r.max); break;
        case LevelCsvColumn::Peak: out += levelField(r.peak); break;
        case LevelCsvColumn::PeakWeighting: out += peakWeightingOf(r.weighting); break;
        case LevelCsvColumn::Overload: out += r.measured ? (r.overload ? "1" : "0") : ""; break;
        case LevelCsvColumn::LeqRunning:
            out += figure(Figure::ExposureLevel, s.leqDb[r.weighting < kWeightings ? r.weighting : 0]);
            break;
        case LevelCsvColumn::Lex8h: out += a ? figure(Figure::ExposureLevel, s.lex8hDb) : ""; break;
        case LevelCsvColumn::DailyDose: out += a ? figure(Figure::DosePercent, s.dailyDosePercent) : ""; break;
        case LevelCsvColumn::OshaDose: out += a ? figure(Figure::DosePercent, s.oshaDosePercent) : ""; break;
        case LevelCsvColumn::Kind: out += secondKindName(r.kind); break;
        case LevelCsvColumn::CalibrationGain:
            out += r.calibrationGain > 0.0f ? figure(Figure::Gain, r.calibrationGain) : "";
            break;
        case LevelCsvColumn::LevelOffset: out += figure(Figure::LevelOffset, r.levelOffsetDb); break;
        }
    }
    return out + "\n";
}

}  // namespace vt
