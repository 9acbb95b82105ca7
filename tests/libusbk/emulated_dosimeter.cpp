// Emulated USB dosimeter: usbdevfs answered from the virtual dosimeter's model.
#include "tests/libusbk/emulated_dosimeter.h"

#include <errno.h>
#include <linux/ioctl.h>
#include <linux/usb/ch9.h>
#include <linux/usbdevice_fs.h>
#include <sys/stat.h>
#include <umockdev.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vt::test {

namespace {

constexpr unsigned kCapabilities = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                   USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
constexpr uint8_t kOutPipe = 0x01;
constexpr uint8_t kInPipe = 0x82;
constexpr uint8_t kConfigurationValue = 1;
constexpr uint16_t kLangEnglishUs = 0x0409;
enum StringIndex : uint8_t { kManufacturerIndex = 1, kProductIndex = 2, kSerialIndex = 3 };
constexpr std::size_t kSetupSize = 8;

std::string hex(const std::vector<uint8_t> &bytes) {
    std::string s;
    char b[3];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x", v);
        s += b;
    }
    return s;
}

UMockdevIoctlData *resolve(UMockdevIoctlData *parent, std::size_t offset, std::size_t len) {
    return umockdev_ioctl_data_resolve(parent, offset, len, nullptr);
}

usbdevfs_urb *urbOf(UMockdevIoctlData *data) { return reinterpret_cast<usbdevfs_urb *>(data->data); }

}  // namespace

UMockdevTestbed *usbTestbed() {
    static UMockdevTestbed *testbed = umockdev_testbed_new();
    return testbed;
}

EmulatedUsbDevice::EmulatedUsbDevice(int bus, int address, UsbIdentity identity)
    : bus_(bus), address_(address), identity_(std::move(identity)) {
    model_.setStepMode(true);
    handler_ = umockdev_ioctl_base_new();
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&EmulatedUsbDevice::handleIoctlThunk), this);
    if (!umockdev_testbed_attach_ioctl(usbTestbed(), devnode().c_str(), handler_, nullptr))
        throw std::runtime_error("cannot attach the ioctl handler to " + devnode());

    char busText[8], addressText[8];
    std::snprintf(busText, sizeof busText, "%03d", bus_);
    std::snprintf(addressText, sizeof addressText, "%03d", address_);
    syspath_ = syspath();
    std::string record = "P: " + syspath_.substr(4) + "\n" +  // without "/sys"
                         "N: bus/usb/" + busText + "/" + addressText + "\n" +
                         "E: SUBSYSTEM=usb\n"
                         "E: DEVTYPE=usb_device\n"
                         "E: DRIVER=usb\n"
                         "E: DEVNAME=" +
                         devnode() + "\n" + "E: BUSNUM=" + busText + "\n" + "E: DEVNUM=" + addressText + "\n" +
                         "A: busnum=" + std::to_string(bus_) + "\\n\n" + "A: devnum=" + std::to_string(address_) +
                         "\\n\n" +
                         "A: bConfigurationValue=1\\n\n"
                         "A: speed=12\\n\n"
                         "H: descriptors=" +
                         hex(descriptors()) + "\n";
    GError *error = nullptr;
    if (!umockdev_testbed_add_from_string(usbTestbed(), record.c_str(), &error)) {
        std::string why = error ? error->message : "?";
        if (error) g_error_free(error);
        throw std::runtime_error("cannot add the device: " + why);
    }
    umockdev_testbed_uevent(usbTestbed(), syspath_.c_str(), "add");
}

EmulatedUsbDevice::~EmulatedUsbDevice() {
    unplug();
    // A handle the library still holds on the node keeps the handler alive in
    // umockdev: its later ioctls must not reach this object any more, and fail
    // as on a removed device.
    g_signal_handlers_disconnect_by_data(handler_, this);
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&EmulatedUsbDevice::handleGoneThunk), nullptr);
    umockdev_testbed_detach_ioctl(usbTestbed(), devnode().c_str(), nullptr);
    std::lock_guard lock(m_);
    for (Urb &u : urbs_) umockdev_ioctl_data_unref(u.data);
    urbs_.clear();
    g_object_unref(handler_);
}

std::string EmulatedUsbDevice::syspath() const {
    return "/sys/devices/usb" + std::to_string(bus_) + "/" + std::to_string(bus_) + "-" + std::to_string(address_);
}

std::string EmulatedUsbDevice::devnode() const {
    char node[40];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus_, address_);
    return node;
}

