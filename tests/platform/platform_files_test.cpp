// The platform layer's files on every system: a file replaced whole or left as
// it was, never a leftover beside it, UTF-8 names through to the system. Every
// file the programs write goes through replaceFile, so this is their behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/reparse_point.h"
#include "tests/support/test_os.h"
#ifdef __linux__
#include "tests/support/without_dac_override.h"
#endif

namespace {

namespace fs = std::filesystem;
using vt::platform::pathOf;
using vt::platform::utf8Of;

std::string readAll(const std::string &path) {
    std::FILE *f = vt::platform::openFile(path, "rb");
    if (!f) return "<none>";
    std::string text;
    char buf[256];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return text;
}

std::vector<std::string> namesIn(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(pathOf(dir))) names.push_back(utf8Of(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PlatformFiles, ReplaceFileWritesWholeOrLeavesTheOldFileAndNothingBeside) {
    const std::string dir = vt::test::MakeTempDir("vtconf-files");
    ASSERT_FALSE(dir.empty());
    const std::string sep = "/";
    struct Case {
        const char *what;
        std::string name;    // in dir
        const char *before;  // contents before; nullptr: no file
        bool folder;         // the name is a folder
        bool ok;
        bool lockedFolder = false;  // in a folder the user may not write (one of root's, as CI runs)
        bool lockedFile = false;    // the file may not be written either
    } cases[] = {
        {"new file", "ustawienia.vtu", nullptr, false, true},
        {"longer old file", "ustawienia.vtu", "an old and much longer content", false, true},
        {"name beyond the code page", "ustawienia-\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87.vtu", "old", false, true},
        {"a folder of that name", "wyniki", nullptr, true, false},
        {"a missing folder", "brak/ustawienia.vtu", nullptr, false, false},
#ifdef __linux__
        // No new file beside it: a writable file is rewritten in place, as
        // the settings file, the exports and the report are.
        {"a locked folder over a writable file", "zablokowany/raport.pdf", "an old and much longer content", false,
         true, true},
        {"a locked folder without the file", "zablokowany/nowy.pdf", nullptr, false, false, true},
        {"a locked folder over a read-only file", "zablokowany/stary.pdf", "old", false, false, true, true},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + sep + c.name;
        const std::string folder = utf8Of(pathOf(path).parent_path());
        if (c.folder) fs::create_directory(pathOf(path));
        if (c.lockedFolder) fs::create_directory(pathOf(folder));
        if (c.before) {
            ASSERT_TRUE(vt::platform::replaceFile(path, c.before));
        }
        if (c.lockedFile) fs::permissions(pathOf(path), fs::perms::owner_read);
        if (c.lockedFolder) fs::permissions(pathOf(folder), fs::perms::owner_read | fs::perms::owner_exec);
        // The file's folder, or where it would be when that is missing.
        const std::string watched = fs::exists(pathOf(folder)) ? folder : dir;
        const std::vector<std::string> namesBefore = namesIn(watched);
        errno = 0;
        bool ok = false;
        {
#ifdef __linux__
            const vt::test::WithoutDacOverride asUser;
#endif
            ok = vt::platform::replaceFile(path, "new");
        }
        const int error = errno;
        if (c.lockedFolder) fs::permissions(pathOf(folder), fs::perms::owner_all);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(readAll(path), "new");
            EXPECT_TRUE(vt::platform::isRegularFile(path));
        } else if (c.folder) {
            EXPECT_TRUE(fs::is_directory(pathOf(path)));
        } else if (c.before) {
            EXPECT_EQ(readAll(path), c.before);
        }
        if (c.lockedFolder && !c.ok) {
            EXPECT_EQ(error, EACCES) << "the folder's reason, not the missing file's";
        }
        std::vector<std::string> expected = namesBefore;
        if (c.ok && !c.before) expected.push_back(utf8Of(pathOf(c.name).filename()));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(namesIn(watched), expected) << "no temporary file left";
    }
    std::error_code ec;
    fs::remove_all(pathOf(dir), ec);
}

TEST(PlatformFiles, WriteNewFileNeverTouchesAFileThatIsThere) {
    const std::string dir = vt::test::MakeTempDir("vtconf-new");
    const std::string path = dir + "/próbka.csv";
    ASSERT_TRUE(vt::platform::writeNewFile(path, "first"));
    EXPECT_EQ(readAll(path), "first");
    errno = 0;
    EXPECT_FALSE(vt::platform::writeNewFile(path, "second"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readAll(path), "first");
    // A link to another file is a file that is there: the file it names keeps its bytes.
    const std::string target = dir + "/target.csv", link = dir + "/link.csv";
    ASSERT_TRUE(vt::platform::writeNewFile(target, "kept"));
    std::error_code ec;
    fs::create_symlink(pathOf(target), pathOf(link), ec);
    if (!ec) {
        EXPECT_FALSE(vt::platform::writeNewFile(link, "over"));
        EXPECT_EQ(readAll(target), "kept");
    }
    errno = 0;
    EXPECT_FALSE(vt::platform::writeNewFile(dir + "/no/such/dir/x.csv", "x"));
    EXPECT_EQ(errno, ENOENT);
    std::vector<std::string> expected = {"próbka.csv", "target.csv"};
    if (!ec) expected.insert(expected.begin(), "link.csv");
    EXPECT_EQ(namesIn(dir), expected) << "nothing left beside them";
    fs::remove_all(pathOf(dir));
}

// On every system: the file a link names gets the bytes, the link stays. A
// relative link counts from its own folder; a link to a link is followed to
// the file. (Under Wine the link is the system underneath's: see
// MakeSymbolicLink.)
TEST(PlatformFiles, ReplaceFileWritesThroughASymbolicLink) {
    const std::string dir = vt::test::MakeTempDir("vtconf-link");
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/dane/wyniki.txt";
    fs::create_directory(pathOf(dir + "/dane"));
    struct Case {
        const char *name;
        std::string link, target;
    } cases[] = {
        {"relative", dir + "/wyniki.txt", "dane/wyniki.txt"},
        {"absolute", dir + "/bezwzgledny.txt", file},
        {"to a link", dir + "/dane/ostatnie.txt", "../wyniki.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(vt::platform::replaceFile(file, "old"));
        ASSERT_TRUE(vt::test::MakeSymbolicLink(c.target, c.link)) << "no symbolic link could be made";
        EXPECT_TRUE(vt::platform::replaceFile(c.link, std::string("new ") + c.name));
        EXPECT_TRUE(vt::test::IsSymbolicLink(c.link)) << "the link stays a link";
        EXPECT_EQ(readAll(file), std::string("new ") + c.name);
    }
    EXPECT_EQ(namesIn(dir + "/dane"), (std::vector<std::string>{"ostatnie.txt", "wyniki.txt"})) << "nothing beside";
    std::error_code ec;
    fs::remove_all(pathOf(dir), ec);
}

// What a Windows symbolic link names, from its reparse data (which Wine cannot
// make): absolute, on a server, relative to the link's folder or its drive;
// anything else, or data that do not hold together, name nothing.
TEST(PlatformFiles, ASymbolicLinksReparseDataNameItsFile) {
    // The data as Windows hands them out: tag, data length, reserved, the
    // substitute and print names' offsets and lengths, flags, the names.
    auto data = [](std::uint32_t tag, const std::u16string &name, std::uint32_t flags) {
        std::string bytes;
        auto put = [&](std::uint32_t value, int count) {
            for (int i = 0; i < count; ++i) bytes += char((value >> (8 * i)) & 0xff);
        };
        const std::size_t size = 2 * name.size();
        put(tag, 4);
        put(std::uint32_t(12 + 2 * size), 2);
        put(0, 2);
        put(0, 2), put(std::uint32_t(size), 2);                    // substitute name
        put(std::uint32_t(size), 2), put(std::uint32_t(size), 2);  // print name, the same
        put(flags, 4);
        for (int copy = 0; copy < 2; ++copy)
            for (char16_t c : name) put(c, 2);
        return bytes;
    };
    constexpr std::uint32_t kLink = 0xA000000C, kMountPoint = 0xA0000003, kRelative = 1;
    const std::u16string link = u"C:\\pomiary\\wyniki.txt";
    struct Case {
        const char *name;
        std::string bytes;
        std::u16string reached;
    } cases[] = {
        {"absolute", data(kLink, u"\\??\\D:\\dane\\wyniki.txt", 0), u"D:\\dane\\wyniki.txt"},
        {"on a server", data(kLink, u"\\??\\UNC\\serwer\\dane\\w.txt", 0), u"\\\\serwer\\dane\\w.txt"},
        {"relative", data(kLink, u"..\\dane\\wyniki.txt", kRelative), u"C:\\pomiary\\..\\dane\\wyniki.txt"},
        {"relative to the drive", data(kLink, u"\\dane\\w.txt", kRelative), u"C:\\dane\\w.txt"},
        {"a mount point", data(kMountPoint, u"\\??\\D:\\dane", 0), u""},
        {"cut short", data(kLink, u"\\??\\D:\\dane\\wyniki.txt", 0).substr(0, 40), u""},
        {"too short for its fields", std::string(12, '\0'), u""},
        {"an empty name", data(kLink, u"", 0), u""},
    };
    for (const Case &c : cases) EXPECT_TRUE(vt::platform::symbolicLinkTarget(c.bytes, link) == c.reached) << c.name;
}

}  // namespace
