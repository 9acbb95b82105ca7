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
#include "report/report_document.h"
#include "report/report_texts.h"

namespace vt::report {

// The segments listed one by one; more are counted.
inline constexpr std::size_t kListedSegments = 12;

// The seconds of the reported period, added one by one in time order: the
// exposure tally (the one summary of all figures), and what the summary does
// not hold: the period, the segments with their conditions, and the
// A-weighted seconds above the directive's action values. Bounded in memory.
class PeriodTally {
public:
    struct Segment {
        int64_t fromMs = 0, toMs = 0;  // first second's time, last second's end
        uint8_t weighting = kWeightingA, timeConstant = kTimeConstantFast;
        uint64_t measured = 0;
    };

    void add(const SecondRecord &s);
    // Te: the effective duration when the period covers part of a shift.
    ExposureSummary summary(std::optional<double> shiftSeconds) const { return exposure_.summary(shiftSeconds); }
    bool empty() const { return !any_; }
    int64_t firstMs() const { return firstMs_; }
    int64_t endMs() const { return lastMs_ + 1000; }  // the end of the last second
    const std::vector<Segment> &segments() const { return segments_; }
    // Clock time between two seconds kept one after the other (live mode
    // left and entered again, a log continued later): not measured, and not
    // missed either.
    uint64_t pauses() const { return pauses_; }
    uint64_t pausedSeconds() const { return pausedSeconds_; }
    uint64_t unlistedSegments() const { return unlisted_; }
    // A-weighted measured seconds whose level was above 80, 85, 87 dB(A).
    const uint64_t (&secondsAbove() const)[3] { return above_; }

private:
    ExposureTally exposure_;
    std::vector<Segment> segments_;
    uint64_t unlisted_ = 0, pauses_ = 0, pausedSeconds_ = 0;
    uint64_t above_[3] = {};
    bool any_ = false;
    int64_t firstMs_ = 0, lastMs_ = 0;
    uint32_t segment_ = 0;
    uint8_t weighting_ = 0, timeConstant_ = 0;
};

// The calibration checks of the device around the period.
struct CalibrationChecks {
    std::optional<records::CalibrationEvent> before;  // the last check before the start
    std::optional<records::CalibrationEvent> after;   // the first check after the end
    std::size_t during = 0;                           // calibrations and checks within the period
    std::string problem;                              // why the records could not be read; empty when they could
    std::string localOnly;  // why a department's records were this computer's alone; empty otherwise
};
// The dosimeter's serial as the window shows it and the calibration records
// keep it; level logs and histories carry the USB serial it comes from.
std::string recordsSerialOf(const std::string &usbSerial);

// Reads them from the store (null: no store, `problem` says why).
CalibrationChecks checksAround(records::RecordStore *store, const std::string &serial, int64_t startMs, int64_t endMs,
                               const std::string &problem = {});

// Everything the report states.
struct ReportFacts {
    LevelCsvMetadata meta;          // serial, firmware, offset, gain; program: what recorded the levels
    std::string deviceDescription;  // empty when not known
    std::string program;            // what writes the report, with its version
    std::time_t generated = 0;
    ExposureSummary summary;  // over the reported seconds, Te applied
    PeriodTally period;
    bool chartComplete = true;  // false: the chart shows only the newest day
    CalibrationChecks checks;
};

// Reads a level CSV into the ring (the chart's seconds: the newest day) and
// the period's tally (all of it). The log's facts go into `facts` (metadata,
// period, whether the chart shows all). False with the reason when
// the log is refused or holds no second.
bool readLogFacts(std::istream &in, LevelRing &ring, ReportFacts &facts, std::string &error);

struct ReportOptions {
    Language language = Language::Polish;
    std::string title;  // free text: place, worker, task
};

Document reportDocument(const ReportFacts &facts, const ReportOptions &options);

}  // namespace vt::report
