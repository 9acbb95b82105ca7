// The platform layer's files on every system: a file replaced whole or left as
// it was, never a leftover beside it, UTF-8 names through to the system. Every
// file the programs write goes through replaceFile, so this is their behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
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
        std::string name;     // in dir
        const char *before;   // contents before; nullptr: no file
        bool folder;          // the name is a folder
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

// On every system: the file a link names gets the bytes, the link stays.
TEST(PlatformFiles, ReplaceFileWritesThroughASymbolicLink) {
    const std::string dir = vt::test::MakeTempDir("vtconf-link");
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/dane/wyniki.txt", link = dir + "/wyniki.txt";
    fs::create_directory(pathOf(dir + "/dane"));
    ASSERT_TRUE(vt::platform::replaceFile(file, "old"));
    std::error_code ec;
    fs::create_symlink(fs::path("dane") / "wyniki.txt", pathOf(link), ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    EXPECT_TRUE(vt::platform::replaceFile(link, "new"));
    EXPECT_TRUE(fs::is_symlink(pathOf(link))) << "the link stays a link";
    EXPECT_EQ(readAll(file), "new");
    fs::remove_all(pathOf(dir), ec);
}

}  // namespace