void EmulatedUsbDevice::unplug() {
    {
        std::lock_guard lock(m_);
        if (!plugged_) return;
        plugged_ = false;
        for (Urb &u : urbs_)
            if (!u.done) finish(u, 0, -ENODEV);
    }
    umockdev_testbed_uevent(usbTestbed(), syspath_.c_str(), "remove");
    umockdev_testbed_remove_device(usbTestbed(), syspath_.c_str());
}

bool EmulatedUsbDevice::plugged() const {
    std::lock_guard lock(m_);
    return plugged_;
}

void EmulatedUsbDevice::stallNext(uint8_t endpoint, int times) {
    std::lock_guard lock(m_);
    stalls_[endpoint] += times;
}

void EmulatedUsbDevice::queueRawIn(std::vector<uint8_t> bytes) {
    std::lock_guard lock(m_);
    rawIn_.push_back(std::move(bytes));
}

void EmulatedUsbDevice::denyAccess() {
    gchar *root = umockdev_testbed_get_root_dir(usbTestbed());
    std::string node = std::string(root) + devnode();
    g_free(root);
    ::chmod(node.c_str(), 0);
}

int EmulatedUsbDevice::opens() const {
    std::lock_guard lock(m_);
    return opens_;
}
int EmulatedUsbDevice::setConfigurationCalls() const {
    std::lock_guard lock(m_);
    return setConfigurations_;
}
int EmulatedUsbDevice::resetCalls() const {
    std::lock_guard lock(m_);
    return resets_;
}
int EmulatedUsbDevice::clearHaltCalls(uint8_t endpoint) const {
    std::lock_guard lock(m_);
    auto it = clearHalts_.find(endpoint);
    return it == clearHalts_.end() ? 0 : it->second;
}
int EmulatedUsbDevice::stringRequests() const {
    std::lock_guard lock(m_);
    return stringRequests_;
}
bool EmulatedUsbDevice::interfaceClaimed() const {
    std::lock_guard lock(m_);
    return claimed_;
}
int EmulatedUsbDevice::pendingInUrbs() const {
    std::lock_guard lock(m_);
    return int(std::count_if(urbs_.begin(), urbs_.end(), [](const Urb &u) {
        return !u.done && (urbOf(u.data)->endpoint & USB_DIR_IN) && urbOf(u.data)->type == USBDEVFS_URB_TYPE_BULK;
    }));
}
std::vector<UrbRecord> EmulatedUsbDevice::bulkUrbs() const {
    std::lock_guard lock(m_);
    return bulkLog_;
}

// ---- descriptors ----

std::vector<uint8_t> EmulatedUsbDevice::descriptors() const {
    const uint8_t v0 = uint8_t(identity_.vendor), v1 = uint8_t(identity_.vendor >> 8);
    const uint8_t p0 = uint8_t(identity_.product), p1 = uint8_t(identity_.product >> 8);
    std::vector<uint8_t> d = {
        18,   USB_DT_DEVICE,      0x00,          0x02,         0, 0, 0, kFullSpeedPacket, v0, v1, p0, p1, 0x00,
        0x01, kManufacturerIndex, kProductIndex, kSerialIndex, 1,
    };
    const uint8_t endpoints = identity_.bulkPipes ? 2 : 0;
    const uint8_t total = uint8_t(9 + 9 + 7 * endpoints);
    const std::vector<uint8_t> config = {
        9,         USB_DT_CONFIG, total, 0, 1, kConfigurationValue, 0, 0x80, 50, 9, USB_DT_INTERFACE, 0, 0,
        endpoints, 0xFF,          0,     0, 0,
    };
    d.insert(d.end(), config.begin(), config.end());
    if (identity_.bulkPipes) {
        const std::vector<uint8_t> eps = {
            7, USB_DT_ENDPOINT, kOutPipe, USB_ENDPOINT_XFER_BULK, kFullSpeedPacket, 0, 0,
            7, USB_DT_ENDPOINT, kInPipe,  USB_ENDPOINT_XFER_BULK, kFullSpeedPacket, 0, 0,
        };
        d.insert(d.end(), eps.begin(), eps.end());
    }
    return d;
}

std::vector<uint8_t> EmulatedUsbDevice::stringDescriptor(uint8_t index) const {
    std::vector<uint8_t> d = {0, USB_DT_STRING};
    auto put = [&d](char16_t c) {
        d.push_back(uint8_t(c));
        d.push_back(uint8_t(c >> 8));
    };
    switch (index) {
    case 0: put(kLangEnglishUs); break;
    case kManufacturerIndex:
        for (char16_t c : identity_.manufacturerText) put(c);
        break;
    case kProductIndex:
        for (char16_t c : identity_.productText) put(c);
        break;
    case kSerialIndex:
        for (char16_t c : identity_.serialText) put(c);
        break;
    default: return {};
    }
    d[0] = uint8_t(d.size());
    return d;
}

