// The file names the save dialogs suggest.
#include <gtest/gtest.h>

#include "text/export_names.h"

namespace vt {
namespace {

TEST(ExportNames, StemSerialAndDateWithAFileNameSafeSerial) {
    struct Case {
        const char *stem, *serial, *date, *extension, *name;
    } cases[] = {
        {"historia_poziomu", "012345", "2026-12-14", "csv", "historia_poziomu_012345_2026-12-14.csv"},
        {"raport", "012345", "2026-12-14", "pdf", "raport_012345_2026-12-14.pdf"},
        {"historia_kalibracji", "", "2026-12-14", "csv", "historia_kalibracji_2026-12-14.csv"},
        {"raport", "VT-40", "", "pdf", "raport_VT-40.pdf"},
        // A serial is outside input: it never names a folder, a hidden file or a device.
        {"raport", "../../etc/passwd", "2026-12-14", "pdf", "raport_______etc_passwd_2026-12-14.pdf"},
        {"raport", "a\\b:c*d", "", "pdf", "raport_a_b_c_d.pdf"},
        {"raport",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "", "pdf", "raport_____d__.pdf"},  // "Łódź"
    };
    for (const Case &c : cases) EXPECT_EQ(exportFileName(c.stem, c.serial, c.date, c.extension), c.name) << c.serial;
}

}  // namespace
}  // namespace vt
