// Test main for the emulated USB bus.
#include <gtest/gtest.h>

#include "tests/libusbk/umockdev_preload.h"

int main(int argc, char **argv) {
    vt::test::runUnderUmockdevPreload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
