// The report tests' level log and checks.
#include "tests/support/report_fixture.h"

namespace vt::test {

std::vector<SecondRecord> fixtureSeconds(bool cOnly) {
    std::vector<SecondRecord> v;
    for (int64_t i = 0; i < 95; ++i) {
        SecondRecord s;
        s.timeMs = kLogStartMs + i * 1000;
        s.serial = serialTextOf(kLogSerial);
        const bool c = cOnly || i >= 65;
        s.weighting = c ? kWeightingC : kWeightingA;
        s.timeConstant = c ? kTimeConstantSlow : kTimeConstantFast;
        s.segment = i >= 65 ? 1 : 0;
        s.measured = i < 60 || i >= 65;
        if (s.measured) {
            s.deviceSeconds = uint32_t(i + 1);
            s.leq = i < 30 ? 82.0f : i < 60 ? 88.0f : 100.0f;
            s.min = s.leq - 2;
            s.max = s.leq + 2;
            s.peak = i < 65 ? 105.0f : 136.0f;
        }
        v.push_back(s);
    }
    return v;
}

LevelCsvMetadata fixtureMetadata(const std::string &serial, int64_t startMs) {
    LevelCsvMetadata m;
    m.program = "vtconf-cli";
    m.serial = serial;
    m.firmware = "v1.07 2009-03-12";
    m.weighting = "A";
    m.timeConstant = "Fast";
    m.levelOffsetDb = 0.0f;
    m.calibrationGain = 1.0f;
    m.start = std::time_t(startMs / 1000);
    return m;
}

std::string fixtureCsv(bool cOnly) {
    const LevelCsvMetadata m = fixtureMetadata();
    LevelCsvWriter w;
    std::string out = w.begin(m);
    for (const SecondRecord &s : fixtureSeconds(cOnly)) out += w.line(s);
    return out;
}

int64_t fixtureStartMs() { return kLogStartMs - 1000; }
int64_t fixtureEndMs() { return kLogStartMs + 94'000; }

records::CalibrationEvent fixtureCheck(int64_t utcMs, double deviationDb, const std::string &serial) {
    records::CalibrationEvent e;
    e.at = {utcMs, 0};
    e.serial = serial;
    e.firmware = "v1.07 2009-03-12";
    e.kind = records::EventKind::Check;
    e.lrefDb = 94.0;
    e.levelBeforeDb = 94.0 + deviationDb;
    e.deviationDb = deviationDb;
    e.accepted = true;
    e.by = {"vtconf-cli", "2.05", "tester"};
    return e;
}

std::string documentRow(const report::Document &d, const std::string &label) {
    for (const auto *sections : {&d.before, &d.after})
        for (const report::Section &s : *sections)
            for (const report::Row &r : s.rows)
                if (r.label == label) return r.value;
    return "?";
}

bool documentHasNote(const report::Document &d, const std::string &part) {
    for (const auto *sections : {&d.before, &d.after})
        for (const report::Section &s : *sections)
            for (const std::string &n : s.notes)
                if (n.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace vt::test
