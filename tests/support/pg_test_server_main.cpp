// ctest's fixture for the tests that share a PostgreSQL server:
//   pg_test_server start STATE   starts one (stopping what STATE names from an
//                                earlier run first), watched on ctest itself
//   pg_test_server stop STATE    stops it and removes its folder
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tests/support/pg_test_server.h"

int main(int argc, char **argv) {
    if (argc != 3 || (std::strcmp(argv[1], "start") != 0 && std::strcmp(argv[1], "stop") != 0)) {
        std::fprintf(stderr, "usage: %s start|stop STATE-FILE\n", argv[0]);
        return 2;
    }
    vt::test::PgTestServer::stopLeftover(argv[2]);
    if (std::strcmp(argv[1], "stop") == 0) return 0;
    vt::test::PgTestServer server;
    // The watchdog watches ctest, our parent: killed, it takes the server along.
    if (!server.start(getppid()) || !server.writeState(argv[2])) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    std::printf("PostgreSQL test server in %s\n", server.dir().c_str());
    server.release();
    return 0;
}
