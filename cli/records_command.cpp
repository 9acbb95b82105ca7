// records: the dosimeters and calibrations kept in the records store.
#include <cstdio>
#include <string>

#include "cli/context.h"
#include "records/check_rules.h"
#include "records/records.h"

namespace vt::cli {

namespace {

std::string optionalNumber(const char *fmt, const std::optional<double> &v, const char *none) {
    return v ? format(fmt, *v) : none;
}
std::string optionalGain(const std::optional<uint32_t> &g, const char *none) {
    return g ? format("%.6f", records::GainValue(*g)) : none;
}
// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string &text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string q = "\"";
    for (char ch : text) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return q + "\"";
}

void printJson(Context &c, const std::vector<records::Device> &devices,
               const std::vector<records::CalibrationEvent> &events, const std::vector<std::optional<double>> &drifts) {
    std::FILE *f = c.out();
    std::fputs("{\"devices\": [", f);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const records::Device &d = devices[i];
        std::fprintf(f, "%s\n  {\"serial\": %s, \"description\": %s, \"firmware\": %s, \"first_seen\": %s, \"last_seen\": %s}",
                     i ? "," : "", jsonString(d.serial).c_str(), jsonString(d.description).c_str(),
                     jsonString(d.firmware).c_str(), jsonString(records::IsoText(d.firstSeen)).c_str(),
                     jsonString(records::IsoText(d.lastSeen)).c_str());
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
            i ? "," : "", (long long)e.id, jsonString(records::IsoText(e.at)).c_str(), (long long)e.at.utcMs,
            jsonString(e.serial).c_str(), jsonString(e.firmware).c_str(), jsonString(records::KindName(e.kind)).c_str(),
            e.lrefDb, optionalNumber("%.2f", e.levelBeforeDb, "null").c_str(), optionalGain(e.gainBefore, "null").c_str(),
            optionalGain(e.gainAfter, "null").c_str(), optionalNumber("%.2f", e.levelAfterDb, "null").c_str(),
            optionalNumber("%.2f", e.deviationDb, "null").c_str(), double(e.levelOffsetDb), e.accepted ? "true" : "false",
            jsonString(e.reason).c_str(), optionalNumber("%.2f", drifts[i], "null").c_str(),
            drifts[i] && records::DriftBetween(0, *drifts[i]) ? "true" : "false", jsonString(e.by.program).c_str(),
            jsonString(e.by.version).c_str(), jsonString(e.by.user).c_str());
    }
    std::fputs("]}\n", f);
}

void printCsv(Context &c, const std::vector<records::CalibrationEvent> &events,
              const std::vector<std::optional<double>> &drifts) {
    std::fputs("time,serial,firmware,kind,lref_db,level_before_db,gain_before,gain_after,level_after_db,deviation_db,"
               "accepted,reason,drift_db,drift,program,version,user\n",
               c.out());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const records::CalibrationEvent &e = events[i];
        std::fprintf(c.out(), "%s,%s,%s,%s,%.2f,%s,%s,%s,%s,%s,%d,%s,%s,%d,%s,%s,%s\n", records::IsoText(e.at).c_str(),
                     csvField(e.serial).c_str(), csvField(e.firmware).c_str(), records::KindName(e.kind), e.lrefDb,
                     optionalNumber("%.2f", e.levelBeforeDb, "").c_str(), optionalGain(e.gainBefore, "").c_str(),
                     optionalGain(e.gainAfter, "").c_str(), optionalNumber("%.2f", e.levelAfterDb, "").c_str(),
                     optionalNumber("%.2f", e.deviationDb, "").c_str(), e.accepted ? 1 : 0, csvField(e.reason).c_str(),
                     optionalNumber("%.2f", drifts[i], "").c_str(), drifts[i] && records::DriftBetween(0, *drifts[i]),
                     csvField(e.by.program).c_str(), csvField(e.by.version).c_str(), csvField(e.by.user).c_str());
    }
}

void printText(Context &c, const std::vector<records::Device> &devices,
               const std::vector<records::CalibrationEvent> &events, const std::vector<std::optional<double>> &drifts) {
    std::FILE *f = c.out();
    std::fprintf(f, "%-12s %-22s %-25s %-25s %s\n", "serial", "firmware", "first seen", "last seen", "description");
    for (const records::Device &d : devices)
        std::fprintf(f, "%-12s %-22s %-25s %-25s %s\n", d.serial.c_str(), d.firmware.c_str(),
                     records::IsoText(d.firstSeen).c_str(), records::IsoText(d.lastSeen).c_str(), d.description.c_str());
    std::fprintf(f, "\n%-25s %-12s %-11s %7s %8s %8s %9s %9s %8s  %s\n", "time", "serial", "kind", "lref", "level",
                 "dev.", "gain bef.", "gain aft.", "drift", "result");
    for (std::size_t i = 0; i < events.size(); ++i) {
        const records::CalibrationEvent &e = events[i];
        const bool drift = drifts[i] && records::DriftBetween(0, *drifts[i]);
        std::fprintf(f, "%-25s %-12s %-11s %7.2f %8s %8s %9s %9s %8s  %s%s%s\n", records::IsoText(e.at).c_str(),
                     e.serial.c_str(), records::KindName(e.kind), e.lrefDb,
                     optionalNumber("%.2f", e.levelBeforeDb, "-").c_str(),
                     optionalNumber("%+.2f", e.deviationDb, "-").c_str(), optionalGain(e.gainBefore, "-").c_str(),
                     optionalGain(e.gainAfter, "-").c_str(), optionalNumber("%+.2f", drifts[i], "-").c_str(),
                     e.accepted ? "accepted" : "rejected: ", e.reason.c_str(),
                     drift ? "; DRIFT: ISO 9612: results between these checks are in doubt" : "");
    }
}

}  // namespace

int RecordsCommand(Context &c) {
    if (c.has("json") && c.has("csv")) return c.fail(kExitUsage, "--json and --csv exclude each other");
    records::EventQuery query;
    query.serial = c.option("serial");
    if (const std::optional<std::string> since = c.option("since")) {
        query.fromUtcMs = records::ParseTime(*since);
        if (!query.fromUtcMs)
            return c.fail(kExitUsage, "--since must be a date YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS]");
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
    const std::vector<std::optional<double>> allDrifts = records::CheckDrifts(all);
    std::vector<std::optional<double>> drifts;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!query.fromUtcMs || all[i].at.utcMs >= *query.fromUtcMs) {
            events.push_back(all[i]);
            drifts.push_back(allDrifts[i]);
        }
    if (c.has("json"))
        printJson(c, devices, events, drifts);
    else if (c.has("csv"))
        printCsv(c, events, drifts);
    else
        printText(c, devices, events, drifts);
    return kExitDone;
}

}  // namespace vt::cli
