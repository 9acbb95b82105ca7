// The survey file read and written with nlohmann-json.
#include "survey/survey_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "exposure/level_csv.h"
#include "records/records.h"
#include "text/durations.h"

namespace vt::survey {

namespace {

using Json = nlohmann::json;

constexpr const char *kStrategyNames[] = {"task", "job", "full-day"};  // in the order of Strategy
constexpr const char *kInstrumentNames[] = {"iec61252", "iec61672-class1", "iec61672-class2"};

// A survey nests four deep (survey, tasks, a task, its samples, a sample).
constexpr std::size_t kDepthMax = 16;

// A key in a field's path; one that is not a plain name (the file's own,
// unknown one) is quoted as JSON quotes it, so that an error is one line.
std::string member(const std::string &path, const std::string &key) {
    const bool plain = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!plain) return path + "[" + Json(key).dump() + "]";
    return path.empty() ? key : path + "." + key;
}
std::string element(const std::string &path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

std::filesystem::path pathOf(const std::string &utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string utf8Of(const std::filesystem::path &path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

struct TooDeep {};

// Parses JSON text, refusing a key given twice in one object (which of the
// two would the file mean?) and nesting deeper than a survey's.
bool parseJson(std::string_view text, Json &out, std::string &error) {
    struct Frame {
        bool object;
        std::set<std::string> keys;
        std::string key;
        std::size_t elements = 0;
    };
    std::vector<Frame> frames;
    std::string duplicate;
    auto pathOfKey = [&](const std::string &key) {
        std::string path;
        for (std::size_t i = 0; i + 1 < frames.size(); ++i)
            path = frames[i].object ? member(path, frames[i].key) : element(path, frames[i].elements - 1);
        return member(path, key);
    };
    const Json::parser_callback_t callback = [&](int, Json::parse_event_t event, Json &parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            if (!frames.empty() && !frames.back().object) ++frames.back().elements;
            if (frames.size() >= kDepthMax) throw TooDeep{};
            frames.push_back({event == Json::parse_event_t::object_start, {}, {}, 0});
            break;
        case Json::parse_event_t::key:
            frames.back().key = parsed.get<std::string>();
            if (!frames.back().keys.insert(frames.back().key).second && duplicate.empty())
                duplicate = pathOfKey(frames.back().key);
            break;
        case Json::parse_event_t::value:
            if (!frames.empty() && !frames.back().object) ++frames.back().elements;
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end: frames.pop_back(); break;
        }
        return true;
    };
    try {
        out = Json::parse(text.begin(), text.end(), callback);
    } catch (const Json::parse_error &e) {
        // Where and why; not what was read there, which may be any bytes.
        std::string what = e.what();
        const std::size_t at = what.find("parse error at ");
        if (at != std::string::npos) what.erase(0, at + 15);
        what = what.substr(0, what.find("; last read"));
        error = "not JSON: " + what;
        return false;
    } catch (const Json::exception &e) {
        // A number beyond what a double holds, and the like.
        const std::string what = e.what();
        error = "not JSON: " + what.substr(what.find("] ") == std::string::npos ? 0 : what.find("] ") + 2);
        return false;
    } catch (const TooDeep &) {
        error = "nested deeper than a survey";
        return false;
    }
    if (!duplicate.empty()) {
        error = duplicate + ": given twice";
        return false;
    }
    return true;
}

// Walks the parsed file, each value checked where it is, each error named
// by its path.
class Reader {
public:
    Reader(const std::filesystem::path &folder, std::string &error) : folder_(folder), error_(error) {}

    bool survey(const Json &j, Survey &s) {
        if (!object(j, "", "survey")) return false;
        const Json *version = find(j, "vtconf_survey");
        if (!version) return fail("vtconf_survey", "missing: not a VtConf survey");
        if (!version->is_number_integer()) return fail("vtconf_survey", "must be " + std::to_string(kSurveyVersion));
        if (version->get<int64_t>() > kSurveyVersion)
            return fail("vtconf_survey", "version " + std::to_string(version->get<int64_t>()) +
                                             " is newer than this program reads (" + std::to_string(kSurveyVersion) +
                                             ")");
        if (version->get<int64_t>() != kSurveyVersion)
            return fail("vtconf_survey", "must be " + std::to_string(kSurveyVersion));
        const Json *strategy = find(j, "strategy");
        if (!strategy) return fail("strategy", "missing (task, job or full-day)");
        if (!named(*strategy, "strategy", kStrategyNames, s.strategy)) return false;
        std::optional<uint64_t> te;
        if (!duration(j, "", "te", te)) return false;
        s.teS = te;
        if (!text(j, "", "nominal_day", s.nominalDay) || !text(j, "", "company", s.company) ||
            !text(j, "", "workplace", s.workplace) || !text(j, "", "job", s.job) ||
            !text(j, "", "measured_by", s.measuredBy) || !text(j, "", "conditions", s.conditions) ||
            !text(j, "", "noise_sources", s.noiseSources) || !text(j, "", "events", s.events))
            return false;
        if (!workers(j, s) || !groupSize(j, s) || !instrument(j, s.instrument) || !calibrator(j, s.calibrator))
            return false;
        const bool tasked = s.strategy == Strategy::Task;
        if (!tasked && find(j, "tasks")) return fail("tasks", "only with strategy task; use samples");
        if (tasked && find(j, "samples")) return fail("samples", "only with strategy job or full-day; use tasks");
        return tasked ? list(j, "", "tasks", s.tasks, &Reader::task)
                      : list(j, "", "samples", s.samples, &Reader::sample);
    }

private:
    bool fail(const std::string &path, const std::string &what) {
        error_ = path + ": " + what;
        return false;
    }

    static const Json *find(const Json &object, const char *key) {
        const auto it = object.find(key);
        return it == object.end() || it->is_null() ? nullptr : &*it;
    }

    // An object with only the keys of its kind.
    bool object(const Json &j, const std::string &path, const char *kind) {
        if (!j.is_object()) return path.empty() ? fail("(file)", "not a JSON object") : fail(path, "not an object");
        for (const auto &item : j.items()) {
            bool known = false;
            for (const SurveyKey &k : kSurveyKeys)
                known = known || (item.key() == k.key && std::string(kind) == k.object);
            if (!known) return fail(member(path, item.key()), "unknown key");
        }
        return true;
    }

    template <typename Code, std::size_t N>
    bool named(const Json &j, const std::string &path, const char *const (&names)[N], Code &out) {
        std::string list;
        for (std::size_t i = 0; i < N; ++i) {
            if (j.is_string() && j.get_ref<const std::string &>() == names[i]) {
                out = Code(i);
                return true;
            }
            list += std::string(i ? (i + 1 == N ? " or " : ", ") : "") + names[i];
        }
        return fail(path, "must be " + list);
    }

    bool text(const Json &j, const std::string &path, const char *key, std::string &out) {
        const Json *v = find(j, key);
        if (!v) return true;
        if (!v->is_string()) return fail(member(path, key), "not a text");
        out = v->get<std::string>();
        return true;
    }

    bool duration(const Json &j, const std::string &path, const char *key, std::optional<uint64_t> &out) {
        const Json *v = find(j, key);
        if (!v) return true;
        const std::optional<uint64_t> seconds = v->is_string() ? parseDuration(v->get<std::string>()) : std::nullopt;
        if (!seconds) return fail(member(path, key), "not a duration (e.g. 8h, 7h30m, 15m)");
        if (*seconds > kSurveyDurationMaxS) return fail(member(path, key), "longer than 24h");
        out = seconds;
        return true;
    }

    // A date as YYYY-MM-DD; empty: not given.
    bool date(const Json &j, const std::string &path, const char *key, std::string &out) {
        if (!text(j, path, key, out)) return false;
        if (!out.empty() && !isSurveyDate(out)) return fail(member(path, key), "not a date (YYYY-MM-DD)");
        return true;
    }

    // A time of day with its date: 2026-12-13T07:00:00+01:00.
    bool time(const Json &j, const std::string &path, const char *key, std::optional<std::string> &text,
              std::optional<int64_t> &ms) {
        const Json *v = find(j, key);
        if (!v) return true;
        const std::string t = v->is_string() ? v->get<std::string>() : "";
        ms = t.size() > 10 && t[10] == 'T' ? records::parseTime(t) : std::nullopt;
        if (!ms) return fail(member(path, key), "not an ISO 8601 time (e.g. 2026-12-13T07:00:00+01:00)");
        text = t;
        return true;
    }

    bool workers(const Json &j, Survey &s) {
        const Json *v = find(j, "workers");
        if (!v) return true;
        if (!v->is_array()) return fail("workers", "not a list of names");
        for (std::size_t i = 0; i < v->size(); ++i) {
            if (!(*v)[i].is_string()) return fail(element("workers", i), "not a text");
            s.workers.push_back((*v)[i].get<std::string>());
        }
        return true;
    }

    bool groupSize(const Json &j, Survey &s) {
        constexpr int64_t kMost = 100000;
        const Json *v = find(j, "group_size");
        if (!v) return true;
        if (!v->is_number_integer() || v->get<int64_t>() < 1 || v->get<int64_t>() > kMost)
            return fail("group_size", "not a whole number from 1 to " + std::to_string(kMost));
        s.groupSize = int(v->get<int64_t>());
        return true;
    }

    bool instrument(const Json &j, Instrument &out) {
        const Json *v = find(j, "instrument");
        if (!v) return true;
        if (!object(*v, "instrument", "instrument")) return false;
        if (const Json *c = find(*v, "class");
            c && !named(*c, "instrument.class", kInstrumentNames, out.instrumentClass))
            return false;
        return text(*v, "instrument", "microphone_position", out.microphonePosition) &&
               date(*v, "instrument", "last_verification", out.lastVerification);
    }

    bool calibrator(const Json &j, Calibrator &out) {
        const Json *v = find(j, "calibrator");
        if (!v) return true;
        if (!object(*v, "calibrator", "calibrator")) return false;
        if (!text(*v, "calibrator", "type", out.type) || !text(*v, "calibrator", "serial", out.serial) ||
            !text(*v, "calibrator", "class", out.iec60942Class) ||
            !date(*v, "calibrator", "last_verification", out.lastVerification))
            return false;
        if (out.iec60942Class.empty()) return true;
        int index = 0;
        return named(Json(out.iec60942Class), "calibrator.class", kCalibratorClasses, index);
    }

    template <typename Item>
    bool list(const Json &j, const std::string &path, const char *key, std::vector<Item> &out,
              bool (Reader::*each)(const Json &, const std::string &, Item &)) {
        const Json *v = find(j, key);
        if (!v) return true;
        const std::string at = member(path, key);
        if (!v->is_array()) return fail(at, "not a list");
        for (std::size_t i = 0; i < v->size(); ++i) {
            Item item;
            if (!(this->*each)((*v)[i], element(at, i), item)) return false;
            out.push_back(std::move(item));
        }
        return true;
    }

    bool task(const Json &j, const std::string &path, Task &t) {
        if (!object(j, path, "task") || !text(j, path, "name", t.name)) return false;
        if (t.name.empty()) return fail(member(path, "name"), "missing: every task has a name");
        std::optional<uint64_t> d, u;
        if (!duration(j, path, "duration", d) || !duration(j, path, "duration_u", u)) return false;
        if (!d) return fail(member(path, "duration"), "missing: the task's daily duration Tm (e.g. 2h)");
        t.durationS = *d;
        t.durationUncertaintyS = u.value_or(0);
        return list(j, path, "samples", t.samples, &Reader::sample);
    }

    bool sample(const Json &j, const std::string &path, Sample &s) {
        if (!object(j, path, "sample") || !text(j, path, "log", s.log)) return false;
        if (s.log.empty()) return fail(member(path, "log"), "missing: the level log (CSV) of the sample");
        std::filesystem::path log = pathOf(s.log);
        if (log.is_relative()) log = folder_ / log;
        s.log = utf8Of(log.lexically_normal());
        if (!time(j, path, "from", s.from, s.fromMs) || !time(j, path, "to", s.to, s.toMs)) return false;
        if (s.fromMs && s.toMs && *s.toMs <= *s.fromMs) return fail(member(path, "to"), "not after from");
        return true;
    }

    std::filesystem::path folder_;
    std::string &error_;
};

// `log` as written in a survey saved in `folder`.
std::string relativeLog(const std::string &log, const std::filesystem::path &folder) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::absolute(pathOf(log), ec).lexically_normal();
    const std::filesystem::path base = std::filesystem::absolute(folder, ec).lexically_normal();
    if (ec) return log;
    const std::filesystem::path relative = target.lexically_relative(base);
    return utf8Of(relative.empty() ? target : relative);
}

}  // namespace

bool isSurveyDate(const std::string &text) { return text.size() == 10 && records::parseTime(text).has_value(); }

std::optional<std::string> surveyFileAt(const Survey &s, const std::string &surveyPath, const std::string &output) {
    std::vector<std::string> files;
    if (!surveyPath.empty()) files.push_back(surveyPath);
    for (const Task &task : s.tasks)
        for (const Sample &sample : task.samples) files.push_back(sample.log);
    for (const Sample &sample : s.samples) files.push_back(sample.log);
    for (const std::string &file : files) {
        std::error_code ec;
        if (std::filesystem::equivalent(pathOf(file), pathOf(output), ec)) return file;
    }
    return std::nullopt;
}

const char *strategyName(Strategy strategy) { return kStrategyNames[std::size_t(strategy)]; }
const char *instrumentClassName(InstrumentClass instrument) { return kInstrumentNames[std::size_t(instrument)]; }

bool looksLikeSurvey(std::string_view head) {
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && head[first] == '{';
}

bool readSurvey(std::string_view text, const std::string &surveyPath, Survey &survey, std::string &error) {
    survey = Survey{};
    if (text.size() > kSurveyFileMaxBytes)
        error = "larger than a survey (" + std::to_string(kSurveyFileMaxBytes >> 20) + " MB at most)";
    Json j;
    if (!error.empty() || !parseJson(text, j, error)) return false;
    Survey read;
    if (!Reader(pathOf(surveyPath).parent_path(), error).survey(j, read)) return false;
    survey = std::move(read);
    error.clear();
    return true;
}

bool loadSurvey(const std::string &surveyPath, Survey &survey, std::string &error) {
    std::ifstream in(pathOf(surveyPath), std::ios::binary);
    if (!in) {
        error = std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    std::string text;
    text.resize(kSurveyFileMaxBytes + 1);
    in.read(text.data(), std::streamsize(text.size()));
    if (in.bad()) {
        error = "cannot be read";
        return false;
    }
    text.resize(std::size_t(in.gcount()));
    return readSurvey(text, surveyPath, survey, error);
}

std::string surveyFileText(const Survey &s, const std::string &surveyPath) {
    const std::filesystem::path folder = pathOf(surveyPath).parent_path();
    using Ordered = nlohmann::ordered_json;
    Ordered j;
    j["vtconf_survey"] = kSurveyVersion;
    j["strategy"] = strategyName(s.strategy);
    if (s.teS) j["te"] = durationText(*s.teS);
    j["nominal_day"] = s.nominalDay;
    j["company"] = s.company;
    j["workplace"] = s.workplace;
    j["workers"] = s.workers;
    if (s.groupSize) j["group_size"] = *s.groupSize;
    j["job"] = s.job;
    j["measured_by"] = s.measuredBy;
    j["instrument"] = Ordered{{"class", instrumentClassName(s.instrument.instrumentClass)},
                              {"microphone_position", s.instrument.microphonePosition},
                              {"last_verification", s.instrument.lastVerification}};
    j["calibrator"] = Ordered{{"type", s.calibrator.type},
                              {"serial", s.calibrator.serial},
                              {"class", s.calibrator.iec60942Class},
                              {"last_verification", s.calibrator.lastVerification}};
    j["conditions"] = s.conditions;
    j["noise_sources"] = s.noiseSources;
    j["events"] = s.events;
    auto samples = [&](const std::vector<Sample> &list) {
        Ordered a = Ordered::array();
        for (const Sample &sample : list) {
            Ordered o = {{"log", relativeLog(sample.log, folder)}};
            if (sample.from) o["from"] = *sample.from;
            if (sample.to) o["to"] = *sample.to;
            a.push_back(std::move(o));
        }
        return a;
    };
    if (s.strategy == Strategy::Task) {
        Ordered tasks = Ordered::array();
        for (const Task &t : s.tasks) {
            Ordered o = {{"name", t.name}, {"duration", durationText(t.durationS)}};
            if (t.durationUncertaintyS) o["duration_u"] = durationText(t.durationUncertaintyS);
            o["samples"] = samples(t.samples);
            tasks.push_back(std::move(o));
        }
        j["tasks"] = std::move(tasks);
    } else {
        j["samples"] = samples(s.samples);
    }
    return j.dump(2, ' ', false, Ordered::error_handler_t::replace) + "\n";
}

std::string logAsWritten(const std::string &log, const std::string &surveyPath) {
    return surveyPath.empty() ? log : relativeLog(log, pathOf(surveyPath).parent_path());
}

Sample sampleBetween(const std::string &log, std::optional<int64_t> fromMs, std::optional<int64_t> toMs) {
    Sample s;
    s.log = log;
    auto at = [](int64_t ms) { return isoLocalTime(std::time_t(ms / 1000)); };
    if (fromMs) {
        s.from = at(*fromMs);
        s.fromMs = records::parseTime(*s.from);
    }
    if (toMs) {
        s.to = at(*toMs);
        s.toMs = records::parseTime(*s.to);
    }
    return s;
}

}  // namespace vt::survey
