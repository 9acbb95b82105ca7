// The history's CSV.
#include "records/history.h"

#include <cstdio>

#include "records/check_rules.h"

namespace vt::records {

namespace {

std::string csvField(const std::string &text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string q = "\"";
    for (char ch : text) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return q + "\"";
}

}  // namespace

std::string NumberOr(const char *format, const std::optional<double> &v, const char *none) {
    if (!v) return none;
    char t[64];
    std::snprintf(t, sizeof t, format, *v);
    // A value that rounds to zero is shown without a minus sign.
    std::string text = t;
    if (text[0] == '-' && text.find_first_of("123456789") == std::string::npos)
        text.erase(0, 1).insert(0, std::string(format).find('+') != std::string::npos ? "+" : "");
    return text;
}

std::string GainOr(const std::optional<uint32_t> &g, const char *none) {
    return g ? NumberOr("%.6f", GainValue(*g), none) : none;
}

bool DriftFlagged(const std::optional<double> &drift) { return drift && DriftBetween(0, *drift); }

std::string EventsCsv(const std::vector<CalibrationEvent> &events, const std::vector<std::optional<double>> &drifts) {
    std::string csv =
        "time,serial,firmware,kind,lref_db,level_before_db,gain_before,gain_after,level_after_db,deviation_db,"
        "level_offset_db,accepted,reason,drift_db,drift,program,version,user\n";
    for (std::size_t i = 0; i < events.size(); ++i) {
        const CalibrationEvent &e = events[i];
        const std::optional<double> drift = i < drifts.size() ? drifts[i] : std::nullopt;
        const std::string fields[] = {
            IsoText(e.at),
            csvField(e.serial),
            csvField(e.firmware),
            KindName(e.kind),
            NumberOr("%.2f", e.lrefDb, ""),
            NumberOr("%.2f", e.levelBeforeDb, ""),
            GainOr(e.gainBefore, ""),
            GainOr(e.gainAfter, ""),
            NumberOr("%.2f", e.levelAfterDb, ""),
            NumberOr("%.2f", e.deviationDb, ""),
            NumberOr("%.2f", double(e.levelOffsetDb), ""),
            e.accepted ? "1" : "0",
            csvField(e.reason),
            NumberOr("%.2f", drift, ""),
            DriftFlagged(drift) ? "1" : "0",
            csvField(e.by.program),
            csvField(e.by.version),
            csvField(e.by.user),
        };
        for (std::size_t f = 0; f < std::size(fields); ++f) csv += (f ? "," : "") + fields[f];
        csv += "\n";
    }
    return csv;
}

}  // namespace vt::records
