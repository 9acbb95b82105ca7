// Polish and English forms of counted nouns.
#include <gtest/gtest.h>

#include <cstdint>

#include "text/plurals.h"

namespace vt {
namespace {

constexpr PolishForms kEntries{"wpis", "wpisy", "wpisów"};
constexpr PolishForms kEvents{"zdarzenie", "zdarzenia", "zdarzeń"};

TEST(Plurals, PolishCountsTakeTheirForm) {
    struct Case {
        uint64_t count;
        const char *entries, *events;
    } cases[] = {
        {0, "0 wpisów", "0 zdarzeń"},
        {1, "1 wpis", "1 zdarzenie"},
        {2, "2 wpisy", "2 zdarzenia"},
        {4, "4 wpisy", "4 zdarzenia"},
        {5, "5 wpisów", "5 zdarzeń"},
        {11, "11 wpisów", "11 zdarzeń"},
        {12, "12 wpisów", "12 zdarzeń"},
        {14, "14 wpisów", "14 zdarzeń"},
        {21, "21 wpisów", "21 zdarzeń"},
        {22, "22 wpisy", "22 zdarzenia"},
        {101, "101 wpisów", "101 zdarzeń"},
        {104, "104 wpisy", "104 zdarzenia"},
        {112, "112 wpisów", "112 zdarzeń"},
        {1000, "1000 wpisów", "1000 zdarzeń"},
        {1002, "1002 wpisy", "1002 zdarzenia"},
        {UINT64_C(10000000000000000002), "10000000000000000002 wpisy", "10000000000000000002 zdarzenia"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(countPl(c.count, kEntries), c.entries) << c.count;
        EXPECT_EQ(countPl(c.count, kEvents), c.events) << c.count;
    }
}

TEST(Plurals, TextsChooseTheirAlternativeInBraces) {
    struct Case {
        const char *text;
        uint64_t count;
        bool polish;
        const char *result;
    } cases[] = {
        {"%1 {zdarzenie|zdarzenia|zdarzeń} kalibracji", 1, true, "%1 zdarzenie kalibracji"},
        {"%1 {zdarzenie|zdarzenia|zdarzeń} kalibracji", 3, true, "%1 zdarzenia kalibracji"},
        {"%1 {zdarzenie|zdarzenia|zdarzeń} kalibracji", 13, true, "%1 zdarzeń kalibracji"},
        {"… i %1 {dalszy odcinek|dalsze odcinki|dalszych odcinków}", 2, true, "… i %1 dalsze odcinki"},
        {"%1 {calibration event|calibration events}", 1, false, "%1 calibration event"},
        {"%1 {calibration event|calibration events}", 0, false, "%1 calibration events"},
        {"{raz|razy|razy} i {raz|razy|razy}", 5, true, "razy i razy"},
        // Not a choice of this language, or not a choice at all: left as it stands.
        {"{a|b} {x}", 1, true, "{a|b} {x}"},
        {"no braces", 2, false, "no braces"},
        {"open { only", 2, true, "open { only"},
        {"", 1, true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.polish ? withPolishPlural(c.text, c.count) : withEnglishPlural(c.text, c.count), c.result)
            << c.text << " " << c.count;
}

}  // namespace
}  // namespace vt
