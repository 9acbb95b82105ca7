// Opening the records store for a report: reading only, nothing made or written.
#include "report/report_records.h"

#include <vector>

#include "records/department.h"
#include "records/records.h"

namespace vt::report {

CalibrationChecks checksFromRecords(const std::string &path, const std::string &serial,
                                    const records::MeasuredPeriod &period, std::string *description) {
    if (path.empty()) return checksAround(nullptr, serial, period, "no records store");
    const records::OpenedStore opened = records::openRecordsForReading(path);
    if (!opened.store) return checksAround(nullptr, serial, period, opened.problem);
    std::vector<records::Device> devices;
    if (description && opened.store->devices(devices, serial) && !devices.empty())
        *description = devices.front().description;
    CalibrationChecks c = checksAround(opened.store.get(), serial, period);
    if (const auto *department = dynamic_cast<const records::DepartmentStore *>(opened.store.get()))
        c.localOnly = department->note();
    return c;
}

}  // namespace vt::report
