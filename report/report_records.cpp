// Opening the records store for a report, read only in effect.
#include "report/report_records.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "records/records.h"

namespace vt::report {

CalibrationChecks checksFromRecords(const std::string &path, const std::string &serial,
                                    const records::MeasuredPeriod &period, std::string *description) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec))
        return checksAround(nullptr, serial, period,
                            "no records store" + (path.empty() ? std::string() : " at " + path));
    const records::OpenedStore opened = records::openSqliteRecords(path);
    if (!opened.store) return checksAround(nullptr, serial, period, opened.problem);
    std::vector<records::Device> devices;
    if (description && opened.store->devices(devices, serial) && !devices.empty())
        *description = devices.front().description;
    return checksAround(opened.store.get(), serial, period);
}

}  // namespace vt::report
