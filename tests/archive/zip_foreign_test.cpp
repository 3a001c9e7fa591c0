// Archives made by Info-ZIP's zip (Debian package "zip"), read with our reader.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "archive/zip_archive.h"
#include "tests/archive/zip_test_util.h"

namespace qav::archive {
namespace {

using test::readFile;
using test::TempDir;
namespace fs = std::filesystem;

// The test needs the zip tool at this fixed path and executable; without it, the test is skipped.
bool haveZip() {
    return access("/usr/bin/zip", X_OK) == 0;
}

// The source tree holds a large text file, random bytes with mode 0755 in a subfolder, and an
// empty file; the cases cover stored, maximum deflate, encrypted deflate and encrypted stored.
TEST(ZipForeign, ReadsInfoZipArchivesStoredDeflatedAndEncrypted) {
    if (!haveZip()) GTEST_SKIP() << "/usr/bin/zip is not installed (scripts/deps.sh installs it)";
    TempDir dir;
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "INSERT INTO dmtk VALUES (" + std::to_string(i) + ");\n";
    test::writeFile(dir / "src" / "chuan.sql", big);
    test::writeFile(dir / "src" / "bin" / "initdb", test::randomBytes(70000, 3));
    fs::permissions(dir / "src" / "bin" / "initdb", fs::perms(0755));
    test::writeFile(dir / "src" / "empty.txt", "");

    struct Case {
        const char* options; // zip's own test password; the tool only takes it on its command line
        const char* password;
    };
    const Case cases[] = {
        {"-0", ""}, {"-9", ""}, {"-P foreign-pw", "foreign-pw"}, {"-0 -P foreign-pw", "foreign-pw"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // The old archive is removed first, so zip builds a new one instead of adding to the
        // previous case's archive.
        fs::remove(dir / "a.zip");
        // zip runs inside src, so the entries get relative names such as "chuan.sql" and
        // "bin/initdb", and the archive is written one level up as dir/a.zip.
        const std::string cmd = "cd '" + (dir / "src").string() + "' && /usr/bin/zip -q -r " + c.options +
                                " ../a.zip . >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // Each case extracts into an empty output folder.
        fs::remove_all(dir / "out");

        ZipArchive zip;
        zip.FileName = (dir / "a.zip").string();
        zip.BaseDir = (dir / "out").string();
        zip.Password = c.password;
        std::vector<std::string> failed;
        zip.OnProcessFileFailure = [&](ZipArchive&, const std::string& name, TZFProcessOperation, int,
                                       ZipErrorCode, const std::string& message, TZFAction& action) {
            failed.push_back(name + ": " + message);
            action = TZFAction::fxaIgnore;
        };
        zip.OpenArchive();
        zip.ExtractFiles("*.*");
        // The streamed message is only built when the check fails, so front() is read only when
        // failed has entries.
        EXPECT_TRUE(failed.empty()) << failed.front();
        EXPECT_EQ(readFile(dir / "out" / "chuan.sql"), big);
        EXPECT_EQ(readFile(dir / "out" / "bin" / "initdb"), readFile(dir / "src" / "bin" / "initdb"));
        EXPECT_TRUE(fs::exists(dir / "out" / "empty.txt"));
        struct stat st {};
        ASSERT_EQ(stat((dir / "out" / "bin" / "initdb").c_str(), &st), 0);
        // The 0755 mode set before zipping must come back on the extracted file.
        EXPECT_EQ(st.st_mode & 0777u, 0755u);

        std::ostringstream stream;
        // With the ignoring handler set, ExtractToStream returns a result instead of throwing:
        // true with the full content for the right password, false with nothing written for a
        // wrong one.
        EXPECT_TRUE(zip.ExtractToStream("chuan.sql", stream));
        EXPECT_EQ(stream.str(), big);
        if (*c.password) {
            zip.Password = "not-it";
            std::ostringstream none;
            EXPECT_FALSE(zip.ExtractToStream("chuan.sql", none));
            EXPECT_TRUE(none.str().empty());
        }
    }
}

} // namespace
} // namespace qav::archive