// ---- usbdevfs ----

int EmulatedUsbDevice::handleGoneThunk(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *) {
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return true;
}

int EmulatedUsbDevice::handleIoctlThunk(UMockdevIoctlBase *, UMockdevIoctlClient *client, void *self) {
    return static_cast<EmulatedUsbDevice *>(self)->handleIoctl(client);
}

bool EmulatedUsbDevice::handleIoctl(UMockdevIoctlClient *client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    std::lock_guard lock(m_);

    if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) {
        reap(client, arg);  // also after an unplug: in-flight URBs come back with -ENODEV
        return true;
    }
    if (request == USBDEVFS_DISCARDURB) {
        discard(client, arg);
        return true;
    }
    if (!plugged_) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData *d = resolve(arg, 0, sizeof(uint32_t));
        *reinterpret_cast<uint32_t *>(d->data) = kCapabilities;
        umockdev_ioctl_data_unref(d);
        ++opens_;  // libusb asks once for every handle it opens
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    case USBDEVFS_GETDRIVER:
        umockdev_ioctl_client_complete(client, -1, ENODATA);  // no kernel driver bound
        return true;
    case USBDEVFS_CONNECTINFO: {
        UMockdevIoctlData *d = resolve(arg, 0, sizeof(usbdevfs_connectinfo));
        auto *info = reinterpret_cast<usbdevfs_connectinfo *>(d->data);
        info->devnum = unsigned(address_);
        info->slow = 0;
        umockdev_ioctl_data_unref(d);
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    case USBDEVFS_GET_SPEED: umockdev_ioctl_client_complete(client, USB_SPEED_FULL, 0); return true;
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_DISCONNECT_CLAIM:
        claimed_ = true;
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    case USBDEVFS_RELEASEINTERFACE:
        claimed_ = false;
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    case USBDEVFS_SETCONFIGURATION:
        ++setConfigurations_;
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    case USBDEVFS_RESET:
        ++resets_;
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    case USBDEVFS_CLEAR_HALT: {
        UMockdevIoctlData *d = resolve(arg, 0, sizeof(unsigned));
        ++clearHalts_[uint8_t(*reinterpret_cast<unsigned *>(d->data))];
        umockdev_ioctl_data_unref(d);
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    case USBDEVFS_SUBMITURB: submit(client, arg); return true;
    default: umockdev_ioctl_client_complete(client, -1, ENOTTY); return true;
    }
}

void EmulatedUsbDevice::submit(UMockdevIoctlClient *client, UMockdevIoctlData *arg) {
    UMockdevIoctlData *data = resolve(arg, 0, sizeof(usbdevfs_urb));
    usbdevfs_urb *urb = urbOf(data);
    if (urb->buffer_length > 0) {
        // From here on urb->buffer points at our copy of the client's buffer.
        UMockdevIoctlData *buffer = resolve(data, offsetof(usbdevfs_urb, buffer), std::size_t(urb->buffer_length));
        if (buffer) umockdev_ioctl_data_unref(buffer);  // its parent keeps it
    }
    urbs_.push_back(Urb{data});
    Urb &u = urbs_.back();

    if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
        answerControl(u);
    } else if (urb->type == USBDEVFS_URB_TYPE_BULK && !(urb->endpoint & USB_DIR_IN)) {
        if (stalls_[urb->endpoint] > 0) {
            --stalls_[urb->endpoint];
            finish(u, 0, -EPIPE);
        } else {
            model_.hostWrite(static_cast<const uint8_t *>(urb->buffer), std::size_t(urb->buffer_length));
            finish(u, urb->buffer_length, 0);
        }
    } else if (urb->type != USBDEVFS_URB_TYPE_BULK) {
        finish(u, 0, -EPIPE);
    }
    umockdev_ioctl_client_complete(client, 0, 0);
}

