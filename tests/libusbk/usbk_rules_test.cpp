// Rules of the libusb driver library without USB: texts of the device list,
// buffered reads on an IN pipe, the permission notice and the udev rule.
#include <gtest/gtest.h>
#include <libusb.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/libusbk/in_pipe_buffer.h"
#include "drivers/libusbk/usbk_texts.h"
#include "drivers/libusbk/vt_usbk_ext.h"
#include "text/cp1250.h"
#include "usblink/permission_notice.h"

namespace {

using vt::usbk::InPipeBuffer;
using vt::usbk::kInTransferSize;

std::vector<uint8_t> utf16(const std::u16string &s) {
    std::vector<uint8_t> b;
    for (char16_t c : s) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    return b;
}

std::string repeat(const std::string &s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// ---- texts ----

struct TextCase {
    const char *name;
    std::u16string descriptor;
    std::string expected;
};

TEST(DeviceListTexts, StringDescriptorsBecomeCodePage1250) {
    // Expected texts in UTF-8; the field holds them in code page 1250.
    const TextCase cases[] = {
        {"ascii", u"Dozymetr VT-40", "Dozymetr VT-40"},
        {"polish letters", u"Dozymetr hałasu ĄĘŁŃÓŚŹŻ ąęłńóśźż", "Dozymetr hałasu ĄĘŁŃÓŚŹŻ ąęłńóśźż"},
        {"ends at NUL", std::u16string(u"S01\0pad", 7), "S01"},
        {"control characters", u"A\u0001B\u0085C\u007F", "A?B?C?"},
        {"unpaired surrogates", std::u16string{0xD800, u'A', 0xDC00}, "?A?"},
        {"beyond the code page", std::u16string{u'Ж', 0xD83D, 0xDE00, u'€'}, "??€"},
        {"cut at 254 characters", std::u16string(300, u'ł'), repeat("ł", 254)},
    };
    for (const TextCase &c : cases) {
        const std::vector<uint8_t> bytes = utf16(c.descriptor);
        EXPECT_EQ(vt::cp1250ToUtf8(vt::usbk::descriptorText(bytes.data(), bytes.size())), c.expected) << c.name;
    }
}

TEST(DeviceListTexts, OddByteCountAndNullAreHarmless) {
    const std::vector<uint8_t> bytes = {'A', 0, 'B', 0, 'C'};
    EXPECT_EQ(vt::usbk::descriptorText(bytes.data(), bytes.size()), "AB");
    EXPECT_EQ(vt::usbk::descriptorText(nullptr, 10), "");
}

TEST(DeviceListTexts, FieldCopyIsCutToFitAndTerminated) {
    char field[6];
    std::memset(field, 'x', sizeof field);
    vt::usbk::copyField(field, sizeof field, "abcdefgh");
    EXPECT_STREQ(field, "abcde");
    vt::usbk::copyField(field, 4, "ab");
    EXPECT_STREQ(field, "ab");
    EXPECT_EQ(field[3], '\0');

    char big[256];
    vt::usbk::copyField(big, sizeof big, std::string(300, 'Z'));
    EXPECT_EQ(std::strlen(big), 255u);
}

// ---- IN pipe ----

// A device that hands out whole transfers; records what each request asked for.
struct ScriptedPipe {
    struct Transfer {
        std::vector<uint8_t> bytes;
        int status = 0;
    };
    std::deque<Transfer> transfers;
    std::vector<int> requested;
    uint8_t next = 0;

    void send(std::size_t n, int status = 0) {
        Transfer t;
        for (std::size_t i = 0; i < n; ++i) t.bytes.push_back(next++);
        t.status = status;
        transfers.push_back(t);
    }
    vt::usbk::InTransfer fn() {
        return [this](uint8_t *buf, int len, int *moved) {
            requested.push_back(len);
            *moved = 0;
            if (transfers.empty()) return int(LIBUSB_ERROR_TIMEOUT);
            Transfer t = transfers.front();
            transfers.pop_front();
            if (int(t.bytes.size()) > len) return int(LIBUSB_ERROR_OVERFLOW);
            std::memcpy(buf, t.bytes.data(), t.bytes.size());
            *moved = int(t.bytes.size());
            return t.status;
        };
    }
};

// Bytes the device sent are numbered 0, 1, 2, ...; a read must get them in order.
void expectSequence(const std::vector<uint8_t> &got, std::size_t n, uint8_t first) {
    ASSERT_GE(got.size(), n);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(got[i], uint8_t(first + i)) << "byte " << i;
}

struct ReadStep {
    std::size_t ask;
    std::size_t expectMoved;
    int expectStatus = 0;
};
struct PipeCase {
    const char *name;
    std::vector<std::size_t> deviceTransfers;
    std::vector<ReadStep> reads;
    std::size_t expectTransfers;
};

TEST(InPipeBuffer, ReadsGetTheDeviceBytesInOrderWithoutLosingAny) {
    const PipeCase cases[] = {
        {"header and payload in one transfer", {268}, {{12, 12}, {256, 256}}, 1},
        {"header and payload in two transfers", {12, 256}, {{12, 12}, {256, 256}}, 2},
        {"a short transfer ends the read", {5}, {{12, 5}}, 1},
        {"kept bytes of a finished transfer are all a read gets", {20}, {{12, 12}, {12, 8}}, 1},
        {"a full buffer continues into the next transfer", {4096, 4}, {{100, 100}, {4000, 4000}}, 2},
        {"large reads go straight to the caller", {4096, 904}, {{5000, 5000}}, 2},
        {"nothing sent: time-out, nothing moved", {}, {{12, 0, LIBUSB_ERROR_TIMEOUT}}, 1},
    };
    for (const PipeCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPipe device;
        for (std::size_t n : c.deviceTransfers) device.send(n);
        InPipeBuffer pipe;
        uint8_t expectedFirst = 0;
        for (const ReadStep &step : c.reads) {
            std::vector<uint8_t> buf(step.ask + 16, 0xEE);
            const InPipeBuffer::Result r = pipe.read(buf.data(), step.ask, device.fn());
            EXPECT_EQ(r.moved, step.expectMoved);
            EXPECT_EQ(r.status, step.expectStatus);
            expectSequence(buf, r.moved, expectedFirst);
            for (std::size_t i = step.ask; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << "written past the buffer";
            expectedFirst = uint8_t(expectedFirst + r.moved);
        }
        EXPECT_EQ(device.requested.size(), c.expectTransfers);
        for (int len : device.requested) EXPECT_EQ(len % int(kInTransferSize), 0) << "a request of " << len;
    }
}

TEST(InPipeBuffer, FlushDropsOnlyTheKeptBytes) {
    ScriptedPipe device;
    device.send(20);  // bytes 0..19
    device.send(3);   // bytes 20..22
    InPipeBuffer pipe;
    uint8_t buf[12];
    EXPECT_EQ(pipe.read(buf, 12, device.fn()).moved, 12u);
    EXPECT_EQ(pipe.kept(), 8u);
    pipe.flush();
    EXPECT_EQ(pipe.kept(), 0u);
    const InPipeBuffer::Result r = pipe.read(buf, 12, device.fn());
    EXPECT_EQ(r.moved, 3u);
    EXPECT_EQ(buf[0], 20);
}

TEST(InPipeBuffer, BytesThatCameWithAnErrorAreKept) {
    ScriptedPipe device;
    device.send(30, LIBUSB_ERROR_TIMEOUT);  // part of a transfer, then the time-out
    InPipeBuffer pipe;
    uint8_t buf[12];
    InPipeBuffer::Result r = pipe.read(buf, 12, device.fn());
    EXPECT_EQ(r.moved, 12u);
    EXPECT_EQ(r.status, LIBUSB_ERROR_TIMEOUT);
    r = pipe.read(buf, 12, device.fn());
    EXPECT_EQ(r.moved, 12u);
    EXPECT_EQ(buf[0], 12);
}

// ---- permission notice ----

TEST(PermissionNotice, ShownOncePerPlugInAndOnlyForMissingPermission) {
    struct Step {
        vt::UsbOpenFailure failure;
        bool show;
    };
    const Step steps[] = {
        {{VTUSBK_OPEN_ACCESS_DENIED, 1, 5}, true},   // first probe after plugging in
        {{VTUSBK_OPEN_ACCESS_DENIED, 1, 5}, false},  // every later probe of that plug-in
        {{VTUSBK_OPEN_OK, 0, 0}, false},
        {{VTUSBK_OPEN_ACCESS_DENIED, 1, 5}, false},
        {{VTUSBK_OPEN_ACCESS_DENIED, 1, 6}, true},  // plugged in again: a new address
        {{VTUSBK_OPEN_NO_DEVICE, 1, 7}, false},
        {{VTUSBK_OPEN_OTHER, 1, 7}, false},
        {{VTUSBK_OPEN_ACCESS_DENIED, 2, 6}, true},  // same address on another bus
    };
    vt::PermissionNotice notice;
    int i = 0;
    for (const Step &s : steps) EXPECT_EQ(notice.showNow(s.failure), s.show) << "step " << i++;
}

TEST(PermissionNotice, TextTellsWhatToInstallInPolish) {
    const std::string text = vt::permissionNoticeText("/opt/vt/share/vtconf/70-vtconf-dosimeter.rules");
    EXPECT_EQ(text,
              "Brak uprawnień do urządzenia USB. Zainstaluj regułę udev: sudo cp "
              "/opt/vt/share/vtconf/70-vtconf-dosimeter.rules /etc/udev/rules.d/ && sudo udevadm control "
              "--reload && sudo udevadm trigger, a następnie podłącz dozymetr ponownie.");
    // Not installed next to the test program: the system path.
    EXPECT_EQ(vt::installedUdevRulePath(), vt::kSystemRulePath);
}

TEST(PermissionNotice, NoLoadedLibraryMeansNoFailure) {
    const vt::UsbOpenFailure f = vt::driverOpenFailure();
    EXPECT_EQ(f.code, 0);
    EXPECT_EQ(vt::takePermissionNotice(), "");
}

TEST(UdevRule, GivesTheSeatUserTheDosimeterWithoutAWorldWritableMode) {
    std::ifstream in(VT_UDEV_RULE_FILE);
    ASSERT_TRUE(in) << VT_UDEV_RULE_FILE;
    std::stringstream all;
    all << in.rdbuf();
    std::string rule;
    std::istringstream lines(all.str());
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') rule += line;
    EXPECT_NE(rule.find("SUBSYSTEM==\"usb\""), std::string::npos);
    EXPECT_NE(rule.find("ATTR{idVendor}==\"1786\""), std::string::npos);
    EXPECT_NE(rule.find("ATTR{idProduct}==\"ac63\""), std::string::npos);
    EXPECT_NE(rule.find("TAG+=\"uaccess\""), std::string::npos);
    EXPECT_EQ(rule.find("MODE"), std::string::npos);
}

}  // namespace
