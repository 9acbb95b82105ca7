// Opening the records store for a report: reading only, nothing made or written.
#include "report/report_records.h"

#include <vector>

#include "records/department.h"
#include "records/records.h"

namespace vt::report {

std::unique_ptr<records::RecordStore> reportRecords(const std::string &path, std::string &problem) {
    if (path.empty()) {
        problem = "no records store";
        return nullptr;
    }
    records::OpenedStore opened = records::openRecordsForReading(path);
    if (!opened.store) {
        problem = opened.problem;
        return nullptr;
    }
    return std::move(opened.store);
}

std::string localOnlyNote(const records::RecordStore &store) {
    const auto *department = dynamic_cast<const records::DepartmentStore *>(&store);
    return department ? department->note() : std::string();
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
    CalibrationChecks c = checksAround(store.get(), serial, period);
    c.localOnly = localOnlyNote(*store);
    return c;
}

}  // namespace vt::report
