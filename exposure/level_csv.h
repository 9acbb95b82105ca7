// The per-second level CSV that the level history window and `vtconf-cli log`
// write: a block of '#' metadata lines, the column header, one line a second.
// The column list and the metadata keys live here once, for the writer and
// for any reader of these files. Plain C++ without Qt.
//
//   # vtconf level log
//   # program: vtconf-cli 2.05
//   # serial: S012345
//   ...
//   time,seconds,device_seconds,measured,...
//   2026-12-14T09:30:05+01:00,1,1,1,...
//
// An appended file holds several blocks, each with its metadata and header.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "exposure/exposure.h"
#include "exposure/level_record.h"

namespace vt {

// ---- Columns ------------------------------------------------------------------

enum class LevelCsvColumn {
    Time,           // local ISO 8601 time of the second
    Seconds,        // seconds since the block's first, missed ones counted: a continuous time base
    DeviceSeconds,  // the device's own count; empty when missed
    Measured,       // 1 measured, 0 missed (all level fields empty)
    Serial,         // the dosimeter's serial number
    Segment,        // a new number when conditions, live run or connection changed
    Weighting,      // A, C or Z
    TimeConstant,   // Fast, Slow or Impuls
    Leq1s,          // equivalent level of the second, of `weighting`
    Min,            // lowest level in the second (time constant as given)
    Max,            // highest level in the second
    Peak,           // peak level of the second
    PeakWeighting,  // C (A and C runs) or Z
    Overload,       // 1 when the second was overloaded
    LeqRunning,     // equivalent level since the block's start over the seconds of `weighting`
    Lex8h,          // LEX,8h since the start; A-weighted seconds only, empty otherwise
    DailyDose,      // daily dose (85 dB(A), 8 h) since the start, %; A only
    OshaDose,       // OSHA dose since the start, %, measured seconds; A only
    // Added later, at the end; a file without them is read as exposure
    // seconds with the metadata's gain and offset.
    Kind,             // exposure or calibration (a check or calibration run was under way)
    CalibrationGain,  // the gain the second was measured with (1.000000: unity; empty: not known)
    LevelOffset,      // the level offset its levels carry, dB
};

struct LevelCsvColumnInfo {
    LevelCsvColumn column;
    const char *name;     // header text
    const char *meaning;  // for the documentation
};

// The stable column list, in file order.
inline constexpr LevelCsvColumnInfo kLevelCsvColumns[] = {
    {LevelCsvColumn::Time, "time",
     "local time of the poll that read the second, ISO 8601 with the UTC offset: the line covers the second before it"},
    {LevelCsvColumn::Seconds, "seconds", "seconds since the block started, missed seconds counted (1, 2, 3, ...)"},
    {LevelCsvColumn::DeviceSeconds, "device_seconds", "the dosimeter's own seconds count; empty when missed"},
    {LevelCsvColumn::Measured, "measured", "1 measured, 0 missed (the level fields are then empty)"},
    {LevelCsvColumn::Serial, "serial", "serial number of the dosimeter"},
    {LevelCsvColumn::Segment, "segment",
     "changes when weighting, time constant, kind, gain, level offset, live run or connection changed"},
    {LevelCsvColumn::Weighting, "weighting", "frequency weighting of the levels: A, C or Z"},
    {LevelCsvColumn::TimeConstant, "time_constant", "time constant of min and max: Fast, Slow or Impuls"},
    {LevelCsvColumn::Leq1s, "leq_1s_db", "equivalent level of the second (weighting as given), dB, to 0.01 dB"},
    {LevelCsvColumn::Min, "min_db", "lowest level in the second, dB"},
    {LevelCsvColumn::Max, "max_db", "highest level in the second, dB"},
    {LevelCsvColumn::Peak, "peak_db", "peak level of the second, dB"},
    {LevelCsvColumn::PeakWeighting, "peak_weighting", "weighting of the peak: C (A and C runs) or Z"},
    {LevelCsvColumn::Overload, "overload", "1 when the second was overloaded"},
    {LevelCsvColumn::LeqRunning, "leq_running_db",
     "equivalent level since the block started, over the measured exposure seconds of this line's weighting, dB"},
    {LevelCsvColumn::Lex8h, "lex8h_db",
     "LEX,8h since the block started (A-weighted exposure seconds only; empty otherwise, and when Te is refused)"},
    {LevelCsvColumn::DailyDose, "daily_dose_percent",
     "daily dose against 85 dB(A) for 8 h since the block started, % (A only)"},
    {LevelCsvColumn::OshaDose, "osha_dose_percent",
     "OSHA dose since the block started over the measured exposure seconds, % (A only)"},
    {LevelCsvColumn::Kind, "kind",
     "exposure, or calibration while a check or calibration run was under way (never counted in a figure)"},
    {LevelCsvColumn::CalibrationGain, "calibration_gain",
     "the calibration gain the second was measured with (1.000000: unity; empty: not known)"},
    {LevelCsvColumn::LevelOffset, "level_offset_db", "the level offset the second's levels carry, dB"},
};
inline constexpr std::size_t kLevelCsvColumnCount = sizeof kLevelCsvColumns / sizeof kLevelCsvColumns[0];

// ---- Metadata ---------------------------------------------------------------------

// The first line of every block, and the keys of the "# key: value" lines.
inline constexpr const char *kLevelCsvMagic = "# vtconf level log";
inline constexpr const char *kMetaProgram = "program";                   // program name and version
inline constexpr const char *kMetaSerial = "serial";                     // the dosimeter's serial number
inline constexpr const char *kMetaFirmware = "firmware";                 // its firmware text
inline constexpr const char *kMetaWeighting = "weighting";               // A, C, Z (several: in order of use)
inline constexpr const char *kMetaTimeConstant = "time_constant";        // Fast, Slow, Impuls (likewise)
inline constexpr const char *kMetaLevelOffset = "level_offset_db";       // of the block's first second
inline constexpr const char *kMetaCalibrationGain = "calibration_gain";  // of the block's first second
inline constexpr const char *kMetaStart = "start";                       // local ISO time of the block's start
inline constexpr const char *kMetaShift = "shift_seconds";               // Te, only when given

struct LevelCsvMetadata {
    std::string program;  // e.g. "vtconf-cli"; the version is added
    std::string serial, firmware;
    std::string weighting, timeConstant;
    std::optional<float> levelOffsetDb;
    std::optional<float> calibrationGain;
    std::time_t start = 0;
    std::optional<double> shiftSeconds;
};

// Where a log's seconds come from: the program that records them and the
// dosimeter, as its settings record and firmware text give it.
struct LevelLogSource {
    std::string program;   // e.g. "vtconf-cli"; the writer adds the version
    std::string serial;    // the USB serial
    std::string firmware;  // UTF-8
    float levelOffsetDb = 0;
    float calibrationGain = 0;  // 1.0: unity
};

// The metadata every writer of these logs (and the report of a history)
// starts from: the source, the block's start and Te when given. The window
// and the CLI differ only in what they pass.
LevelCsvMetadata levelCsvMetadata(const LevelLogSource &source, std::time_t start,
                                  std::optional<double> shiftSeconds = std::nullopt);
// Adds a second's weighting and time constant to the metadata's lists, each
// once, in the order of first use ("A C", "Fast Slow").
void noteConditions(LevelCsvMetadata &meta, uint8_t weighting, uint8_t timeConstant);
// The gain and offset of the block's first second into the metadata, where
// the second knows its gain.
void noteInstrument(LevelCsvMetadata &meta, const SecondRecord &first);

// The program's version as the files name it.
const char *programVersion();

// Local time as ISO 8601 with the offset from UTC, e.g. 2026-12-14T09:30:05+01:00.
std::string isoLocalTime(std::time_t t);

// ---- The writer ---------------------------------------------------------------------

// Writes one block: begin() gives the metadata and header lines, line() one
// line per second in order, each ending in '\n'. The running columns count
// from begin().
class LevelCsvWriter {
public:
    std::string begin(const LevelCsvMetadata &meta);
    std::string line(const SecondRecord &second);
    // The figures of the block so far, as the running columns show them.
    ExposureSummary summary() const { return tally_.summary(shift_); }

private:
    ExposureTally tally_;
    std::optional<double> shift_;
    uint64_t seconds_ = 0;
};

// The column header line, without its line end.
std::string levelCsvHeader();

}  // namespace vt
