// The durations the tools take on their command lines ("8h", "7h30m").
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "text/durations.h"

namespace vt {
namespace {

TEST(DurationTexts, TheShiftLengthAsTheToolsTakeIt) {
    struct Case {
        const char *text;
        std::optional<uint64_t> seconds;
    } cases[] = {{"8h", 28800},      {"7h30m", 27000},     {"90", 90},           {"1d2h", 93600},
                 {"15m30s", 930},    {"0", std::nullopt},  {"8x", std::nullopt}, {"h", std::nullopt},
                 {"", std::nullopt}, {"-1h", std::nullopt}};
    for (const Case &c : cases) EXPECT_EQ(parseDuration(c.text), c.seconds) << c.text;
}

TEST(DurationTexts, AreWrittenSoThatTheyReadBackAsTheSameSeconds) {
    struct Case {
        uint64_t seconds;
        const char *text;
    } cases[] = {{28800, "8h"}, {27000, "7h30m"}, {900, "15m"}, {3605, "1h5s"}, {59, "59s"}, {93600, "26h"}, {0, "0s"}};
    for (const Case &c : cases) {
        EXPECT_EQ(durationText(c.seconds), c.text) << c.seconds;
        if (c.seconds) {
            EXPECT_EQ(parseDuration(durationText(c.seconds)), c.seconds) << c.seconds;
        }
    }
}

}  // namespace
}  // namespace vt
