// Text mended into UTF-8: each byte that is not part of a well-formed
// character becomes U+FFFD, valid text is kept as it is.
#include <gtest/gtest.h>

#include "text/utf8.h"

namespace vt {
namespace {

TEST(Utf8, MendsEveryByteThatIsNotPartOfAWellFormedCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"anna", "anna"},
        {"Zażółć €\xF0\x9F\x8E\xA4", "Zażółć €\xF0\x9F\x8E\xA4"},
        {"an\xFFna", "an" + r + "na"},
        {"\x80", r},                          // a stray continuation byte
        {"a\xC5", "a" + r},                   // cut at the end
        {"\xC5z", r + "z"},                   // cut before the next character
        {"\xC0\xAF", r + r},                  // overlong
        {"\xE0\x80\xAF", r + r + r},          // overlong, three bytes
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
        {"\xF5\x80", r + r},                  // no lead byte
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(mendUtf8(c.in), c.out);
        EXPECT_EQ(mendUtf8(c.out), c.out) << "mended text is valid";
    }
}

}  // namespace
}  // namespace vt
