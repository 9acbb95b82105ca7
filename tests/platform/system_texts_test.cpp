// The texts that name the system's own things: each system's column, and no
// Linux thing in the Windows one.
#include <gtest/gtest.h>

#include <string>

#include "platform/system_texts.h"

namespace {

using vt::platform::System;
using vt::platform::SystemText;
using vt::platform::systemText;

TEST(SystemTexts, EachSystemNamesItsOwnThings) {
    for (SystemText text : {SystemText::DriverToInstall, SystemText::RecordsVariable, SystemText::RecordsDefault,
                            SystemText::RecordsNoPlace}) {
        const std::string posix = systemText(text, System::Posix), windows = systemText(text, System::Windows);
        SCOPED_TRACE(posix);
        EXPECT_FALSE(posix.empty());
        EXPECT_FALSE(windows.empty());
        for (const char *linuxThing : {"XDG_", "HOME", "$", "/", "VtConf's driver library", "udev"})
            EXPECT_EQ(windows.find(linuxThing), std::string::npos) << windows << " names " << linuxThing;
        EXPECT_EQ(std::string(systemText(text)), systemText(text, vt::platform::thisSystem()));
    }
    // On Windows the driver library comes with the driver, from its installer.
    EXPECT_STREQ(systemText(SystemText::DriverToInstall, System::Windows),
                 "install the dosimeter's driver with libusbK's installer, or try --simulator");
    EXPECT_STREQ(systemText(SystemText::DriverToInstall, System::Posix),
                 "install VtConf's driver library, or try --simulator");
    EXPECT_STREQ(systemText(SystemText::RecordsDefault, System::Windows), "%LOCALAPPDATA%\\vtconf\\records.sqlite");
    EXPECT_STREQ(systemText(SystemText::RecordsDefault, System::Posix), "$XDG_DATA_HOME/vtconf/records.sqlite");
}

}  // namespace
