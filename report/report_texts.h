// The exposure report's texts, Polish and English, in one table. No Qt.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vt::report {

enum class Language : uint8_t { Polish, English };

// "pl" or "en"; nothing for any other name.
std::optional<Language> languageNamed(std::string_view name);

// Every text of the report. "%1", "%2" mark where values go (see fill).
enum class Text : int {
    Heading,
    GeneratedBy,
    Page,
    SectionInstrument,
    Device,
    Serial,
    Firmware,
    Program,
    RecordedBy,
    LevelOffset,
    CalibrationGain,
    SectionMeasurement,
    Start,
    End,
    MeasuredTime,
    MissedSeconds,
    GapNote,
    NoGaps,
    Pauses,
    Segments,
    SegmentLine,
    MoreSegments,
    SectionResults,
    EquivalentLevel,
    Lex8h,
    Lex8hWithTe,
    Lex8hWithoutTe,
    DailyDose,
    OshaDose,
    OshaMeasuredOnly,
    NoAWeightedData,
    PartlyAWeighted,
    MaxPeak,
    PeakBelowAction,
    PeakLowerAction,
    PeakUpperAction,
    PeakLimit,
    PeakNotCWeighted,
    SecondsAbove,
    SecondsAboveValue,
    Overloads,
    SectionChart,
    ChartNewestDay,
    SectionCalibration,
    CheckBefore,
    CheckAfter,
    CheckNone,
    CheckLine,
    KindCheck,
    KindCalibration,
    CheckFailed,
    CheckDifference,
    Verdict,
    VerdictValid,
    VerdictDoubtful,
    VerdictNoChecks,
    VerdictNoCheckAfter,
    VerdictNoCheckBefore,
    EventsDuring,
    RecordsUnavailable,
    RecordsLocalOnly,
    PreparedBy,
    Date,
    Signature,
    Count
};

// The text in the language, UTF-8.
const char *text(Text id, Language language);

// The text with "%1", "%2", ... replaced by the values, in order.
std::string fill(Text id, Language language, std::initializer_list<std::string_view> values);

}  // namespace vt::report
