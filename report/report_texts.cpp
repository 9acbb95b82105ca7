// The report's one table of texts.
#include "report/report_texts.h"

#include <array>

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
    {Text::SectionMeasurement, "Pomiar", "Measurement"},
    {Text::Start, "Początek", "Start"},
    {Text::End, "Koniec", "End"},
    {Text::MeasuredTime, "Czas zmierzony", "Measured time"},
    {Text::MissedSeconds, "Sekundy bez danych", "Seconds without data"},
    {Text::GapNote, "Pomiar ma przerwy (%1 s bez danych): wyniki obejmują tylko zmierzone sekundy.",
     "The period has gaps (%1 s without data): the figures cover the measured seconds only."},
    {Text::NoGaps, "Pomiar bez przerw.", "No gaps in the period."},
    {Text::Pauses, "Zapis wstrzymano %1 raz(y), łącznie na %2: ten czas nie jest wliczony.",
     "The log was paused %1 time(s), %2 in all: that time is not counted."},
    {Text::Segments, "Odcinki", "Segments"},
    {Text::SegmentLine, "%1 – %2: charakterystyka %3, stała czasowa %4, %5 zmierzone",
     "%1 – %2: weighting %3, time constant %4, %5 measured"},
    {Text::MoreSegments, "… i %1 dalszych odcinków", "… and %1 more segments"},
    {Text::SectionResults, "Wyniki", "Results"},
    {Text::EquivalentLevel, "Równoważny poziom dźwięku %1", "Equivalent continuous level %1"},
    {Text::Lex8h, "Poziom ekspozycji LEX,8h", "Exposure level LEX,8h"},
    {Text::Lex8hWithTe, "Te = %1 (podany): LEX,8h = LAeq,Te + 10·lg(Te / 8 h)",
     "Te = %1 (given): LEX,8h = LAeq,Te + 10·lg(Te / 8 h)"},
    {Text::Lex8hWithoutTe, "bez Te: poza zmierzonym czasem brak ekspozycji, LEX,8h = LAeq,T + 10·lg(T / 8 h)",
     "without Te: no exposure outside the measured time, LEX,8h = LAeq,T + 10·lg(T / 8 h)"},
    {Text::DailyDose, "Dawka dzienna (85 dB(A), 8 h, 3 dB)", "Daily dose (85 dB(A), 8 h, 3 dB)"},
    {Text::OshaDose, "Dawka OSHA (90 dB(A), 8 h, 5 dB)", "OSHA dose (90 dB(A), 8 h, 5 dB)"},
    {Text::OshaMeasuredOnly, "dawka OSHA obejmuje tylko zmierzone sekundy",
     "the OSHA dose covers the measured seconds only"},
    {Text::NoAWeightedData, "brak danych z charakterystyką A: wielkości określone dla dB(A) nie są podane",
     "no A-weighted data: the figures defined for dB(A) are not given"},
    {Text::PartlyAWeighted, "LEX,8h i dawki z %1 s z charakterystyką A",
     "LEX,8h and the doses from %1 s of A-weighted data"},
    {Text::MaxPeak, "Maksymalny poziom szczytowy", "Maximum peak level"},
    {Text::PeakBelowAction, "poniżej 135 dB(C)", "below 135 dB(C)"},
    {Text::PeakLowerAction, "≥ 135 dB(C): dolny próg działania przekroczony",
     "≥ 135 dB(C): lower action value exceeded"},
    {Text::PeakUpperAction, "≥ 137 dB(C): górny próg działania przekroczony",
     "≥ 137 dB(C): upper action value exceeded"},
    {Text::PeakLimit, "≥ 140 dB(C): wartość dopuszczalna przekroczona", "≥ 140 dB(C): limit value exceeded"},
    {Text::PeakNotCWeighted, "progi 135/137/140 dB(C) tylko dla szczytów z charakterystyką C",
     "the 135/137/140 dB(C) values apply to C-weighted peaks only"},
    {Text::SecondsAbove, "Sekundy powyżej 80 / 85 / 87 dB(A)", "Seconds above 80 / 85 / 87 dB(A)"},
    {Text::SecondsAboveValue, "%1 / %2 / %3 s", "%1 / %2 / %3 s"},
    {Text::Overloads, "Sekundy z przeciążeniem", "Overloaded seconds"},
    {Text::SectionChart, "Poziom w czasie", "Level over time"},
    {Text::ChartNewestDay, "Wykres obejmuje ostatnią dobę zapisu; wyniki cały zapis.",
     "The chart shows the newest day of the log; the figures cover all of it."},
    {Text::SectionCalibration, "Sprawdzenia kalibracji (ISO 9612)", "Calibration checks (ISO 9612)"},
    {Text::CheckBefore, "Ostatnie przed pomiarem", "Last before the measurement"},
    {Text::CheckAfter, "Pierwsze po pomiarze", "First after the measurement"},
    {Text::CheckNone, "brak", "none"},
    {Text::CheckLine, "%1, %2: Lref %3 dB, zmierzono %4 dB (%5 dB)", "%1, %2: Lref %3 dB, measured %4 dB (%5 dB)"},
    {Text::KindCheck, "sprawdzenie", "check"},
    {Text::KindCalibration, "kalibracja", "calibration"},
    {Text::CheckFailed, "poza ±0,5 dB od Lref", "outside ±0.5 dB of Lref"},
    {Text::CheckDifference, "Różnica między sprawdzeniami", "Difference between the checks"},
    {Text::Verdict, "Ocena", "Verdict"},
    {Text::VerdictValid, "różnica ≤ 0,5 dB: wyniki ważne", "difference ≤ 0.5 dB: results valid"},
    {Text::VerdictDoubtful, "> 0,5 dB: wyniki wątpliwe", "> 0.5 dB: results in doubt"},
    {Text::VerdictNoChecks, "brak sprawdzeń kalibracji", "no calibration checks"},
    {Text::VerdictNoCheckAfter, "brak sprawdzenia po pomiarze: wyniki niepotwierdzone",
     "no check after the measurement: results unconfirmed"},
    {Text::VerdictNoCheckBefore, "brak sprawdzenia przed pomiarem: wyniki niepotwierdzone",
     "no check before the measurement: results unconfirmed"},
    {Text::EventsDuring, "W czasie pomiaru: %1 zdarzeń kalibracji", "During the measurement: %1 calibration events"},
    {Text::RecordsUnavailable, "Rejestr kalibracji niedostępny: %1", "Calibration records unavailable: %1"},
    {Text::RecordsLocalOnly, "Rejestr działu niedostępny (%1): sprawdzenia tylko z tego komputera",
     "Department records unavailable (%1): this computer's checks only"},
    {Text::PreparedBy, "Sporządził(a)", "Prepared by"},
    {Text::Date, "Data", "Date"},
    {Text::Signature, "Podpis", "Signature"},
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
    const std::string_view t = text(id, language);
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const std::size_t n = i + 1 < t.size() ? std::size_t(t[i + 1] - '1') : values.size();
        if (t[i] == '%' && n < values.size()) {
            out += values.begin()[n];
            ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

}  // namespace vt::report
