// What the exposure report says, gathered from the seconds of a history or a
// CSV log, the one exposure summary, and the calibration records, and turned
// into the document's texts. No Qt.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "exposure/exposure.h"
#include "exposure/level_csv.h"
#include "exposure/level_csv_reader.h"
#include "exposure/level_history.h"
#include "exposure/level_record.h"
#include "records/records.h"
#include "records/check_rules.h"
#include "report/report_document.h"
#include "report/report_texts.h"

namespace vt::report {

// The segments and calibration stretches listed one by one; more are counted.
inline constexpr std::size_t kListedSegments = 12;
// The calibrations and checks within the period listed one by one.
inline constexpr std::size_t kListedEvents = 8;
// Distinct gains and offsets named in the instrument section.
inline constexpr std::size_t kListedGains = 4;

// The seconds of the reported period, added one by one in time order: the
// exposure tally (the one summary of all figures), and what the summary does
// not hold: the period of the exposure seconds, the segments with their
// conditions, the stretches of calibration seconds, and the A-weighted
// exposure seconds above the directive's values. Bounded in memory.
class PeriodTally {
public:
    struct Segment {
        int64_t fromMs = 0, toMs = 0;  // the bounds of its seconds
        uint8_t weighting = kWeightingA, timeConstant = kTimeConstantFast;
        uint64_t measured = 0;
        float calibrationGain = 0;  // 0: not known
    };
    struct Stretch {
        int64_t fromMs = 0, toMs = 0;
        uint64_t seconds = 0;
    };

    void add(const SecondRecord &s);
    // Te: the effective duration when the period covers part of a shift.
    ExposureSummary summary(std::optional<double> shiftSeconds) const { return exposure_.summary(shiftSeconds); }
    // No exposure second: nothing to report.
    bool empty() const { return !anyExposure_; }
    // The bounds of the exposure seconds: a second's time is the poll that
    // read it, at the end of the second it covers.
    int64_t startMs() const { return firstMs_ - 1000; }
    int64_t endMs() const { return lastMs_; }
    const std::vector<Segment> &segments() const { return segments_; }
    uint64_t unlistedSegments() const { return unlisted_; }
    // Seconds of calibration checks and runs, in stretches (listed apart).
    const std::vector<Stretch> &calibrations() const { return calibrations_; }
    uint64_t unlistedCalibrations() const { return unlistedCalibrations_; }
    // Clock time between two seconds kept one after the other (live mode
    // left and entered again, a log continued later): not measured, and not
    // missed either.
    uint64_t pauses() const { return pauses_; }
    uint64_t pausedSeconds() const { return pausedSeconds_; }
    // A-weighted measured exposure seconds whose level was above 80, 85, 87 dB(A).
    const uint64_t (&secondsAbove() const)[3] { return above_; }
    // The distinct gains and level offsets of the exposure seconds, the first few.
    const std::vector<float> &gains() const { return gains_; }
    const std::vector<float> &offsets() const { return offsets_; }

private:
    ExposureTally exposure_;
    std::vector<Segment> segments_;
    std::vector<Stretch> calibrations_;
    std::vector<float> gains_, offsets_;
    uint64_t unlisted_ = 0, unlistedCalibrations_ = 0, pauses_ = 0, pausedSeconds_ = 0;
    uint64_t above_[3] = {};
    bool any_ = false, anyExposure_ = false, segmentOpen_ = false, stretchOpen_ = false;
    int64_t firstMs_ = 0, lastMs_ = 0, previousMs_ = 0;
    SecondRecord previous_;
};

// The calibration checks of the device around the period, as the rule of
// records/check_rules.h picks them.
struct CalibrationChecks {
    records::PeriodChecks found;
    std::string problem;    // why the records could not be read; empty when they could
    std::string localOnly;  // why a department's records were this computer's alone; empty otherwise
};
// The dosimeter's serial as the window shows it and the calibration records
// keep it; level logs and histories carry the USB serial it comes from.
std::string recordsSerialOf(const std::string &usbSerial);

// Reads the device's events from the store and picks them (null: no store,
// `problem` says why).
CalibrationChecks checksAround(records::RecordStore *store, const std::string &serial,
                               const records::MeasuredPeriod &period, const std::string &problem = {});

// Everything the report states.
struct ReportFacts {
    LevelCsvMetadata meta;          // serial, firmware, offset, gain; program: what recorded the levels
    std::string deviceDescription;  // empty when not known
    std::string program;            // what writes the report, with its version
    std::time_t generated = 0;
    ExposureSummary summary;  // over the reported seconds, Te applied
    PeriodTally period;
    int32_t startOffsetSeconds = 0;  // the local offset at the start: the day of the checks
    bool chartComplete = true;       // false: the chart shows only the newest day
    CalibrationChecks checks;

    // The period as the check rule takes it.
    records::MeasuredPeriod measuredPeriod() const { return {period.startMs(), period.endMs(), startOffsetSeconds}; }
};

// Reads a level CSV into the ring (the chart's seconds: the newest day) and
// the period's tally (all of it). The log's facts go into `facts` (metadata,
// period, whether the chart shows all). False with the reason when
// the log is refused or holds no exposure second.
bool readLogFacts(std::istream &in, LevelRing &ring, ReportFacts &facts, std::string &error);

struct ReportOptions {
    Language language = Language::Polish;
    std::string title;  // free text: place, worker, task
};

Document reportDocument(const ReportFacts &facts, const ReportOptions &options);

// The checks around a measurement as the report lists them: before (and an
// earlier day's, which does not count), during, after, their difference and
// the ISO 9612 verdict.
std::vector<Row> checkRows(const records::PeriodChecks &checks, Language language);

}  // namespace vt::report
