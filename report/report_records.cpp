// Opening the records store for a report, read only in effect.
#include "report/report_records.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "records/records.h"

namespace vt::report {

std::unique_ptr<records::RecordStore> reportRecords(const std::string &path, std::string &problem) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) {
        problem = "no records store" + (path.empty() ? std::string() : " at " + path);
        return nullptr;
    }
    records::OpenedStore opened = records::openSqliteRecords(path);
    if (!opened.store) problem = opened.problem;
    return std::move(opened.store);
}

std::string deviceDescriptionOf(records::RecordStore &store, const std::string &serial) {
    std::vector<records::Device> devices;
    return store.devices(devices, serial) && !devices.empty() ? devices.front().description : std::string();
}

CalibrationChecks checksFromRecords(const std::string &path, const std::string &serial,
                                    const records::MeasuredPeriod &period, std::string *description) {
    std::string problem;
    const std::unique_ptr<records::RecordStore> store = reportRecords(path, problem);
    if (!store) return checksAround(nullptr, serial, period, problem);
    if (description) *description = deviceDescriptionOf(*store, serial);
    return checksAround(store.get(), serial, period);
}

}  // namespace vt::report
