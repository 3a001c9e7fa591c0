/*
 * Round-trip tests in which ZipWriter builds an archive in a TempDir and ZipArchive reads it back.
 * The archive is extracted to disk or to a stream, and the bytes, permission bits and folders are
 * compared with sampleContent. The cases cover stored and deflated entries, each with and without
 * a password. They also cover the overwrite modes against an existing read-only file, the names
 * the writer refuses, and a writer destroyed without close.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "archive/zip_archive.h"
#include "archive/zip_writer.h"
#include "tests/archive/zip_test_util.h"

namespace qav::archive {
namespace {

using test::randomBytes;
using test::readFile;
using test::TempDir;
using test::u8path;
namespace fs = std::filesystem;

struct Content {
    std::string name;
    std::string data;
    std::uint32_t mode;
};

// Deterministic, so checks can call it again instead of keeping a copy. It holds repetitive SQL
// lines that compress well, seeded random bytes that barely compress, an empty file, and a
// non-ASCII nested path whose folder is never added on its own.
std::vector<Content> sampleContent() {
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "CREATE TABLE t" + std::to_string(i) + " (id int);\n";
    return {
        {"chuan.sql", text, 0644},
        {"postgreSQL17/bin/initdb", randomBytes(300 * 1024, 7), 0755},
        {"postgreSQL17/share/empty.conf", "", 0644},
        {"thư mục/tệp tin.txt", "Phần mềm kế toán QAV 12\n", 0600},
    };
}

// The directory is filed first and the four buffers after it, so the archive holds five entries in
// that order. Without close no archive remains, as UnclosedWriterLeavesNoArchive shows.
void writeSample(const fs::path& zip, const ZipWriterOptions& options) {
    ZipWriter writer(zip, options);
    writer.addDirectory("postgreSQL17");
    for (const auto& c : sampleContent())
        writer.addBuffer(c.name, c.data, c.mode);
    writer.close();
}

TEST(ZipRoundTrip, StoredAndDeflatedWithAndWithoutPassword) {
    struct Case {
        int level;
        const char* password;
    };
    // Level 0 stores and levels 6 and 9 deflate; an empty password writes the entries unencrypted.
    const Case cases[] = {{0, ""}, {6, ""}, {0, "71x3Q#w!Rt9;zMo5"}, {9, "%)pLw52730#=?Gyv+-QRb"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("level ") + std::to_string(c.level) + (*c.password ? " encrypted" : ""));
        TempDir dir;
        writeSample(dir / "a.zip", {c.password, c.level, true});

        ZipArchive zip;
        zip.FileName = (dir / "a.zip").string();
        zip.BaseDir = (dir / "out").string();
        zip.Password = c.password;
        int failures = 0;
        // Counts each reported failure and answers fxaIgnore so extraction carries on; the count
        // must stay zero.
        zip.OnProcessFileFailure = [&](ZipArchive&, const std::string&, TZFProcessOperation, int,
                                       ZipErrorCode, const std::string&, TZFAction& action) {
            ++failures;
            action = TZFAction::fxaIgnore;
        };
        zip.OpenArchive();
        // Entry 0 is the directory, so entry 1 is chuan.sql, whose encryption flag must follow the
        // password.
        ASSERT_EQ(zip.Entries().size(), 5u);
        EXPECT_EQ(zip.Entries()[1].isEncrypted(), *c.password != '\0');
        // The pattern matches all five entries, and the expected count of 5 includes the directory
        // entry.
        EXPECT_EQ(zip.ExtractFiles("*.*", faAnyFile, ""), 5);
        EXPECT_EQ(failures, 0);
        for (const auto& content : sampleContent()) {
            const fs::path p = dir / "out" / u8path(content.name);
            EXPECT_EQ(readFile(p), content.data) << content.name;
            // Only the nine rwx bits of owner, group and other are kept, so a stored 0755 compares
            // as 0755.
            const auto mode = static_cast<unsigned>(fs::status(p).permissions()) & 0777u;
            if (test::kFileModes) {
                EXPECT_EQ(mode, content.mode) << content.name;
            }
        }
        EXPECT_TRUE(fs::is_directory(dir / "out" / "postgreSQL17"));

        std::ostringstream stream;
        // The archive holds chuan.sql, so this lookup expects entry names to match regardless of
        // case.
        EXPECT_TRUE(zip.ExtractToStream("CHUAN.SQL", stream));
        EXPECT_EQ(stream.str(), sampleContent()[0].data);
        zip.CloseArchive();
    }
}

TEST(ZipRoundTrip, ExtractionOverwritesOrKeepsExistingFiles) {
    TempDir dir;
    writeSample(dir / "a.zip", {"pw", 6, true});
    const fs::path target = dir / "out" / "chuan.sql";
    test::writeFile(target, "old content");
    // owner_read alone makes the file read-only, and omAlways must still replace it.
    fs::permissions(target, fs::perms::owner_read); // read-only files are replaced too

    ZipArchive zip;
    zip.FileName = (dir / "a.zip").string();
    zip.BaseDir = (dir / "out").string();
    zip.Password = "pw";
    zip.OpenArchive(fmOpenReadWrite);
    zip.Options.OverwriteMode = TZFOverwriteMode::omNever;
    EXPECT_EQ(zip.ExtractFiles("chuan.sql"), 0);
    EXPECT_EQ(readFile(target), "old content");
    zip.Options.OverwriteMode = TZFOverwriteMode::omAlways;
    EXPECT_EQ(zip.ExtractFiles("chuan.sql"), 1);
    EXPECT_EQ(readFile(target), sampleContent()[0].data);
    // Only the requested entry was written, and no temporary file is left behind.
    std::size_t files = 0;
    for (const auto& item : fs::recursive_directory_iterator(dir / "out"))
        files += item.is_regular_file() ? 1u : 0u;
    EXPECT_EQ(files, 1u);
}

TEST(ZipRoundTrip, WriterRefusesUnsafeAndDuplicateNames) {
    TempDir dir;
    ZipWriter writer(dir / "a.zip");
    // A name leading out with .. and an absolute name are both refused, and the second x is
    // refused as a duplicate.
    EXPECT_THROW(writer.addBuffer("../x", "x"), ArchiveError);
    EXPECT_THROW(writer.addBuffer("/x", "x"), ArchiveError);
    writer.addBuffer("x", "x");
    EXPECT_THROW(writer.addBuffer("x", "y"), ArchiveError);
}

TEST(ZipRoundTrip, UnclosedWriterLeavesNoArchive) {
    TempDir dir;
    {
        ZipWriter writer(dir / "a.zip");
        writer.addBuffer("x", "x");
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

} // namespace
} // namespace qav::archive
