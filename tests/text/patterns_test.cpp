// Filling a text's places for values.
#include "text/patterns.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(FillPattern, FillsEachPlaceOnceInOnePass) {
    struct Case {
        const char *pattern;
        std::initializer_list<std::string_view> values;
        const char *filled;
    } const cases[] = {
        {"Te %1 jest krótszy niż %2.", {"1:00:00", "2:00:00"}, "Te 1:00:00 jest krótszy niż 2:00:00."},
        {"%2 before %1", {"a", "b"}, "b before a"},
        // A value that holds a mark is not filled again.
        {"%1 and %2", {"%2", "x"}, "%2 and x"},
        // A mark with no value, and a lone % at the end, stay as they are.
        {"%1, %2, 100%", {"only"}, "only, %2, 100%"},
        {"", {"a"}, ""},
    };
    for (const Case &c : cases) EXPECT_EQ(fillPattern(c.pattern, c.values), c.filled) << c.pattern;
}

}  // namespace
}  // namespace vt
