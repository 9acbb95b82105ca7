// A small level log for the report tests: an A-weighted segment (30 s at
// 82 dB, 30 s at 88 dB), five missed seconds, a C-weighted segment (30 s at
// 100 dB(C), peaks of 136 dB(C)); and calibration checks around it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exposure/level_csv.h"
#include "exposure/level_record.h"
#include "records/records.h"
#include "report/report_document.h"

namespace vt::test {

inline constexpr int64_t kLogStartMs = 1'797'238'800'000;  // 2026-12-14T09:00:00Z
inline constexpr const char *kLogSerial = "S012399";       // as USB reports it
inline constexpr const char *kShownSerial = "012399";      // as the window shows it and the records keep it

// The metadata of a log of the vtconf-cli of dosimeter `serial` starting at `startMs`.
LevelCsvMetadata fixtureMetadata(const std::string &serial = kLogSerial, int64_t startMs = kLogStartMs);
// The seconds of the log; `cOnly` makes every measured second C-weighted.
std::vector<SecondRecord> fixtureSeconds(bool cOnly = false);
// The log as the writer writes it (metadata, header, one line a second).
std::string fixtureCsv(bool cOnly = false);
// The bounds of the log's measured period: its first second began a second
// before its time; its last second ended at its time.
int64_t fixtureStartMs();
int64_t fixtureEndMs();

// A check of a dosimeter (the fixture's by default) at `utcMs`: Lref 94 dB,
// measured 94 + deviation.
records::CalibrationEvent fixtureCheck(int64_t utcMs, double deviationDb, const std::string &serial = kShownSerial);

// The value of the row captioned `label` in any section of a report; "?" when none.
std::string documentRow(const report::Document &d, const std::string &label);
// Whether a note of any section of a report holds `part`.
bool documentHasNote(const report::Document &d, const std::string &part);

}  // namespace vt::test
