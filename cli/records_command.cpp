// records: the dosimeters and calibrations kept in the records store.
#include <cstdio>
#include <string>

#include "cli/context.h"
#include "cli/json_output.h"
#include "records/check_rules.h"
#include "records/history.h"
#include "records/records.h"

namespace vt::cli {

namespace {

Json gainJson(const std::optional<uint32_t> &gain) { return gain ? Json(records::gainValue(*gain)) : Json(nullptr); }

void printJson(Context &c, const std::vector<records::Device> &devices,
               const std::vector<records::CalibrationEvent> &events, const std::vector<std::optional<double>> &drifts) {
    Json devicesJson = Json::array(), eventsJson = Json::array();
    for (const records::Device &d : devices)
        devicesJson.push_back({{"serial", d.serial},
                               {"description", d.description},
                               {"firmware", d.firmware},
                               {"first_seen", records::isoText(d.firstSeen)},
                               {"last_seen", records::isoText(d.lastSeen)}});
    for (std::size_t i = 0; i < events.size(); ++i) {
        const records::CalibrationEvent &e = events[i];
        eventsJson.push_back({{"id", e.id},
                              {"time", records::isoText(e.at)},
                              {"time_utc_ms", e.at.utcMs},
                              {"serial", e.serial},
                              {"firmware", e.firmware},
                              {"kind", records::kindName(e.kind)},
                              {"lref_db", e.lrefDb},
                              {"level_before_db", orNull(e.levelBeforeDb)},
                              {"gain_before", gainJson(e.gainBefore)},
                              {"gain_after", gainJson(e.gainAfter)},
                              {"level_after_db", orNull(e.levelAfterDb)},
                              {"deviation_db", orNull(e.deviationDb)},
                              {"level_offset_db", double(e.levelOffsetDb)},
                              {"accepted", e.accepted},
                              {"reason", e.reason},
                              {"drift_db", orNull(drifts[i])},
                              {"drift", records::driftFlagged(drifts[i])},
                              {"program", e.by.program},
                              {"version", e.by.version},
                              {"user", e.by.user}});
    }
    std::fputs(jsonText({{"devices", devicesJson}, {"events", eventsJson}}).c_str(), c.out());
}

void printText(Context &c, const std::vector<records::Device> &devices,
               const std::vector<records::CalibrationEvent> &events, const std::vector<std::optional<double>> &drifts) {
    std::FILE *f = c.out();
    std::fprintf(f, "%-12s %-22s %-25s %-25s %s\n", "serial", "firmware", "first seen", "last seen", "description");
    for (const records::Device &d : devices)
        std::fprintf(f, "%-12s %-22s %-25s %-25s %s\n", d.serial.c_str(), d.firmware.c_str(),
                     records::isoText(d.firstSeen).c_str(), records::isoText(d.lastSeen).c_str(),
                     d.description.c_str());
    std::fprintf(f, "\n%-25s %-12s %-11s %7s %8s %8s %9s %9s %8s  %s\n", "time", "serial", "kind", "lref", "level",
                 "dev.", "gain bef.", "gain aft.", "drift", "result");
    for (std::size_t i = 0; i < events.size(); ++i) {
        const records::CalibrationEvent &e = events[i];
        const bool drift = records::driftFlagged(drifts[i]);
        std::fprintf(f, "%-25s %-12s %-11s %7.2f %8s %8s %9s %9s %8s  %s%s%s\n", records::isoText(e.at).c_str(),
                     e.serial.c_str(), records::kindName(e.kind), e.lrefDb,
                     records::numberOr("%.2f", e.levelBeforeDb, "-").c_str(),
                     records::numberOr("%+.2f", e.deviationDb, "-").c_str(), records::gainOr(e.gainBefore, "-").c_str(),
                     records::gainOr(e.gainAfter, "-").c_str(), records::numberOr("%+.2f", drifts[i], "-").c_str(),
                     e.accepted ? "accepted" : "rejected: ", e.reason.c_str(),
                     drift ? "; DRIFT: ISO 9612: results between these checks are in doubt" : "");
    }
}

}  // namespace

int recordsCommand(Context &c) {
    if (c.has("json") && c.has("csv")) return c.fail(kExitUsage, "--json and --csv exclude each other");
    records::EventQuery query;
    query.serial = c.option("serial");
    if (const std::optional<std::string> since = c.option("since")) {
        query.fromUtcMs = records::parseTime(*since);
        if (!query.fromUtcMs) return c.fail(kExitUsage, "--since must be a date YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS]");
    }
    records::RecordStore *store = c.recorder().store();
    if (!store) {
        const std::string why = c.recorder().takeWarning();
        return c.fail(kExitUsage, why.empty() ? "no records at " + c.recorder().path() : why);
    }
    std::vector<records::Device> devices;
    // Drift counts against the previous check, also one before --since.
    std::vector<records::CalibrationEvent> all, events;
    records::EventQuery everyOfDevice{query.serial};
    if (!store->devices(devices, query.serial) || !store->events(all, everyOfDevice))
        return c.fail(kExitUsage, store->error());
    const std::vector<std::optional<double>> allDrifts = records::checkDrifts(all);
    std::vector<std::optional<double>> drifts;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!query.fromUtcMs || all[i].at.utcMs >= *query.fromUtcMs) {
            events.push_back(all[i]);
            drifts.push_back(allDrifts[i]);
        }
    if (c.has("json"))
        printJson(c, devices, events, drifts);
    else if (c.has("csv"))
        std::fputs(records::eventsCsv(events, drifts).c_str(), c.out());
    else
        printText(c, devices, events, drifts);
    return kExitDone;
}

}  // namespace vt::cli
