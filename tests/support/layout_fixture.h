// The main window as the layout and widget tests take it: freshly built, and
// connected to the virtual dosimeter with the editor equal to its record.
#pragma once

#include "tests/support/window_fixture.h"
#include "usblink/TVt40Port.h"

namespace vt::test {

class LayoutTest : public WindowTest {};

class ConnectedLayoutTest : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        Connect();
        ASSERT_TRUE(form->Port && form->Port->LinkState == LinkOpen);
        ASSERT_FALSE(form->Button3->isEnabled()) << "editor equals the device's record";
    }
};

}  // namespace vt::test
