// The report's one table of texts.
#include "report/report_texts.h"

#include <array>

#include "text/plurals.h"

namespace vt::report {

namespace {

struct Entry {
    Text id;
    const char *pl, *en;
};

// In the order of Text, checked at compile time below.
constexpr Entry kTexts[] = {
    {Text::Heading, "Raport z pomiaru ekspozycji na hałas", "Noise exposure report"},
    {Text::GeneratedBy, "Sporządzono %1 programem %2", "Generated %1 by %2"},
    {Text::Page, "strona %1 z %2", "page %1 of %2"},
    {Text::SectionInstrument, "Przyrząd", "Instrument"},
    {Text::Device, "Miernik", "Device"},
    {Text::Serial, "Numer seryjny", "Serial number"},
    {Text::Firmware, "Oprogramowanie przyrządu", "Firmware"},
    {Text::Program, "Program", "Program"},
    {Text::RecordedBy, "%1; poziomy zapisał %2", "%1; levels recorded by %2"},
    {Text::LevelOffset, "Przesunięcie poziomu", "Level offset"},
    {Text::CalibrationGain, "Wzmocnienie kalibracji", "Calibration gain"},
    {Text::BySegment, "różne w odcinkach: %1", "by segment: %1"},
    {Text::SectionMeasurement, "Pomiar", "Measurement"},
    {Text::Start, "Początek", "Start"},
    {Text::End, "Koniec", "End"},
    {Text::MeasuredTime, "Czas zmierzony (ekspozycja)", "Measured time (exposure)"},
    {Text::TimeAWeighted, "w tym z charakterystyką A", "of it A-weighted"},
    {Text::TimeNotAWeighted, "w tym z charakterystyką C lub Z", "of it C- or Z-weighted"},
    {Text::MissedSeconds, "Sekundy bez danych", "Seconds without data"},
    {Text::CalibrationSeconds, "Sekundy sprawdzeń i kalibracji (nie są ekspozycją)",
     "Seconds of calibration checks and runs (not exposure)"},
    {Text::CalibrationStretch, "%1 – %2: %3 s", "%1 – %2: %3 s"},
    {Text::PeriodNote,
     "Każda sekunda obejmuje sekundę przed swoim czasem; początek i koniec to granice zmierzonego okresu sekund "
     "ekspozycji.",
     "Each second covers the second before its time; start and end are the bounds of the measured period of exposure "
     "seconds."},
    {Text::GapNote, "Pomiar ma przerwy (%1 s bez danych): wyniki obejmują tylko zmierzone sekundy.",
     "The period has gaps (%1 s without data): the figures cover the measured seconds only."},
    {Text::NoGaps, "Pomiar bez przerw.", "No gaps in the period."},
    {Text::Pauses, "Zapis wstrzymano %1 {raz|razy|razy}, łącznie na %2: ten czas nie jest wliczony.",
     "The log was paused %1 {time|times}, %2 in all: that time is not counted."},
    {Text::Segments, "Odcinki", "Segments"},
    {Text::SegmentLine, "%1 – %2: charakterystyka %3, stała czasowa %4, %5 zmierzone",
     "%1 – %2: weighting %3, time constant %4, %5 measured"},
    {Text::SegmentGain, ", wzmocnienie %1", ", gain %1"},
    {Text::MoreSegments, "… i %1 {dalszy odcinek|dalsze odcinki|dalszych odcinków}",
     "… and %1 more {segment|segments}"},
    {Text::SectionResults, "Wyniki", "Results"},
    {Text::EquivalentLevel, "Równoważny poziom dźwięku %1", "Equivalent continuous level %1"},
    {Text::Lex8h, "Poziom ekspozycji LEX,8h", "Exposure level LEX,8h"},
    {Text::DirectiveVerdict, "Ocena LEX,8h (dyrektywa 2003/10/WE, art. 3 ust. 1)",
     "LEX,8h judged (Directive 2003/10/EC, art. 3(1))"},
    {Text::ActionBelow, "poniżej %1: poniżej dolnego progu działania", "below %1: below the lower action value"},
    {Text::ActionLowerReached, "%1: dolny próg działania osiągnięty", "%1: lower action value reached"},
    {Text::ActionLowerExceeded, "> %1: dolny próg działania przekroczony", "> %1: lower action value exceeded"},
    {Text::ActionUpperReached, "%2: górny próg działania osiągnięty", "%2: upper action value reached"},
    {Text::ActionUpperExceeded, "> %2: górny próg działania przekroczony", "> %2: upper action value exceeded"},
    {Text::LimitNotJudged,
     "Wartość dopuszczalna %1 dotyczy narażenia z uwzględnieniem tłumienia ochronników słuchu (art. 3 ust. 2 dyrektywy "
     "2003/10/WE); ten pomiar go nie uwzględnia i jej nie ocenia.",
     "The limit value %1 applies to the exposure with the attenuation of the hearing protectors worn (Directive "
     "2003/10/EC, art. 3(2)); this measurement does not include it and does not judge it."},
    {Text::LimitAboveUnprotected,
     "Bez ochronników słuchu powyżej %1; wartość dopuszczalna dotyczy narażenia z uwzględnieniem tłumienia ochronników "
     "(art. 3 ust. 2 dyrektywy 2003/10/WE), którego ten pomiar nie uwzględnia.",
     "Above %1 without hearing protectors; the limit value applies to the exposure with the attenuation of the "
     "protectors worn (Directive 2003/10/EC, art. 3(2)), which this measurement does not include."},
    {Text::Lex8hWithTe,
     "Te = %1 (podany): LEX,8h = LAeq,T + 10·lg(Te / 8 h), LAeq,T z %2 zmierzonych z charakterystyką A",
     "Te = %1 (given): LEX,8h = LAeq,T + 10·lg(Te / 8 h), LAeq,T from %2 measured A-weighted"},
    {Text::Lex8hWithoutTe, "bez Te: poza zmierzonym czasem brak ekspozycji, LEX,8h = LAeq,T + 10·lg(T / 8 h)",
     "without Te: no exposure outside the measured time, LEX,8h = LAeq,T + 10·lg(T / 8 h)"},
    {Text::Lex8hWithoutTePartlyA,
     "bez Te: LEX,8h = LAeq,T + 10·lg(T / 8 h) z T = %1 zmierzonych z charakterystyką A; %2 zmierzono z "
     "charakterystyką C lub Z i ta ekspozycja nie jest w LEX,8h ani w dawkach (podaj Te)",
     "without Te: LEX,8h = LAeq,T + 10·lg(T / 8 h) with T = %1 measured A-weighted; %2 was measured C- or Z-weighted "
     "and that exposure is in neither LEX,8h nor the doses (give Te)"},
    {Text::DailyDose, "Dawka dzienna (85 dB(A), 8 h, 3 dB)", "Daily dose (85 dB(A), 8 h, 3 dB)"},
    {Text::OshaDose, "Dawka OSHA (90 dB(A), 8 h, 5 dB)", "OSHA dose (90 dB(A), 8 h, 5 dB)"},
    {Text::DoseOverTe, "%1  (za Te = %2)", "%1  (over Te = %2)"},
    {Text::DoseOverMeasured, "%1  (za %2 zmierzonych z charakterystyką A)", "%1  (over %2 measured A-weighted)"},
    {Text::NoAWeightedData, "brak danych z charakterystyką A: wielkości określone dla dB(A) nie są podane",
     "no A-weighted data: the figures defined for dB(A) are not given"},
    {Text::TeRefused, "Te odrzucony: %1", "Te refused: %1"},
    {Text::MaxPeakC, "Maksymalny poziom szczytowy LCpeak", "Highest peak level LCpeak"},
    {Text::MaxPeakZ, "Maksymalny poziom szczytowy LZpeak", "Highest peak level LZpeak"},
    {Text::PeakNotJudged, "nie oceniany: wartości 135 / 137 / 140 dB(C) dotyczą szczytów z charakterystyką C",
     "not judged: the 135 / 137 / 140 dB(C) values apply to C-weighted peaks"},
    {Text::SecondsAbove, "Sekundy z LAeq,1s powyżej 80 / 85 / 87 dB (poziomy sekundowe, nie ocena narażenia)",
     "Seconds with LAeq,1s above 80 / 85 / 87 dB (one-second levels, not an exposure verdict)"},
    {Text::SecondsAboveValue, "%1 / %2 / %3 s", "%1 / %2 / %3 s"},
    {Text::Overloads, "Sekundy z przeciążeniem", "Overloaded seconds"},
    {Text::SectionChart, "Poziom w czasie", "Level over time"},
    {Text::ChartNewestDay, "Wykres obejmuje ostatnią dobę zapisu; wyniki cały zapis.",
     "The chart shows the newest day of the log; the figures cover all of it."},
    {Text::SectionCalibration, "Sprawdzenia kalibracji (ISO 9612)", "Calibration checks (ISO 9612)"},
    {Text::CheckBefore, "Ostatnie przed pomiarem", "Last before the measurement"},
    {Text::CheckAfter, "Pierwsze po pomiarze", "First after the measurement"},
    {Text::CheckEarlier, "Ostatnie przed pomiarem, z wcześniejszego dnia (nie liczy się)",
     "Last before, on an earlier day (does not count)"},
    {Text::AdjustedAfter, "Kalibracja po pomiarze (zmieniła przyrząd)",
     "Calibration after the measurement (changed the instrument)"},
    {Text::During, "W czasie pomiaru", "During the measurement"},
    {Text::MoreDuring, "… i %1 {dalsze zdarzenie|dalsze zdarzenia|dalszych zdarzeń}", "… and %1 more {event|events}"},
    {Text::CheckNone, "brak", "none"},
    {Text::CheckLine, "%1, %2: Lref %3 dB, zmierzono %4 dB (%5 dB)", "%1, %2: Lref %3 dB, measured %4 dB (%5 dB)"},
    {Text::KindCheck, "sprawdzenie", "check"},
    {Text::KindCalibration, "kalibracja", "calibration"},
    {Text::CheckFailed, "poza ±0,5 dB od Lref", "outside ±0.5 dB of Lref"},
    {Text::CalibrationAdjusted, "wzmocnienie ustawione: odniesienie na Lref", "gain set: a reference at Lref"},
    {Text::CalibrationRejected, "odrzucona, nic nie zmieniła", "rejected, changed nothing"},
    {Text::CheckDifference, "Różnica między sprawdzeniami", "Difference between the checks"},
    {Text::Verdict, "Ocena", "Verdict"},
    {Text::VerdictValid, "ISO 9612: wyniki ważne (oba sprawdzenia w granicach ±0,5 dB od Lref, różnica ≤ 0,5 dB)",
     "ISO 9612: results valid (both checks within ±0.5 dB of Lref, 0.5 dB or less apart)"},
    {Text::VerdictDiscard, "ISO 9612: wyniki do odrzucenia: %1", "ISO 9612: results to be discarded: %1"},
    {Text::RuleBeforeFailed, "sprawdzenie przed pomiarem poza ±0,5 dB od Lref",
     "the check before is more than 0.5 dB from Lref"},
    {Text::RuleAfterFailed, "sprawdzenie po pomiarze poza ±0,5 dB od Lref",
     "the check after is more than 0.5 dB from Lref"},
    {Text::RuleDifference, "sprawdzenia różnią się o %1 dB, więcej niż 0,5 dB",
     "the checks are %1 dB apart, more than 0.5 dB"},
    {Text::VerdictNoChecks, "brak sprawdzeń kalibracji: wyniki niepotwierdzone",
     "no calibration checks: results unconfirmed"},
    {Text::VerdictNoCheckAfter, "brak sprawdzenia po pomiarze: wyniki niepotwierdzone",
     "no check after the measurement: results unconfirmed"},
    {Text::VerdictNoCheckBefore, "brak sprawdzenia przed pomiarem: wyniki niepotwierdzone",
     "no check before the measurement: results unconfirmed"},
    {Text::VerdictAdjustedAfter, "brak sprawdzenia po pomiarze (po nim przyrząd skalibrowano): wyniki niepotwierdzone",
     "no check after the measurement (the instrument was calibrated after it): results unconfirmed"},
    {Text::ChecksRule,
     "Przed pomiarem liczy się ostatnie sprawdzenie lub przyjęta kalibracja z dnia jego początku (czas lokalny), po "
     "pomiarze pierwsze sprawdzenie po jego końcu (ISO 9612:2009, 5.2).",
     "Before: the last check or accepted calibration on the day the measurement began (local time); after: the first "
     "check after its end (ISO 9612:2009, 5.2)."},
    {Text::RecordsUnavailable, "Rejestr kalibracji niedostępny: %1", "Calibration records unavailable: %1"},
    {Text::RecordsLocalOnly, "Rejestr działu niedostępny (%1): sprawdzenia tylko z tego komputera",
     "Department records unavailable (%1): this computer's checks only"},
    {Text::PreparedBy, "Sporządził(a)", "Prepared by"},
    {Text::Date, "Data", "Date"},
    {Text::Signature, "Podpis", "Signature"},
    {Text::ChartCalibrationCaption, "kalibracja", "calibration"},
    {Text::ChartLineLower, "LEX,8h 80 dB(A): dolny próg działania", "LEX,8h 80 dB(A): lower action value"},
    {Text::ChartLineUpper, "LEX,8h 85 dB(A): górny próg działania", "LEX,8h 85 dB(A): upper action value"},
    {Text::ChartLineLimit, "LEX,8h 87 dB(A): wartość dopuszczalna (z ochronnikami)",
     "LEX,8h 87 dB(A): limit value (with hearing protectors)"},
    {Text::ChartPeakLower, "135 dB(C) szczyt: dolny próg", "135 dB(C) peak: lower action value"},
    {Text::ChartPeakUpper, "137 dB(C) szczyt: górny próg", "137 dB(C) peak: upper action value"},
    {Text::ChartPeakLimit, "140 dB(C) szczyt: wartość dopuszczalna (z ochronnikami)",
     "140 dB(C) peak: limit value (with hearing protectors)"},
    {Text::ChartNoData, "Brak danych w widocznym przedziale", "No data in the range shown"},
    {Text::ChartOtherWeighting, "inna charakterystyka", "other weighting"},
    {Text::ChartCalibrationLegend, "kalibracja (nie ekspozycja)", "calibration (not exposure)"},
    {Text::ChartOverload, "przeciążenie", "overload"},
    {Text::ChartSetting, "Charakterystyka %1, stała czasowa %2", "Weighting %1, time constant %2"},
    {Text::ChartFrozen, "ZATRZYMANY", "STOPPED"},
    {Text::ChartStale, "brak danych od %1 s", "no data for %1 s"},
    {Text::ChartScrollStopped, "przewijanie wstrzymane (End: bieżące)", "scrolling stopped (End: newest)"},
    {Text::SurveyHeading, "Sprawozdanie z pomiaru hałasu (ISO 9612)", "Noise exposure survey (ISO 9612)"},
    {Text::SurveyFooter, "Pomiar ISO 9612: %1 · %2", "ISO 9612 survey: %1 · %2"},
    {Text::SurveyUnsaved, "(niezapisany)", "(not saved)"},
    {Text::SectionSurveyResult, "Wynik", "Result"},
    {Text::SurveyStrategy, "Strategia pomiaru", "Measurement strategy"},
    {Text::StrategyTask, "oparta na zadaniach (ISO 9612:2009, pkt 9)", "task-based (ISO 9612:2009, clause 9)"},
    {Text::StrategyJob, "oparta na stanowisku pracy (ISO 9612:2009, pkt 10)", "job-based (ISO 9612:2009, clause 10)"},
    {Text::StrategyFullDay, "całodzienna (ISO 9612:2009, pkt 11)", "full-day (ISO 9612:2009, clause 11)"},
    {Text::ExpandedUncertainty, "Niepewność rozszerzona U", "Expanded uncertainty U"},
    {Text::ExpandedValue, "%1 dB (k = 1,65: jednostronny przedział 95 %)", "%1 dB (k = 1.65: one-sided 95 %)"},
    {Text::UncertaintyNotComputed, "niepewności nie obliczono (tablica C.4 nie podaje wartości)",
     "uncertainty not computed (Table C.4 gives no value)"},
    {Text::LexPlusU, "LEX,8h + U", "LEX,8h + U"},
    {Text::VerdictLexPlusU, "Ocena LEX,8h + U (dyrektywa 2003/10/WE, art. 3 ust. 1)",
     "LEX,8h + U judged (Directive 2003/10/EC, art. 3(1))"},
    {Text::ChecksVerdict, "Sprawdzenia kalibracji (ISO 9612:2009, 5.2)", "Calibration checks (ISO 9612:2009, 5.2)"},
    {Text::StandardVerdict, "Zgodność z ISO 9612:2009", "ISO 9612:2009"},
    {Text::StandardMet, "pomiar spełnia wymagania normy co do liczby i rozrzutu próbek",
     "the survey meets the standard's sampling rules"},
    {Text::StandardNotMet, "pomiar nie spełnia wymagań normy (powody poniżej)",
     "the survey does not meet the standard (reasons below)"},
    {Text::FindingNotMet, "Niespełnione: %1", "Not met: %1"},
    {Text::FindingNote, "Uwaga: %1", "Note: %1"},
    {Text::SectionSurveyWho, "Pomiar", "Measurement"},
    {Text::Company, "Firma", "Company"},
    {Text::Workplace, "Miejsce pracy", "Workplace"},
    {Text::Workers, "Pracownicy (grupa o jednorodnym narażeniu)", "Workers (homogeneous exposure group)"},
    {Text::GroupSize, "Liczebność grupy", "Group size"},
    {Text::Job, "Stanowisko", "Job"},
    {Text::MeasuredBy, "Pomiar wykonał(a)", "Measured by"},
    {Text::MeasurementPeriod, "Próbki mierzono", "Samples measured"},
    {Text::SectionWorkAnalysis, "Analiza pracy", "Work analysis"},
    {Text::EffectiveDuration, "Czas ekspozycji Te", "Effective duration Te"},
    {Text::TeSumOfTasks, "%1 (suma czasów zadań)", "%1 (the tasks' durations added up)"},
    {Text::NominalDay, "Dzień nominalny", "Nominal day"},
    {Text::ColumnTask, "Zadanie", "Task"},
    {Text::ColumnTm, "Tm", "Tm"},
    {Text::ColumnU1b, "u1b", "u1b"},
    {Text::ColumnSampleCount, "Próbki", "Samples"},
    {Text::Total, "Razem", "Total"},
    {Text::SamplesCount, "Liczba próbek N", "Number of samples N"},
    {Text::SectionTask, "Zadanie %1: %2", "Task %1: %2"},
    {Text::SectionSamples, "Próbki", "Samples"},
    {Text::ColumnSample, "Próbka", "Sample"},
    {Text::ColumnLog, "Zapis (plik)", "Log (file)"},
    {Text::ColumnStart, "Początek", "Start"},
    {Text::ColumnEnd, "Koniec", "End"},
    {Text::ColumnMeasured, "Czas zmierzony", "Measured time"},
    {Text::ColumnLevel, "LAeq,T", "LAeq,T"},
    {Text::MeasuredWithMissed, "%1 (%2 s bez danych)", "%1 (%2 s without data)"},
    {Text::TaskSummary, "L(m) = %1 dB; LEX,8h,m = L(m) + 10·lg(Tm / 8 h) = %2 dB; różnica skrajnych próbek %3 dB",
     "L(m) = %1 dB; LEX,8h,m = L(m) + 10·lg(Tm / 8 h) = %2 dB; the samples differ by %3 dB"},
    {Text::SampledSummary, "Lp,A,eqTe = %1 dB; LEX,8h = Lp,A,eqTe + 10·lg(Te / 8 h) = %2 dB",
     "Lp,A,eqTe = %1 dB; LEX,8h = Lp,A,eqTe + 10·lg(Te / 8 h) = %2 dB"},
    {Text::SectionUncertainty, "Niepewność (ISO 9612:2009, zał. C)", "Uncertainty (ISO 9612:2009, Annex C)"},
    {Text::ColumnContribution, "wkład do u² [dB²]", "share of u² [dB²]"},
    {Text::InstrumentU2, "u2 (przyrząd, tabl. C.5)", "u2 (instrument, Table C.5)"},
    {Text::MicrophoneU3, "u3 (położenie mikrofonu)", "u3 (microphone position)"},
    {Text::SamplesU1, "u1 (odchylenie standardowe poziomów próbek)", "u1 (standard deviation of the samples' levels)"},
    {Text::SamplingC1U1, "c1·u1 (tabl. C.4)", "c1·u1 (Table C.4)"},
    {Text::CombinedU, "Złożona niepewność standardowa u", "Combined standard uncertainty u"},
    {Text::BudgetSummary, "u² = %1 dB²; u = %2 dB; U = 1,65·u = %3 dB", "u² = %1 dB²; u = %2 dB; U = 1.65·u = %3 dB"},
    {Text::TaskUncertaintyRule,
     "u² = Σ c1a²·(u1a² + u2² + u3²) + Σ (c1b·u1b)²; u1a = √(Σ (L(m,n) − średnia)² / (N·(N − 1))); c1a = (Tm / 8 "
     "h)·10^(0,1·(L(m) − LEX,8h)); c1b = 4,34·c1a / Tm; U = 1,65·u.",
     "u² = Σ c1a²·(u1a² + u2² + u3²) + Σ (c1b·u1b)²; u1a = √(Σ (L(m,n) − mean)² / (N·(N − 1))); c1a = (Tm / 8 "
     "h)·10^(0.1·(L(m) − LEX,8h)); c1b = 4.34·c1a / Tm; U = 1.65·u."},
    {Text::SampledUncertaintyRule,
     "u² = (c1·u1)² + u2² + u3²; u1 = √(Σ (L(n) − średnia)² / (N − 1)); c1·u1 z tablicy C.4; U = 1,65·u.",
     "u² = (c1·u1)² + u2² + u3²; u1 = √(Σ (L(n) − mean)² / (N − 1)); c1·u1 from Table C.4; U = 1.65·u."},
    {Text::SectionInstrumentCalibrator, "Przyrząd i kalibrator", "Instrument and calibrator"},
    {Text::InstrumentClass, "Rodzaj przyrządu", "Kind of instrument"},
    {Text::ClassPersonal, "miernik ekspozycji dźwiękowej (dozymetr), IEC 61252",
     "personal sound exposure meter (dosimeter), IEC 61252"},
    {Text::ClassMeter1, "miernik poziomu dźwięku klasy 1, IEC 61672-1", "sound level meter, class 1, IEC 61672-1"},
    {Text::ClassMeter2, "miernik poziomu dźwięku klasy 2, IEC 61672-1", "sound level meter, class 2, IEC 61672-1"},
    {Text::InstrumentVerification, "Ostatnie wzorcowanie laboratoryjne przyrządu",
     "Instrument's last laboratory verification"},
    {Text::MicrophonePosition, "Położenie mikrofonu", "Microphone position"},
    {Text::Calibrator, "Kalibrator akustyczny", "Sound calibrator"},
    {Text::CalibratorSerial, "nr %1", "serial %1"},
    {Text::CalibratorClass, "klasa %1 (IEC 60942)", "class %1 (IEC 60942)"},
    {Text::CalibratorVerification, "Ostatnie wzorcowanie laboratoryjne kalibratora",
     "Calibrator's last laboratory verification"},
    {Text::SeriesSamples, "Próbki %1", "Samples %1"},
    {Text::SeriesRule,
     "Próbki zmierzone między tymi samymi sprawdzeniami jednego przyrządu tworzą serię; każdą serię ocenia się jak "
     "jeden pomiar.",
     "Samples measured between the same checks of one instrument make a series; each series is judged as one "
     "measurement."},
    {Text::ChecksAllValid, "ISO 9612: wyniki ważne (każda seria między sprawdzeniami w granicach ±0,5 dB)",
     "ISO 9612: results valid (every series between checks within ±0.5 dB)"},
    {Text::ChecksOfSeries, "próbki %1: %2", "samples %1: %2"},
    {Text::SectionConditions, "Warunki pomiaru", "Conditions"},
    {Text::WorkingConditions, "Warunki pracy", "Working conditions"},
    {Text::NoiseSources, "Źródła hałasu", "Noise sources"},
    {Text::UnusualEvents, "Zdarzenia nietypowe i fałszywe wkłady", "Unusual events and false contributions"},
    {Text::SurveyCharts, "Poziom w czasie: próbki", "Level over time: the samples"},
    {Text::SampleChartCaption, "Próbka %1 (%2): %3, %4 – %5, LAeq,T %6 dB",
     "Sample %1 (%2): %3, %4 – %5, LAeq,T %6 dB"},
    {Text::SampleChartCaptionPlain, "Próbka %1: %2, %3 – %4, LAeq,T %5 dB", "Sample %1: %2, %3 – %4, LAeq,T %5 dB"},
};
static_assert(std::size(kTexts) == std::size_t(Text::Count), "one entry per text");

constexpr bool inOrder() {
    for (std::size_t i = 0; i < std::size(kTexts); ++i)
        if (kTexts[i].id != Text(i)) return false;
    return true;
}
static_assert(inOrder(), "entries in the order of Text");

}  // namespace

std::optional<Language> languageNamed(std::string_view name) {
    if (name == "pl") return Language::Polish;
    if (name == "en") return Language::English;
    return std::nullopt;
}

const char *text(Text id, Language language) {
    const Entry &e = kTexts[std::size_t(id)];
    return language == Language::Polish ? e.pl : e.en;
}

std::string fill(Text id, Language language, std::initializer_list<std::string_view> values) {
    return fillPattern(text(id, language), values);
}

std::string fillCount(Text id, Language language, uint64_t count, std::string_view second) {
    const std::string t = language == Language::Polish ? withPolishPlural(text(id, language), count)
                                                       : withEnglishPlural(text(id, language), count);
    return fillPattern(t, {std::to_string(count), second});
}

}  // namespace vt::report
