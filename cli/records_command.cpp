// records: the dosimeters and calibrations kept in the records store.
#include <cstdio>
#include <string>

#include "cli/context.h"
#include "records/check_rules.h"
#include "records/history.h"
#include "records/records.h"

namespace vt::cli {

namespace {

void printJson(Context &c, const std::vector<records::Device> &devices,
               const std::vector<records::CalibrationEvent> &events, const std::vector<std::optional<double>> &drifts) {
    std::FILE *f = c.out();
    std::fputs("{\"devices\": [", f);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const records::Device &d = devices[i];
        std::fprintf(
            f, "%s\n  {\"serial\": %s, \"description\": %s, \"firmware\": %s, \"first_seen\": %s, \"last_seen\": %s}",
            i ? "," : "", jsonString(d.serial).c_str(), jsonString(d.description).c_str(),
            jsonString(d.firmware).c_str(), jsonString(records::isoText(d.firstSeen)).c_str(),
            jsonString(records::isoText(d.lastSeen)).c_str());
    }
    std::fputs("],\n \"events\": [", f);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const records::CalibrationEvent &e = events[i];
        std::fprintf(
            f,
            "%s\n  {\"id\": %lld, \"time\": %s, \"time_utc_ms\": %lld, \"serial\": %s, \"firmware\": %s, \"kind\": %s, "
            "\"lref_db\": %.2f, \"level_before_db\": %s, \"gain_before\": %s, \"gain_after\": %s, "
            "\"level_after_db\": %s, \"deviation_db\": %s, \"level_offset_db\": %.2f, \"accepted\": %s, "
            "\"reason\": %s, \"drift_db\": %s, \"drift\": %s, \"program\": %s, \"version\": %s, \"user\": %s}",
            i ? "," : "", (long long)e.id, jsonString(records::isoText(e.at)).c_str(), (long long)e.at.utcMs,
            jsonString(e.serial).c_str(), jsonString(e.firmware).c_str(), jsonString(records::kindName(e.kind)).c_str(),
            e.lrefDb, records::numberOr("%.2f", e.levelBeforeDb, "null").c_str(),
            records::gainOr(e.gainBefore, "null").c_str(), records::gainOr(e.gainAfter, "null").c_str(),
            records::numberOr("%.2f", e.levelAfterDb, "null").c_str(),
            records::numberOr("%.2f", e.deviationDb, "null").c_str(), double(e.levelOffsetDb),
            e.accepted ? "true" : "false", jsonString(e.reason).c_str(),
            records::numberOr("%.2f", drifts[i], "null").c_str(), records::driftFlagged(drifts[i]) ? "true" : "false",
            jsonString(e.by.program).c_str(), jsonString(e.by.version).c_str(), jsonString(e.by.user).c_str());
    }
    std::fputs("]}\n", f);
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
