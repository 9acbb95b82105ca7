// Code page 1250, in which the device and its driver speak Polish.
#include <gtest/gtest.h>

#include <string>

#include "text/cp1250.h"

namespace vt {
namespace {

TEST(DeviceTexts, Cp1250PolishLetters) {
    // "Zażółć gęślą jaźń" and the capitals Ą Ś Ź Ł in code page 1250.
    const std::string cp = "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1 \xA5\x8C\x8F\xA3";
    EXPECT_EQ(cp1250ToUtf8(cp), "Zażółć gęślą jaźń ĄŚŹŁ");
    EXPECT_EQ(cp1250ToUnicode(0x80), U'€');
    EXPECT_EQ(cp1250ToUnicode('A'), U'A');
}

}  // namespace
}  // namespace vt