void EmulatedUsbDevice::answerControl(Urb &u) {
    usbdevfs_urb *urb = urbOf(u.data);
    auto *buf = static_cast<uint8_t *>(urb->buffer);
    if (urb->buffer_length < int(kSetupSize)) return finish(u, 0, -EPIPE);
    usb_ctrlrequest setup;
    std::memcpy(&setup, buf, sizeof setup);
    const unsigned value = setup.wValue, length = setup.wLength;
    if (setup.bRequestType != USB_DIR_IN || setup.bRequest != USB_REQ_GET_DESCRIPTOR) return finish(u, 0, -EPIPE);
    std::vector<uint8_t> reply;
    switch (value >> 8) {
    case USB_DT_STRING:
        ++stringRequests_;
        reply = stringDescriptor(uint8_t(value));
        break;
    case USB_DT_DEVICE:
    case USB_DT_CONFIG: {
        std::vector<uint8_t> all = descriptors();
        if ((value >> 8) == USB_DT_DEVICE)
            all.resize(18);
        else
            all.erase(all.begin(), all.begin() + 18);
        reply = all;
        break;
    }
    default: break;
    }
    if (reply.empty()) return finish(u, 0, -EPIPE);
    const std::size_t n = std::min<std::size_t>({reply.size(), length, std::size_t(urb->buffer_length) - kSetupSize});
    std::memcpy(buf + kSetupSize, reply.data(), n);
    finish(u, int(n), 0);
}

// IN transfers move whole 64-byte packets: one ends at a short packet (or the
// end of the device's transfer) or when the URB is full. A packet that does not
// fit into what is left of the URB overflows and is lost, as on real hardware.
void EmulatedUsbDevice::progressInUrbs() {
    for (Urb &u : urbs_) {
        usbdevfs_urb *urb = urbOf(u.data);
        if (u.done || urb->type != USBDEVFS_URB_TYPE_BULK || !(urb->endpoint & USB_DIR_IN)) continue;
        if (stalls_[urb->endpoint] > 0) {
            --stalls_[urb->endpoint];
            finish(u, 0, -EPIPE);
            continue;
        }
        if (inFrame_.empty()) {
            if (!rawIn_.empty()) {
                inFrame_ = std::move(rawIn_.front());
                rawIn_.pop_front();
            } else if (!model_.takeInTransfer(inFrame_)) {
                return;  // nothing to send yet: the URB stays pending
            }
        }
        auto *buf = static_cast<uint8_t *>(urb->buffer);
        const std::size_t cap = std::size_t(urb->buffer_length);
        std::size_t n = 0;
        int status = 0;
        while (!inFrame_.empty() && n < cap) {
            const std::size_t packet = std::min<std::size_t>(kFullSpeedPacket, inFrame_.size());
            const std::size_t fits = std::min(packet, cap - n);
            std::memcpy(buf + n, inFrame_.data(), fits);
            n += fits;
            inFrame_.erase(inFrame_.begin(), inFrame_.begin() + std::ptrdiff_t(packet));
            if (fits < packet) {
                status = -EOVERFLOW;
                break;
            }
            if (packet < kFullSpeedPacket) break;
        }
        finish(u, int(n), status);
    }
}

void EmulatedUsbDevice::finish(Urb &u, int actual, int status) {
    usbdevfs_urb *urb = urbOf(u.data);
    urb->actual_length = actual;
    urb->status = status;
    u.done = true;
    if (urb->type == USBDEVFS_URB_TYPE_BULK) bulkLog_.push_back({urb->endpoint, urb->buffer_length, actual, status});
}

void EmulatedUsbDevice::reap(UMockdevIoctlClient *client, UMockdevIoctlData *arg) {
    if (plugged_) progressInUrbs();
    auto it = std::find_if(urbs_.begin(), urbs_.end(), [](const Urb &u) { return u.done; });
    if (it == urbs_.end()) {
        umockdev_ioctl_client_complete(client, -1, plugged_ ? EAGAIN : ENODEV);
        return;
    }
    UMockdevIoctlData *data = it->data;
    urbs_.erase(it);
    UMockdevIoctlData *ptr = resolve(arg, 0, sizeof(void *));
    umockdev_ioctl_data_set_ptr(ptr, 0, data);
    umockdev_ioctl_data_unref(ptr);
    umockdev_ioctl_data_unref(data);
    umockdev_ioctl_client_complete(client, 0, 0);
}

void EmulatedUsbDevice::discard(UMockdevIoctlClient *client, UMockdevIoctlData *arg) {
    const auto address = *reinterpret_cast<gulong *>(arg->data);
    for (Urb &u : urbs_) {
        if (u.data->client_addr == address && !u.done) {
            finish(u, 0, -ENOENT);
            umockdev_ioctl_client_complete(client, 0, 0);
            return;
        }
    }
    umockdev_ioctl_client_complete(client, -1, EINVAL);
}

}  // namespace vt::test
