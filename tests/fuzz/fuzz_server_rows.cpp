// Any bytes as a row of events from a department store's server (binary
// fields of any size, any of them NULL), through the decoder that reads them.
//
// What must hold: the event is either plausible (nothing impossible in it,
// its UUIDs well formed or empty) or marked damaged with no figure left; the
// texts are the bytes the server sent; nothing is read past a field's end.
#include <libpq-fe.h>

#include <string>
#include <vector>

#include "records/server_store.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vt::fuzz::Input in(data, size);
    constexpr int kColumns = 21;
    PGresult *result = PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK);
    std::vector<PGresAttDesc> columns(kColumns);
    std::vector<std::string> names(kColumns);
    for (int c = 0; c < kColumns; ++c) {
        names[c] = "c" + std::to_string(c);
        columns[c] = PGresAttDesc{names[c].data(), 0, 0, 1, 0, -1, -1};  // binary
    }
    FUZZ_CHECK(PQsetResultAttrs(result, kColumns, columns.data()));
    // Each field: a length byte (255: NULL), then that many bytes (fewer at the end).
    std::vector<std::string> fields(kColumns);
    for (int c = 0; c < kColumns; ++c) {
        const uint8_t n = in.u8();
        if (n == 255) {
            FUZZ_CHECK(PQsetvalue(result, 0, c, nullptr, -1));
            continue;
        }
        fields[c] = std::string(in.bytes(n % 48));
        FUZZ_CHECK(PQsetvalue(result, 0, c, fields[c].data(), int(fields[c].size())));
    }
    const vt::records::CalibrationEvent e = vt::records::serverEventOf(result, 0);
    if (e.damage.empty()) {
        FUZZ_CHECK(vt::records::implausibility(e).empty());
        FUZZ_CHECK(e.uuid.empty() || vt::records::isUuid(e.uuid));
        FUZZ_CHECK(e.follows.empty() || vt::records::isUuid(e.follows));
        FUZZ_CHECK(e.serial == fields[4] && e.reason == fields[15]);
    } else {
        FUZZ_CHECK(!e.levelBeforeDb && !e.levelAfterDb && !e.deviationDb && !e.gainBefore && !e.gainAfter);
        FUZZ_CHECK(e.lrefDb == 0 && !e.accepted);
    }
    // A row the result does not have is no event.
    FUZZ_CHECK(!vt::records::serverEventOf(result, 1).damage.empty());
    PQclear(result);
    return 0;
}
