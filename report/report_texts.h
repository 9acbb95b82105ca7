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
    BySegment,
    SectionMeasurement,
    Start,
    End,
    MeasuredTime,
    TimeAWeighted,
    TimeNotAWeighted,
    MissedSeconds,
    CalibrationSeconds,
    CalibrationStretch,
    PeriodNote,
    GapNote,
    NoGaps,
    Pauses,
    Segments,
    SegmentLine,
    SegmentGain,
    MoreSegments,
    SectionResults,
    EquivalentLevel,
    Lex8h,
    DirectiveVerdict,
    ActionBelow,
    ActionLowerReached,
    ActionLowerExceeded,
    ActionUpperReached,
    ActionUpperExceeded,
    LimitNotJudged,
    LimitAboveUnprotected,
    Lex8hWithTe,
    Lex8hWithoutTe,
    Lex8hWithoutTePartlyA,
    DailyDose,
    OshaDose,
    DoseOverTe,
    DoseOverMeasured,
    NoAWeightedData,
    TeRefused,
    MaxPeakC,
    MaxPeakZ,
    PeakNotJudged,
    SecondsAbove,
    SecondsAboveValue,
    Overloads,
    SectionChart,
    ChartNewestDay,
    SectionCalibration,
    CheckBefore,
    CheckAfter,
    CheckEarlier,
    AdjustedAfter,
    During,
    MoreDuring,
    CheckNone,
    CheckLine,
    KindCheck,
    KindCalibration,
    CheckFailed,
    CalibrationAdjusted,
    CalibrationRejected,
    CheckDifference,
    Verdict,
    VerdictValid,
    VerdictDiscard,
    RuleBeforeFailed,
    RuleAfterFailed,
    RuleDifference,
    VerdictNoChecks,
    VerdictNoCheckAfter,
    VerdictNoCheckBefore,
    VerdictAdjustedAfter,
    ChecksRule,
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
// The same for a text of another table.
std::string fillPattern(std::string_view pattern, std::initializer_list<std::string_view> values);
// A text about a count: "%1" is the count, and "{one|few|many}" (Polish) or
// "{one|other}" (English) the forms of its noun; "%2" is `second`.
std::string fillCount(Text id, Language language, uint64_t count, std::string_view second = {});

}  // namespace vt::report
