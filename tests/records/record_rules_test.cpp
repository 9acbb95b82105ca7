// The rules of a record itself, without a store: the times it reads, its
// UUID, and what makes a stored row impossible.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "records/check_rules.h"
#include "records/records.h"

namespace vt::records {
namespace {

// A date the calendar does not have, a year with a sign or a zone beyond
// ±14:00 is refused, never carried into the next month or day.
TEST(RecordTimes, ImpossibleDatesAndOffsetsAreRefused) {
    const struct {
        const char *text;
        bool read;
    } cases[] = {
        {"2026-02-28T12:00Z", true},
        {"2026-02-29T12:00Z", false},
        {"2024-02-29T12:00Z", true},
        {"2100-02-29T12:00Z", false},
        {"2000-02-29T12:00Z", true},
        {"2026-02-30", false},
        {"2026-04-31", false},
        {"2026-04-30", true},
        {"2026-00-10", false},
        {"2026-12-00", false},
        {"+026-12-14", false},
        {"-026-12-14", false},
        {" 2026-12-14", false},
        {"2026-1-14", false},
        {"2026-12-14T10:00+14:00", true},
        {"2026-12-14T10:00-12:00", true},
        {"2026-12-14T10:00+14:01", false},
        {"2026-12-14T10:00-14:30", false},
        {"2026-12-14T10:00+99:99", false},
        {"2026-12-14T10:00+05:60", false},
        {"2026-12-14T10:00+1:00", false},
        {"2026-12-14T1:00", false},
        {"2026-12-14T10:0", false},
        {"2026-12-14T10:00:5", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseTime(c.text).has_value(), c.read);
    }
    EXPECT_EQ(parseTime("2026-12-14T10:00+14:00"), parseTime("2026-12-13T20:00Z"));
}

// A stored row a dosimeter cannot have written is named damaged, and its
// figures are dropped rather than shown.
TEST(RecordPlausibility, ImpossibleFiguresMakeARowDamaged) {
    auto event = [] {
        CalibrationEvent e;
        e.at = {1797237005000, 3600};
        e.serial = "012345";
        e.kind = EventKind::Check;
        e.lrefDb = 94;
        e.levelBeforeDb = 94.2;
        e.deviationDb = 0.2;
        e.gainBefore = e.gainAfter = 1u << 30;
        e.accepted = true;
        return e;
    };
    const struct {
        const char *what;
        void (*spoil)(CalibrationEvent &);
        const char *says;
    } cases[] = {
        {"as written", [](CalibrationEvent &) {}, ""},
        {"a deviation of 1.7e63 dB", [](CalibrationEvent &e) { e.deviationDb = 1.7e63; }, "deviation"},
        {"a level below any sound", [](CalibrationEvent &e) { e.levelBeforeDb = -1e9; }, "level"},
        {"a level after that is no number", [](CalibrationEvent &e) { e.levelAfterDb = std::nan(""); }, "level"},
        {"an Lref of 300 dB", [](CalibrationEvent &e) { e.lrefDb = 300; }, "Lref"},
        {"an infinite level offset", [](CalibrationEvent &e) { e.levelOffsetDb = INFINITY; }, "level offset"},
        {"a time before 1970", [](CalibrationEvent &e) { e.at.utcMs = -5; }, "time"},
        {"a time after 9999", [](CalibrationEvent &e) { e.at.utcMs = 253402300800000; }, "time"},
        {"an offset of 15 hours", [](CalibrationEvent &e) { e.at.offsetSeconds = 15 * 3600; }, "offset"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CalibrationEvent e = event();
        c.spoil(e);
        const std::string why = implausibility(e);
        if (!*c.says) {
            EXPECT_EQ(why, "");
            continue;
        }
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        markDamaged(e, why);
        EXPECT_EQ(e.damage, why);
        EXPECT_FALSE(e.deviationDb || e.levelBeforeDb || e.levelAfterDb || e.gainBefore || e.gainAfter);
        EXPECT_FALSE(e.accepted);
        EXPECT_EQ(checkDrifts({event(), e}), (std::vector<std::optional<double>>{std::nullopt, std::nullopt}))
            << "a damaged row takes no part in drift";
    }
}

TEST(RecordUuids, NewOnesAreVersionFourAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string u = newUuid();
        ASSERT_TRUE(isUuid(u)) << u;
        EXPECT_EQ(u[14], '4');
        EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
        EXPECT_TRUE(seen.insert(u).second) << u;
    }
    for (const char *bad : {"", "0123456789abcdef0123456789abcdef0123", "01234567-89ab-4def-8123-456789ABCDEF",
                            "01234567-89ab-4def-8123-456789abcde", "01234567+89ab-4def-8123-456789abcdef"})
        EXPECT_FALSE(isUuid(bad)) << bad;
}

}  // namespace
}  // namespace vt::records
