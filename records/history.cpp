// The history's CSV.
#include "records/history.h"

#include <cmath>

#include "records/check_rules.h"
#include "text/figures.h"

namespace vt::records {

namespace {

std::string csvField(const std::string &text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string q = "\"";
    for (char ch : text) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return q + "\"";
}

}  // namespace

std::string numberOr(const char *format, const std::optional<double> &v, const char *none) {
    if (!v || !std::isfinite(*v)) return none;
    // "%+.2f dB": the sign and what follows the number; the figure's own rule rounds.
    const std::string f = format;
    const std::size_t end = f.find('f');
    return figures::text(figures::Figure::CheckLevel, *v, {.sign = f.find('+') < end}) +
           (end == std::string::npos ? "" : f.substr(end + 1));
}

std::string gainOr(const std::optional<uint32_t> &g, const char *none) {
    return g ? figures::text(figures::Figure::Gain, gainValue(*g)) : none;
}

bool driftFlagged(const std::optional<double> &drift) { return drift && driftBetween(0, *drift); }

std::string eventsCsv(const std::vector<CalibrationEvent> &events, const std::vector<std::optional<double>> &drifts) {
    std::string csv =
        "time,serial,firmware,kind,lref_db,level_before_db,gain_before,gain_after,level_after_db,deviation_db,"
        "level_offset_db,accepted,reason,drift_db,drift,program,version,user,workstation,uuid,follows,damaged\n";
    for (std::size_t i = 0; i < events.size(); ++i) {
        const CalibrationEvent &e = events[i];
        const std::optional<double> drift = i < drifts.size() ? drifts[i] : std::nullopt;
        // A damaged row's figures are not shown: they may be any number.
        const bool damaged = !e.damage.empty();
        const std::string fields[] = {
            isoText(e.at),
            csvField(e.serial),
            csvField(e.firmware),
            kindName(e.kind),
            damaged ? "" : numberOr("%.2f", e.lrefDb, ""),
            numberOr("%.2f", e.levelBeforeDb, ""),
            gainOr(e.gainBefore, ""),
            gainOr(e.gainAfter, ""),
            numberOr("%.2f", e.levelAfterDb, ""),
            numberOr("%.2f", e.deviationDb, ""),
            damaged ? "" : numberOr("%.2f", double(e.levelOffsetDb), ""),
            e.accepted ? "1" : "0",
            csvField(e.reason),
            numberOr("%.2f", drift, ""),
            driftFlagged(drift) ? "1" : "0",
            csvField(e.by.program),
            csvField(e.by.version),
            csvField(e.by.user),
            csvField(e.by.workstation),
            e.uuid,
            e.follows,
            csvField(e.damage),
        };
        for (std::size_t f = 0; f < std::size(fields); ++f) csv += (f ? "," : "") + fields[f];
        csv += "\n";
    }
    return csv;
}

}  // namespace vt::records
