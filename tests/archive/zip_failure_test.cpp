/*
 * Checks how ZipArchive reports failures when opening and extracting: wrong or missing passwords,
 * damaged data, cut or foreign files, unsafe entry names, and a retry after the cause was removed.
 * Each test builds its archive with ZipWriter through makeArchive, and sometimes damages its
 * bytes. It then opens the archive through a Harness, whose OnProcessFileFailure handler records
 * each failure and answers with a scripted TZFAction. The checks compare the count ExtractFiles
 * returns, the recorded names and codes, and the files left in the output folder, counted by
 * countFiles. Without a handler, a failure surfaces as an ArchiveError.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "archive/zip_archive.h"
#include "archive/zip_writer.h"
#include "tests/archive/zip_test_util.h"

namespace qav::archive {
namespace {

using test::readFile;
using test::TempDir;
namespace fs = std::filesystem;

// One recorded handler call; the handler's native error argument is left out of it.
struct Failure {
    std::string fileName;
    TZFProcessOperation operation;
    ZipErrorCode code;
    std::string message;
};

// An archive component whose failure handler records each call and answers from a script
// (the last answer repeats).
struct Harness {
    ZipArchive zip;
    std::vector<Failure> failures;
    // Ignore by default, so a failing entry is skipped and extraction goes on with the next one.
    std::vector<TZFAction> answers{TZFAction::fxaIgnore};

    Harness(const fs::path& archive, const fs::path& base, const std::string& password = {}) {
        zip.FileName = archive.string();
        zip.BaseDir = base.string();
        zip.Password = password;
        zip.OnProcessFileFailure = [this](ZipArchive&, const std::string& fileName, TZFProcessOperation op,
                                          int, ZipErrorCode code, const std::string& message,
                                          TZFAction& action) {
            failures.push_back({fileName, op, code, message});
            // The failure is pushed first, so the size is at least 1 and the index never drops
            // below 0; with answers {Retry, Ignore}, the first call gets Retry and the second,
            // third and later calls all get Ignore.
            action = answers[std::min(failures.size(), answers.size()) - 1];
        };
    }
};

// Builds a zip from name/content pairs with ZipWriter and closes it, so the file is complete
// before any reader opens it; the calls below pass options with a password first and a level
// second.
void makeArchive(const fs::path& zip, const std::vector<std::pair<std::string, std::string>>& entries,
                 const ZipWriterOptions& options = {}) {
    ZipWriter writer(zip, options);
    for (const auto& [name, data] : entries)
        writer.addBuffer(name, data);
    writer.close();
}

// Counts only regular files, at any depth, so folders created during extraction do not add to the
// count.
std::size_t countFiles(const fs::path& dir) {
    std::size_t n = 0;
    for (const auto& item : fs::recursive_directory_iterator(dir))
        n += item.is_regular_file() ? 1u : 0u;
    return n;
}

// Both entries fail once each under every password, and nothing is extracted; an empty password on
// an encrypted archive must fail first as zeBadPassword, while a wrong one may only show up in the
// data check.
TEST(ZipFailures, WrongOrMissingPasswordExtractsNothing) {
    TempDir dir;
    makeArchive(dir / "a.zip", {{"a.sql", std::string(20000, 'a')}, {"b.sql", "select 1;"}},
                {"right", 6, true});
    fs::create_directories(dir / "out");

    // Passwords that no message holds as a word of its own ("wrong password or damaged data").
    for (const char* password : {"Kq7#pass", "Zx9!other", ""}) {
        SCOPED_TRACE(password);
        Harness h(dir / "a.zip", dir / "out", password);
        h.zip.OpenArchive();
        EXPECT_EQ(h.zip.ExtractFiles("*.*"), 0);
        ASSERT_EQ(h.failures.size(), 2u);
        for (const auto& f : h.failures) {
            // The one-byte password check lets a wrong password through once in 256 tries; the
            // data check catches it then.
            EXPECT_TRUE(f.code == ZipErrorCode::zeBadPassword || f.code == ZipErrorCode::zeCrc ||
                        f.code == ZipErrorCode::zeCorrupt)
                << f.message;
            // A failure message must not contain the password it was tried with.
            EXPECT_EQ(f.message.find(password[0] ? password : "\x01"), std::string::npos); // never shown
        }
        if (!*password) {
            EXPECT_EQ(h.failures[0].code, ZipErrorCode::zeBadPassword);
        }
        EXPECT_EQ(countFiles(dir / "out"), 0u);
    }

    // Without a handler the failure aborts: ExtractToStream raises and the stream stays empty.
    ZipArchive zip;
    zip.FileName = (dir / "a.zip").string();
    zip.Password = "wrong";
    zip.OpenArchive();
    std::ostringstream stream;
    EXPECT_THROW(zip.ExtractToStream("b.sql", stream), ArchiveError);
    EXPECT_TRUE(stream.str().empty());
    // Naming an entry that is not in the archive throws as well.
    EXPECT_THROW(zip.ExtractToStream("missing.sql", stream), ArchiveError);
}

// Offset of an entry's data: after its 30-byte local header and its name (no extra field).
std::size_t dataOffset(const std::string& archive, const std::string& name) {
    const auto pos = archive.find(name);
    return pos + name.size();
}

// Cases are stored without a password, deflated without one, and deflated with one; a byte inside
// data.txt is damaged, ok.txt still extracts so the count is 1, and the old data.txt must keep
// "previous" rather than be replaced by damaged output.
TEST(ZipFailures, DamagedDataIsReportedAndNeverReplacesAFile) {
    struct Case {
        int level;
        const char* password;
    };
    const Case cases[] = {{0, ""}, {6, ""}, {6, "pw"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + c.password);
        TempDir dir;
        std::string text;
        for (int i = 0; i < 3000; ++i)
            text += "line " + std::to_string(i) + "\n";
        makeArchive(dir / "a.zip", {{"data.txt", text}, {"ok.txt", "fine"}}, {c.password, c.level, true});
        std::string bytes = readFile(dir / "a.zip");
        // XOR with 0x55 always changes the byte, whatever its value was.
        bytes[dataOffset(bytes, "data.txt") + 200] ^= 0x55;
        test::writeFile(dir / "a.zip", bytes);
        test::writeFile(dir / "out" / "data.txt", "previous");

        Harness h(dir / "a.zip", dir / "out", c.password);
        h.zip.OpenArchive();
        EXPECT_EQ(h.zip.ExtractFiles("*.*"), 1);
        ASSERT_EQ(h.failures.size(), 1u);
        EXPECT_EQ(h.failures[0].fileName, "data.txt");
        EXPECT_EQ(h.failures[0].operation, TZFProcessOperation::fpoExtract);
        // Stored and not encrypted, the damage can only show in the CRC check; with deflate or
        // encryption it may instead break decoding and be reported as zeCorrupt.
        if (c.level == 0 && !*c.password) {
            EXPECT_EQ(h.failures[0].code, ZipErrorCode::zeCrc);
        } else {
            EXPECT_TRUE(h.failures[0].code == ZipErrorCode::zeCrc ||
                        h.failures[0].code == ZipErrorCode::zeCorrupt);
        }
        EXPECT_EQ(readFile(dir / "out" / "data.txt"), "previous");
        EXPECT_EQ(readFile(dir / "out" / "ok.txt"), "fine");
        EXPECT_EQ(countFiles(dir / "out"), 2u);
    }
}

// Each damaged input must throw on OpenArchive and leave the archive not open; a missing file
// throws too, and ExtractFiles refuses to run on an archive that never opened.
TEST(ZipFailures, TruncatedOrForeignFilesDoNotOpen) {
    TempDir dir;
    makeArchive(dir / "a.zip", {{"a.txt", std::string(5000, 'x')}, {"b.txt", "b"}});
    const std::string bytes = readFile(dir / "a.zip");
    const std::pair<const char*, std::string> cases[] = {
        {"cut at the end", bytes.substr(0, bytes.size() - 10)},
        {"cut in half", bytes.substr(0, bytes.size() / 2)},
        {"empty", ""},
        {"not a zip", std::string(1000, 'z')},
    };
    for (const auto& [what, data] : cases) {
        SCOPED_TRACE(what);
        test::writeFile(dir / "bad.zip", data);
        ZipArchive zip;
        zip.FileName = (dir / "bad.zip").string();
        EXPECT_THROW(zip.OpenArchive(), ArchiveError);
        EXPECT_FALSE(zip.IsOpen());
    }
    ZipArchive zip;
    zip.FileName = (dir / "missing.zip").string();
    EXPECT_THROW(zip.OpenArchive(), ArchiveError);
    EXPECT_THROW(zip.ExtractFiles("*.*"), ArchiveError); // not open
}

TEST(ZipFailures, UnsafeNamesGoToTheHandlerAndAreNeverWritten) {
    TempDir dir;
    const std::string absolute = (dir / "absolute.txt").string();
    makeArchive(dir / "evil.zip",
                {{"../escape.txt", "x"}, {absolute, "x"}, {"a/../../escape2.txt", "x"}, {"good.txt", "g"}},
                {"", 6, false});
    // The base is two levels deep, so "../escape.txt" and "a/../../escape2.txt" would both land
    // inside dir/base; counting dir/base then catches either one.
    const fs::path base = dir / "base" / "install";
    fs::create_directories(base);

    Harness h(dir / "evil.zip", base);
    h.zip.OpenArchive();
    EXPECT_EQ(h.zip.ExtractFiles("*.*"), 1);
    // Three names are unsafe: a parent step, an absolute path, and a path that climbs out through
    // a folder; each one reaches the handler, is ignored, and only good.txt is written.
    ASSERT_EQ(h.failures.size(), 3u);
    for (const auto& f : h.failures)
        EXPECT_EQ(f.code, ZipErrorCode::zeUnsafeName) << f.fileName;
    // Failures arrive in the order the entries were added to the archive.
    EXPECT_EQ(h.failures[0].fileName, "../escape.txt");
    EXPECT_EQ(readFile(base / "good.txt"), "g");
    EXPECT_EQ(countFiles(dir / "base"), 1u);
    EXPECT_FALSE(fs::exists(absolute));

    // Abort ends the whole operation: nothing after the failing entry is extracted.
    fs::remove(base / "good.txt");
    // An Abort answer to the first unsafe name makes ExtractFiles throw after one handler call, so
    // good.txt, which comes later, is never written.
    Harness abort(dir / "evil.zip", base);
    abort.answers = {TZFAction::fxaAbort};
    abort.zip.OpenArchive();
    EXPECT_THROW(abort.zip.ExtractFiles("*.*"), ArchiveError);
    EXPECT_EQ(abort.failures.size(), 1u);
    EXPECT_EQ(countFiles(dir / "base"), 0u);
}

TEST(ZipFailures, RetryRepeatsTheEntryAfterTheHandlerFixedTheCause) {
    TempDir dir;
    makeArchive(dir / "a.zip", {{"blocked.txt", "content"}});
    // A folder with the entry's own name makes writing the file fail.
    fs::create_directories(dir / "out" / "blocked.txt"); // a folder in the way

    Harness h(dir / "a.zip", dir / "out");
    // The handler removes the blocking folder before answering Retry, so the second attempt at the
    // same entry succeeds; the failure must carry a nonzero native error and the code zeWrite.
    h.zip.OnProcessFileFailure = [&](ZipArchive&, const std::string& fileName, TZFProcessOperation op,
                                     int native, ZipErrorCode code, const std::string& message,
                                     TZFAction& action) {
        h.failures.push_back({fileName, op, code, message});
        EXPECT_NE(native, 0);
        fs::remove(dir / "out" / "blocked.txt");
        action = TZFAction::fxaRetry;
    };
    h.zip.OpenArchive();
    EXPECT_EQ(h.zip.ExtractFiles("*.*"), 1);
    ASSERT_EQ(h.failures.size(), 1u);
    EXPECT_EQ(h.failures[0].code, ZipErrorCode::zeWrite);
    EXPECT_EQ(readFile(dir / "out" / "blocked.txt"), "content");
}

} // namespace
} // namespace qav::archive
