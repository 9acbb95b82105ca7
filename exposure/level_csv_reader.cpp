// The level CSV read back, block by block, line by line.
#include "exposure/level_csv_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

#include "exposure/exposure.h"
#include "records/records.h"

namespace vt {

namespace {

// The metadata every block must carry: without them the figures cannot be
// named (weighting), placed (serial, start) or traced (offset, gain).
constexpr const char *kRequiredKeys[] = {kMetaProgram,     kMetaSerial,          kMetaWeighting, kMetaTimeConstant,
                                         kMetaLevelOffset, kMetaCalibrationGain, kMetaStart};
// The columns a second is read from; the running figures are recomputed.
constexpr LevelCsvColumn kReadColumns[] = {LevelCsvColumn::Time,          LevelCsvColumn::Seconds,
                                           LevelCsvColumn::DeviceSeconds, LevelCsvColumn::Measured,
                                           LevelCsvColumn::Serial,        LevelCsvColumn::Segment,
                                           LevelCsvColumn::Weighting,     LevelCsvColumn::TimeConstant,
                                           LevelCsvColumn::Leq1s,         LevelCsvColumn::Min,
                                           LevelCsvColumn::Max,           LevelCsvColumn::Peak,
                                           LevelCsvColumn::Overload};
// Columns a file of an older version lacks.
constexpr LevelCsvColumn kOptionalColumns[] = {LevelCsvColumn::Kind, LevelCsvColumn::CalibrationGain,
                                               LevelCsvColumn::LevelOffset};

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

// A finite number within [lo, hi].
template <typename T>
bool numberWithin(const std::string &text, T &out, double lo, double hi) {
    return number(text, out) && std::isfinite(double(out)) && double(out) >= lo && double(out) <= hi;
}

// A level field: empty is no level.
bool level(const std::string &text, float &out) {
    if (text.empty()) {
        out = kNoLevelDb;
        return true;
    }
    return numberWithin(text, out, kLevelCsvLowestDb, kLevelCsvHighestDb);
}

// The offset east of UTC at the end of an ISO 8601 time ("+01:00", "Z").
int32_t offsetOfIsoTime(const std::string &text) {
    if (text.size() < 6 || text.back() == 'Z') return 0;
    const std::string zone = text.substr(text.size() - 6);
    int hours = 0, minutes = 0;
    if ((zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !number(zone.substr(1, 2), hours) ||
        !number(zone.substr(4, 2), minutes))
        return 0;
    return (zone[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
}

template <typename Name>
std::optional<uint8_t> codeNamed(const std::string &text, Name name) {
    for (uint8_t code = 0; code < kWeightings; ++code)
        if (text == name(code)) return code;
    return std::nullopt;
}

enum class LineRead { Line, End, TooLong };

// One line of at most `limit` bytes, without its end; never more than that
// taken into memory, however long the line in the file.
LineRead readLine(std::istream &in, std::string &line, std::size_t limit) {
    line.clear();
    std::streambuf *buffer = in.rdbuf();
    if (!buffer) return LineRead::End;
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) return line.empty() ? LineRead::End : LineRead::Line;
        if (c == '\n') return LineRead::Line;
        if (line.size() >= limit) return LineRead::TooLong;
        line.push_back(char(c));
    }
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

    bool tooLong(std::size_t number) {
        lineNo_ = number;
        return fail("longer than " + std::to_string(kLevelCsvLineLimit) + " bytes: not a line of a level log");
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
        blockSeconds_.reset();
        blockFirst_ = true;
        return true;
    }

    bool metadataLine(const std::string &text) {
        if (text.rfind("# ", 0) == 0) {
            if (meta_.size() >= kLevelCsvMetadataLineLimit)
                return fail("more than " + std::to_string(kLevelCsvMetadataLineLimit) + " metadata lines");
            const std::size_t colon = text.find(": ", 2);
            const std::size_t end = colon == std::string::npos ? text.size() : colon;
            meta_[text.substr(2, end - 2)] = colon == std::string::npos ? "" : text.substr(colon + 2);
            return true;
        }
        for (const char *key : kRequiredKeys)
            if (!meta_.count(key)) return fail(std::string("the metadata lack '") + key + "'");
        if (meta_[kMetaSerial].empty()) return fail("the metadata name no serial number");
        // Every block's values are checked; the first block's are kept.
        LevelCsvMetadata m;
        if (!takeMetadata(m)) return false;
        if (log_.blocks == 1) log_.meta = m;
        blockGain_ = m.calibrationGain.value_or(0.0f);
        blockOffset_ = m.levelOffsetDb.value_or(0.0f);
        // The column header: every column read must be there.
        const std::vector<std::string> names = splitCsv(text);
        columns_ = names.size();
        for (std::size_t k = 0; k < std::size(kReadColumns); ++k) {
            const auto at = std::find(names.begin(), names.end(), columnName(kReadColumns[k]));
            if (at == names.end())
                return fail(std::string("the column header lacks '") + columnName(kReadColumns[k]) + "'");
            index_[k] = std::size_t(at - names.begin());
        }
        for (std::size_t k = 0; k < std::size(kOptionalColumns); ++k) {
            const auto at = std::find(names.begin(), names.end(), columnName(kOptionalColumns[k]));
            optional_[k] = at == names.end() ? std::nullopt : std::optional(std::size_t(at - names.begin()));
        }
        state_ = State::Data;
        return true;
    }

    bool takeMetadata(LevelCsvMetadata &m) {
        m.program = meta_[kMetaProgram];
        m.serial = meta_[kMetaSerial];
        m.firmware = meta_[kMetaFirmware];
        m.weighting = meta_[kMetaWeighting];
        m.timeConstant = meta_[kMetaTimeConstant];
        float v = 0;
        if (!meta_[kMetaLevelOffset].empty()) {
            if (!numberWithin(meta_[kMetaLevelOffset], v, -kLevelCsvOffsetLimitDb, kLevelCsvOffsetLimitDb))
                return fail("the level offset is not a number from -100 to 100 dB");
            m.levelOffsetDb = v;
        }
        if (!meta_[kMetaCalibrationGain].empty()) {
            if (!numberWithin(meta_[kMetaCalibrationGain], v, 0.0, kLevelCsvGainLimit) || v >= kLevelCsvGainLimit)
                return fail("the calibration gain is not a number from 0 to below 4");
            m.calibrationGain = v;
        }
        const std::optional<int64_t> start = records::parseTime(meta_[kMetaStart]);
        if (!start) return fail("the start time is not an ISO 8601 time");
        m.start = std::time_t(*start / 1000);
        if (meta_.count(kMetaShift) && !meta_[kMetaShift].empty()) {
            double shift = 0;
            if (!number(meta_[kMetaShift], shift) || shiftRange(shift) != ShiftProblem::None)
                return fail("the shift length (Te) is not a number of seconds above 0 and at most 86400 (24 h)");
            m.shiftSeconds = shift;
        }
        return true;
    }

    const std::string &field(const std::vector<std::string> &f, LevelCsvColumn c) const {
        const std::size_t k = std::size_t(std::find(std::begin(kReadColumns), std::end(kReadColumns), c) -
                                          std::begin(kReadColumns));
        return f[index_[k]];
    }
    const std::string *optionalField(const std::vector<std::string> &f, LevelCsvColumn c) const {
        const std::size_t k = std::size_t(std::find(std::begin(kOptionalColumns), std::end(kOptionalColumns), c) -
                                          std::begin(kOptionalColumns));
        return optional_[k] ? &f[*optional_[k]] : nullptr;
    }

    bool dataLine(const std::string &text) {
        const std::vector<std::string> f = splitCsv(text);
        if (f.size() != columns_)
            return fail("expected " + std::to_string(columns_) + " fields, found " + std::to_string(f.size()));
        SecondRecord s;
        const std::string &time = field(f, LevelCsvColumn::Time);
        const std::optional<int64_t> t = records::parseTime(time);
        if (!t) return fail("the time is not an ISO 8601 time");
        s.timeMs = *t;
        const std::string &measured = field(f, LevelCsvColumn::Measured);
        if (measured != "0" && measured != "1") return fail("'measured' is neither 0 nor 1");
        s.measured = measured == "1";
        const auto w = codeNamed(field(f, LevelCsvColumn::Weighting),
                                 [](uint8_t c) { return std::string(1, weightingLetterOf(c)); });
        const auto tc = codeNamed(field(f, LevelCsvColumn::TimeConstant),
                                  [](uint8_t c) { return std::string(timeConstantNameOf(c)); });
        if (!w || !tc) return fail("unknown weighting or time constant");
        s.weighting = *w;
        s.timeConstant = *tc;
        uint32_t segment = 0;
        if (!number(field(f, LevelCsvColumn::Segment), segment)) return fail("the segment is not a number");
        s.segment = segmentBase_ + segment;
        const std::string &serial = field(f, LevelCsvColumn::Serial);
        if (serial != log_.meta.serial)
            return fail("a second of dosimeter '" + serial + "' in the log of '" + log_.meta.serial +
                        "': one report per dosimeter");
        s.serial = serialTextOf(serial);
        if (s.measured) {
            const std::string &overload = field(f, LevelCsvColumn::Overload);
            if (!number(field(f, LevelCsvColumn::DeviceSeconds), s.deviceSeconds) ||
                (overload != "0" && overload != "1"))
                return fail("a measured second without its device count or overload flag");
            s.overload = overload == "1";
            if (!level(field(f, LevelCsvColumn::Leq1s), s.leq) || !level(field(f, LevelCsvColumn::Min), s.min) ||
                !level(field(f, LevelCsvColumn::Max), s.max) || !level(field(f, LevelCsvColumn::Peak), s.peak))
                return fail("a level is not a number from -20 to 200 dB");
        }
        if (!instrument(f, s)) return false;
        uint64_t seconds = 0;
        if (!number(field(f, LevelCsvColumn::Seconds), seconds)) return fail("'seconds' is not a number");
        // Time never goes back; a block begins after the one before it ended.
        if (anySecond_ && (s.timeMs < lastMs_ || (blockFirst_ && s.timeMs == lastMs_)))
            return fail("the seconds go back in time");
        // Within a block the count of seconds advances with every line, and
        // within a segment the device's own count with every measured second:
        // a line given twice is refused, not counted twice.
        if (blockSeconds_ && seconds <= *blockSeconds_) return fail("'seconds' does not advance: a line repeated");
        if (s.measured && lastMeasured_ && lastMeasured_->segment == s.segment &&
            s.deviceSeconds <= lastMeasured_->deviceSeconds)
            return fail("the device's seconds do not advance within a segment: a second repeated");
        blockSeconds_ = seconds;
        blockFirst_ = false;
        anySecond_ = true;
        lastMs_ = s.timeMs;
        if (s.measured) lastMeasured_ = s;
        if (log_.blocks == 1 && !anyOffset_) {
            log_.startOffsetSeconds = offsetOfIsoTime(time);
            anyOffset_ = true;
        }
        maxSegment_ = std::max(maxSegment_, s.segment);
        each_(s);
        return true;
    }

    // The kind, gain and offset of the second: its own columns, or the
    // block's metadata in a file without them.
    bool instrument(const std::vector<std::string> &f, SecondRecord &s) {
        s.calibrationGain = blockGain_;
        s.levelOffsetDb = blockOffset_;
        if (const std::string *kind = optionalField(f, LevelCsvColumn::Kind)) {
            if (*kind == secondKindName(SecondKind::Calibration))
                s.kind = SecondKind::Calibration;
            else if (*kind != secondKindName(SecondKind::Exposure))
                return fail("'kind' is neither exposure nor calibration");
        }
        if (const std::string *gain = optionalField(f, LevelCsvColumn::CalibrationGain)) {
            if (gain->empty())
                s.calibrationGain = 0;
            else if (!numberWithin(*gain, s.calibrationGain, 0.0, kLevelCsvGainLimit) ||
                     s.calibrationGain >= kLevelCsvGainLimit)
                return fail("the calibration gain is not a number from 0 to below 4");
        }
        if (const std::string *offset = optionalField(f, LevelCsvColumn::LevelOffset))
            if (!numberWithin(*offset, s.levelOffsetDb, -kLevelCsvOffsetLimitDb, kLevelCsvOffsetLimitDb))
                return fail("the level offset is not a number from -100 to 100 dB");
        return true;
    }

    LevelCsvLog &log_;
    const std::function<void(const SecondRecord &)> &each_;
    std::string &error_;
    State state_ = State::Start;
    std::size_t lineNo_ = 0, columns_ = 0;
    std::map<std::string, std::string> meta_;
    std::size_t index_[std::size(kReadColumns)] = {};
    std::optional<std::size_t> optional_[std::size(kOptionalColumns)];
    float blockGain_ = 0, blockOffset_ = 0;
    uint32_t segmentBase_ = 0, maxSegment_ = 0;
    bool anySecond_ = false, anyOffset_ = false, blockFirst_ = true;
    int64_t lastMs_ = 0;
    std::optional<uint64_t> blockSeconds_;
    std::optional<SecondRecord> lastMeasured_;
};

}  // namespace

bool readLevelCsv(std::istream &in, LevelCsvLog &log, const std::function<void(const SecondRecord &)> &each,
                  std::string &error) {
    log = LevelCsvLog{};
    Reader reader(log, each, error);
    std::string line;
    line.reserve(kLevelCsvLineLimit);
    for (std::size_t n = 1;; ++n) {
        const LineRead r = readLine(in, line, kLevelCsvLineLimit);
        if (r == LineRead::End) break;
        if (r == LineRead::TooLong) return reader.tooLong(n);
        if (!reader.line(line, n)) return false;
    }
    if (in.bad()) {
        error = "the file could not be read";
        return false;
    }
    return reader.finish();
}

}  // namespace vt
