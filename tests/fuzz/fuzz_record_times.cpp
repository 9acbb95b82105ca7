// Any text as a time of the records ("--since", a level log's times).
//
// What must hold: a time that is read is a day the calendar has, with an
// offset of at most ±14:00, and its UTC text reads back to the same moment;
// the same text reads the same twice.
#include <string>

#include "records/records.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vt::fuzz::Input in(data, size);
    const std::string text(in.rest());
    const std::optional<int64_t> ms = vt::records::parseTime(text);
    FUZZ_CHECK(ms == vt::records::parseTime(text));
    if (!ms) return 0;
    FUZZ_CHECK(*ms % 1000 == 0);
    // Back through the UTC text: the same moment, and a day that exists (where
    // UTC is still a four-digit year: ±14:00 can carry 0000 and 9999 past it).
    const std::string utc = vt::records::isoText({*ms, 0});
    if (utc.size() != 25 || utc[0] == '-') return 0;
    FUZZ_CHECK(vt::records::parseTime(utc) == ms);
    FUZZ_CHECK(vt::records::parseTime(utc.substr(0, 10)).has_value());
    return 0;
}
