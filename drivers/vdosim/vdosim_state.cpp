// The state file of the virtual dosimeters (VDOSIM_STATE=FILE): what each
// device keeps between processes, so that a script of separate program runs
// talks to one set of devices.
//
// One text block per device. A writer takes FILE.lock, reads the file, puts
// in only the blocks of the devices it changed, and replaces FILE whole (a new
// file beside it renamed onto it): a reader sees the old or the new file,
// never a part of one, also when the writer is killed midway. Devices are
// driven by one process each, so merging by device loses nothing. The same on
// every system (flock or LockFileEx).
#include <chrono>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>

#include "drivers/vdosim/virtual_device.h"
#include "platform/platform.h"

namespace vt::sim {

namespace {

constexpr const char *kHeader = "vdosim-state 1";

int64_t nowUtc() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A text kept on one line: line breaks become spaces.
std::string oneLine(std::string text) {
    for (char &c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

struct Block {
    std::string serial, description;
    bool plugged = true;
    DosimeterModel::Persistent state;
};

// The block of a device: `stable` is what counts as a change; the clock's
// lead follows apart, since it wobbles by a second as the two clocks tick.
struct BlockText {
    std::string stable, clock;
    std::string whole(int index) const { return "device " + std::to_string(index) + "\n" + stable + clock + "end\n"; }
};

BlockText blockText(const Block &b) {
    const DosimeterModel::Persistent &p = b.state;
    char hex[2 * kRecordSize + 1];
    for (std::size_t i = 0; i < kRecordSize; ++i) std::snprintf(hex + 2 * i, 3, "%02x", p.settings[i]);
    std::ostringstream o;
    char error[40];
    std::snprintf(error, sizeof error, "%.17g", p.sensitivityErrorDb);
    o << "serial " << oneLine(b.serial) << "\ndescription " << oneLine(b.description) << "\nplugged "
      << (b.plugged ? 1 : 0) << "\nstate " << unsigned(p.state) << "\nseconds " << p.seconds << "\nbattery "
      << p.battery << "\ncharger " << p.charger << "\ncell-temp " << p.cellTemp << "\nfat " << unsigned(p.fatType)
      << "\nsectors " << p.sectors << "\nsensitivity-error " << error << "\nsettings " << hex << "\n";
    return {o.str(), "clock-lead " + std::to_string(p.clockLeadSeconds) + "\n"};
}

Block blockOf(VirtualDevice &d) {
    Block b;
    {
        std::lock_guard lock(d.m);
        b.serial = d.serial;
        b.description = d.description;
        b.plugged = d.plugged;
    }
    b.state = d.model.persistent(nowUtc());
    return b;
}

bool parseUnsigned(const std::string &text, uint64_t max, uint64_t &out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 20) return false;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno || v > max) return false;
    out = v;
    return true;
}

// The fields of one block; nullopt when one is missing or malformed.
std::optional<Block> parseBlock(const std::map<std::string, std::string> &f) {
    auto has = [&](const char *k) { return f.count(k) != 0; };
    for (const char *k : {"serial", "description", "plugged", "state", "seconds", "battery", "charger", "cell-temp",
                          "fat", "sectors", "sensitivity-error", "settings", "clock-lead"})
        if (!has(k)) return std::nullopt;
    Block b;
    b.serial = f.at("serial");
    b.description = f.at("description");
    uint64_t v = 0;
    auto number = [&](const char *k, uint64_t max) {
        return parseUnsigned(f.at(k), max, v) ? std::optional(v) : std::nullopt;
    };
    const auto plugged = number("plugged", 1), state = number("state", 255), seconds = number("seconds", UINT32_MAX),
               battery = number("battery", 0xFFFF), charger = number("charger", 0xFFFF),
               cell = number("cell-temp", 0xFFFF), fat = number("fat", 255), sectors = number("sectors", UINT32_MAX);
    if (!plugged || !state || !seconds || !battery || !charger || !cell || !fat || !sectors) return std::nullopt;
    b.plugged = *plugged != 0;
    DosimeterModel::Persistent &p = b.state;
    p.state = uint8_t(*state);
    p.seconds = uint32_t(*seconds);
    p.battery = uint16_t(*battery);
    p.charger = uint16_t(*charger);
    p.cellTemp = uint16_t(*cell);
    p.fatType = uint8_t(*fat);
    p.sectors = uint32_t(*sectors);
    char *end = nullptr;
    const std::string &error = f.at("sensitivity-error");
    p.sensitivityErrorDb = std::strtod(error.c_str(), &end);
    if (error.empty() || *end) return std::nullopt;
    const std::string &lead = f.at("clock-lead");
    errno = 0;
    p.clockLeadSeconds = std::strtoll(lead.c_str(), &end, 10);
    if (lead.empty() || *end || errno) return std::nullopt;
    const std::string &hex = f.at("settings");
    if (hex.size() != 2 * kRecordSize || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::nullopt;
    for (std::size_t i = 0; i < kRecordSize; ++i)
        p.settings[i] = uint8_t(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return b;
}

// Device index -> its whole block text; nullopt when the text is not a whole
// state file.
std::optional<std::map<int, std::string>> splitFile(const std::string &text, std::map<int, Block> *parsed) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kHeader) return std::nullopt;
    std::map<int, std::string> blocks;
    while (std::getline(in, line)) {
        uint64_t index = 0;
        if (line.rfind("device ", 0) != 0 || !parseUnsigned(line.substr(7), kMaxDevices - 1, index) ||
            blocks.count(int(index)))
            return std::nullopt;
        std::string whole = line + "\n";
        std::map<std::string, std::string> fields;
        bool ended = false;
        while (std::getline(in, line)) {
            whole += line + "\n";
            if (line == "end") {
                ended = true;
                break;
            }
            const std::size_t space = line.find(' ');
            if (space == std::string::npos) return std::nullopt;
            fields[line.substr(0, space)] = line.substr(space + 1);
        }
        const std::optional<Block> block = parseBlock(fields);
        if (!ended || !block) return std::nullopt;
        blocks[int(index)] = whole;
        if (parsed) (*parsed)[int(index)] = *block;
    }
    return blocks;
}

// FILE.lock, held for one read or one read-merge-write.
std::string lockFileOf(const std::string &path) { return path + ".lock"; }

// The file's text; nullopt when there is none.
std::optional<std::string> readFile(const std::string &path) {
    std::FILE *f = platform::openFile(path, "rb");
    if (!f) return std::nullopt;
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

// Puts the file's devices into the set, except those open here. Caller holds
// set.m.
bool applyFile(DeviceSet &set, const std::string &path, bool takeCount) {
    std::optional<std::string> text;
    {
        platform::FileLock lock(lockFileOf(path), false);
        text = readFile(path);
    }
    if (!text) return true;  // nothing kept yet
    std::map<int, Block> parsed;
    if (!splitFile(*text, &parsed)) return false;
    const int64_t now = nowUtc();
    for (const auto &[index, b] : parsed) {
        VirtualDevice &d = set.at(index);
        std::lock_guard lock(d.m);
        if (!d.handles.empty()) continue;  // this process drives it
        d.serial = b.serial;
        d.description = b.description;
        d.plugged = b.plugged;
        d.model.restore(b.state, now);
        d.savedState = blockText(b).stable;
    }
    if (takeCount && !parsed.empty()) set.count = parsed.rbegin()->first + 1;
    return true;
}

}  // namespace

bool loadStateFile(DeviceSet &set) {
    std::lock_guard lock(set.m);
    // What an earlier file held says nothing about this one.
    for (auto &d : set.devices)
        if (d) {
            std::lock_guard deviceLock(d->m);
            d->savedState.clear();
        }
    set.keepsState = !set.stateFile.empty();
    return !set.keepsState || applyFile(set, set.stateFile, true);
}

bool refreshFromStateFile() {
    DeviceSet &set = deviceSet();
    if (!set.keepsState) return true;
    std::lock_guard lock(set.m);
    return set.stateFile.empty() || applyFile(set, set.stateFile, false);
}

void persist(VirtualDevice &d) {
    DeviceSet &set = deviceSet();
    if (!set.keepsState) return;
    std::string path;
    {
        std::lock_guard lock(set.m);
        path = set.stateFile;
    }
    if (path.empty()) return;
    const BlockText text = blockText(blockOf(d));
    {
        std::lock_guard lock(d.m);
        if (text.stable == d.savedState) return;
    }
    platform::FileLock lock(lockFileOf(path), true);
    std::map<int, std::string> blocks;
    if (std::optional<std::string> old = readFile(path))
        if (auto split = splitFile(*old, nullptr)) blocks = std::move(*split);  // an unusable file starts afresh
    blocks[d.index] = text.whole(d.index);
    std::string whole = std::string(kHeader) + "\n";
    for (const auto &[index, block] : blocks) whole += block;
    if (!platform::replaceFile(path, whole)) return;
    std::lock_guard deviceLock(d.m);
    d.savedState = text.stable;
}

}  // namespace vt::sim
