// The level CSV read back, block by block, line by line.
#include "exposure/level_csv_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

#include "records/records.h"

namespace vt {

namespace {

// The metadata every block must carry: without them the figures cannot be
// named (weighting), placed (serial, start) or traced (offset, gain).
constexpr const char *kRequiredKeys[] = {kMetaProgram,     kMetaSerial,          kMetaWeighting, kMetaTimeConstant,
                                         kMetaLevelOffset, kMetaCalibrationGain, kMetaStart};
// The columns a second is read from; the running figures are recomputed.
constexpr LevelCsvColumn kReadColumns[] = {LevelCsvColumn::Time,         LevelCsvColumn::DeviceSeconds,
                                           LevelCsvColumn::Measured,     LevelCsvColumn::Serial,
                                           LevelCsvColumn::Segment,      LevelCsvColumn::Weighting,
                                           LevelCsvColumn::TimeConstant, LevelCsvColumn::Leq1s,
                                           LevelCsvColumn::Min,          LevelCsvColumn::Max,
                                           LevelCsvColumn::Peak,         LevelCsvColumn::Overload};

const char *columnName(LevelCsvColumn c) {
    for (const LevelCsvColumnInfo &i : kLevelCsvColumns)
        if (i.column == c) return i.name;
    return "";
}

// One CSV line split at commas; quoted fields as the writer quotes them.
std::vector<std::string> splitCsv(const std::string &line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

template <typename T>
bool number(const std::string &text, T &out) {
    const char *end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc() && r.ptr == end;
}

// A level field: empty is no level.
bool level(const std::string &text, float &out) {
    if (text.empty()) {
        out = kNoLevelDb;
        return true;
    }
    return number(text, out);
}

template <typename Name>
std::optional<uint8_t> codeNamed(const std::string &text, Name name) {
    for (uint8_t code = 0; code < kWeightings; ++code)
        if (text == name(code)) return code;
    return std::nullopt;
}

class Reader {
public:
    Reader(LevelCsvLog &log, const std::function<void(const SecondRecord &)> &each, std::string &error)
        : log_(log), each_(each), error_(error) {}

    bool line(std::string text, std::size_t number) {
        lineNo_ = number;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text == kLevelCsvMagic) return beginBlock();
        if (state_ == State::Start) {
            if (text.empty()) return true;
            return fail("no metadata block: not a level log written by vtconf-cli log or the level history window");
        }
        if (state_ == State::Metadata) return metadataLine(text);
        if (text.empty()) return true;
        return dataLine(text);
    }

    bool finish() {
        if (state_ == State::Start) return fail("no metadata block: the file is empty");
        if (state_ == State::Metadata) return fail("the metadata block has no column header");
        return true;
    }

private:
    enum class State { Start, Metadata, Data };

    bool fail(const std::string &what) {
        error_ = lineNo_ ? "line " + std::to_string(lineNo_) + ": " + what : what;
        return false;
    }

    bool beginBlock() {
        state_ = State::Metadata;
        meta_.clear();
        ++log_.blocks;
        segmentBase_ = maxSegment_ + (anySecond_ ? 1 : 0);
        return true;
    }

    bool metadataLine(const std::string &text) {
        if (text.rfind("# ", 0) == 0) {
            const std::size_t colon = text.find(": ", 2);
            const std::size_t end = colon == std::string::npos ? text.size() : colon;
            meta_[text.substr(2, end - 2)] = colon == std::string::npos ? "" : text.substr(colon + 2);
            return true;
        }
        for (const char *key : kRequiredKeys)
            if (!meta_.count(key)) return fail(std::string("the metadata lack '") + key + "'");
        if (meta_[kMetaSerial].empty()) return fail("the metadata name no serial number");
        if (log_.blocks == 1 && !takeMetadata()) return false;
        // The column header: every column read must be there.
        const std::vector<std::string> names = splitCsv(text);
        columns_ = names.size();
        for (std::size_t k = 0; k < std::size(kReadColumns); ++k) {
            const auto at = std::find(names.begin(), names.end(), columnName(kReadColumns[k]));
            if (at == names.end())
                return fail(std::string("the column header lacks '") + columnName(kReadColumns[k]) + "'");
            index_[k] = std::size_t(at - names.begin());
        }
        state_ = State::Data;
        return true;
    }

    bool takeMetadata() {
        LevelCsvMetadata &m = log_.meta;
        m.program = meta_[kMetaProgram];
        m.serial = meta_[kMetaSerial];
        m.firmware = meta_[kMetaFirmware];
        m.weighting = meta_[kMetaWeighting];
        m.timeConstant = meta_[kMetaTimeConstant];
        float v = 0;
        if (!meta_[kMetaLevelOffset].empty()) {
            if (!number(meta_[kMetaLevelOffset], v)) return fail("the level offset is not a number");
            m.levelOffsetDb = v;
        }
        if (!meta_[kMetaCalibrationGain].empty()) {
            if (!number(meta_[kMetaCalibrationGain], v)) return fail("the calibration gain is not a number");
            m.calibrationGain = v;
        }
        const std::optional<int64_t> start = records::parseTime(meta_[kMetaStart]);
        if (!start) return fail("the start time is not an ISO 8601 time");
        m.start = std::time_t(*start / 1000);
        if (meta_.count(kMetaShift) && !meta_[kMetaShift].empty()) {
            double shift = 0;
            if (!number(meta_[kMetaShift], shift) || shift <= 0) return fail("the shift length is not a number");
            m.shiftSeconds = shift;
        }
        return true;
    }

    bool dataLine(const std::string &text) {
        const std::vector<std::string> f = splitCsv(text);
        if (f.size() != columns_)
            return fail("expected " + std::to_string(columns_) + " fields, found " + std::to_string(f.size()));
        auto field = [&](LevelCsvColumn c) -> const std::string & {
            const std::size_t k = std::size_t(std::find(std::begin(kReadColumns), std::end(kReadColumns), c) -
                                              std::begin(kReadColumns));
            return f[index_[k]];
        };
        SecondRecord s;
        const std::optional<int64_t> t = records::parseTime(field(LevelCsvColumn::Time));
        if (!t) return fail("the time is not an ISO 8601 time");
        s.timeMs = *t;
        const std::string &measured = field(LevelCsvColumn::Measured);
        if (measured != "0" && measured != "1") return fail("'measured' is neither 0 nor 1");
        s.measured = measured == "1";
        const auto w = codeNamed(field(LevelCsvColumn::Weighting),
                                 [](uint8_t c) { return std::string(1, weightingLetterOf(c)); });
        const auto tc = codeNamed(field(LevelCsvColumn::TimeConstant),
                                  [](uint8_t c) { return std::string(timeConstantNameOf(c)); });
        if (!w || !tc) return fail("unknown weighting or time constant");
        s.weighting = *w;
        s.timeConstant = *tc;
        uint32_t segment = 0;
        if (!number(field(LevelCsvColumn::Segment), segment)) return fail("the segment is not a number");
        s.segment = segmentBase_ + segment;
        const std::string &serial = field(LevelCsvColumn::Serial);
        if (serial != log_.meta.serial)
            return fail("a second of dosimeter '" + serial + "' in the log of '" + log_.meta.serial +
                        "': one report per dosimeter");
        s.serial = serialTextOf(serial);
        if (s.measured) {
            const std::string &overload = field(LevelCsvColumn::Overload);
            if (!number(field(LevelCsvColumn::DeviceSeconds), s.deviceSeconds) || (overload != "0" && overload != "1"))
                return fail("a measured second without its device count or overload flag");
            s.overload = overload == "1";
            if (!level(field(LevelCsvColumn::Leq1s), s.leq) || !level(field(LevelCsvColumn::Min), s.min) ||
                !level(field(LevelCsvColumn::Max), s.max) || !level(field(LevelCsvColumn::Peak), s.peak))
                return fail("a level is not a number");
        }
        if (anySecond_ && s.timeMs < lastMs_) return fail("the seconds go back in time");
        anySecond_ = true;
        lastMs_ = s.timeMs;
        maxSegment_ = std::max(maxSegment_, s.segment);
        each_(s);
        return true;
    }

    LevelCsvLog &log_;
    const std::function<void(const SecondRecord &)> &each_;
    std::string &error_;
    State state_ = State::Start;
    std::size_t lineNo_ = 0, columns_ = 0;
    std::map<std::string, std::string> meta_;
    std::size_t index_[std::size(kReadColumns)] = {};
    uint32_t segmentBase_ = 0, maxSegment_ = 0;
    bool anySecond_ = false;
    int64_t lastMs_ = 0;
};

}  // namespace

bool readLevelCsv(std::istream &in, LevelCsvLog &log, const std::function<void(const SecondRecord &)> &each,
                  std::string &error) {
    log = LevelCsvLog{};
    Reader reader(log, each, error);
    std::string line;
    for (std::size_t n = 1; std::getline(in, line); ++n)
        if (!reader.line(line, n)) return false;
    if (in.bad()) {
        error = "the file could not be read";
        return false;
    }
    return reader.finish();
}

}  // namespace vt
