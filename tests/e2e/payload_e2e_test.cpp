// The installer program end to end with a damaged payload and with the payload's password in
// the environment: a payload is installed whole or not at all unless its damaged entries are
// ignored, which never ends as done; the embedded payload opens with the password it was packed
// with whatever QAV_PAYLOAD_PASSWORD says.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/zip_archive.h"
#include "installer/install_settings.h"
#include "installer/install_window.h"
#include "tests/e2e/e2e_expect.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/pg_cluster.h"

namespace qav::e2e {
namespace {

namespace fs = std::filesystem;
using installer::ExitCodeOf;
using installer::TInstallEnd;

// Every message is matched as a whole line or as part of the run's output, so these must stay
// identical to the installer's text; the last two come from the installer's own constants.
const std::string kExtracted = "Giải nén xong...";
const std::string kCreateChuan = "Bắt đầu cài đặt Database chuan...";
const std::string kDone = "Đã thực hiện xong!";
const std::string kDamaged = installer::kPayloadDamagedText;
const std::string kIgnored = installer::kPayloadEntriesIgnoredText;

fs::path builtPayload() {
    return fs::path(QAV_PAYLOAD_BUILD_DIR) / "QAV12D.ZIP";
}

/// A copy of the built payload, in `folder`, with a byte flipped in the middle of the
/// enciphered data of the entry `name`: reading it gives a CRC or data error.
fs::path damagedPayload(const fs::path& folder, const std::string& name) {
    // The whole archive is held as bytes so an offset taken from the parsed entry list can index
    // straight into it.
    std::string bytes = readText(builtPayload());
    archive::ZipArchive zip;
    zip.FileName = builtPayload().string();
    // Opening the archive fills Entries() from its directory, which gives the local header offset
    // and compressed size used below.
    zip.OpenArchive();
    const auto& entries = zip.Entries();
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const archive::ZipEntry& e) { return e.name == name; });
    if (entry == entries.end()) throw std::runtime_error("no entry " + name + " in the payload");
    const auto at = [&](std::size_t i) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[i]));
    };
    const std::size_t header = entry->localHeaderOffset;
    // A ZIP local file header is 30 fixed bytes followed by the name and the extra field, whose
    // little-endian lengths sit at bytes 26-27 and 28-29. With the header at 1000, a 6-byte name
    // such as "qav12d" and no extra field, the data starts at 1036.
    const std::size_t data =
        header + 30 + (at(header + 26) | at(header + 27) << 8) + (at(header + 28) | at(header + 29) << 8);
    // With a compressed size of 112 the flipped byte is at data + 12 + 50, well inside the
    // enciphered body.
    bytes[data + 12 + (entry->compressedSize - 12) / 2] ^= '\xFF'; // past the 12-byte cipher header
    // Only the last part of the entry name is used, so an entry inside a folder still gives one
    // flat file name in `folder`.
    const fs::path out = folder / ("damaged-" + fs::path(name).filename().string() + ".zip");
    std::ofstream(out, std::ios::binary) << bytes;
    return out;
}

/// Staging folders an extraction left beside the install folder.
std::vector<std::string> stagingLeft(const Workspace& ws) {
    std::vector<std::string> out;
    // Staging folders are looked for beside the install folder, not inside it.
    for (const auto& item : fs::directory_iterator(ws.installDir().parent_path()))
        if (item.path().filename().string().find(".qav-staging-") != std::string::npos)
            out.push_back(item.path().filename().string());
    return out;
}

void writeText(const fs::path& path, const std::string& text) {
    // Binary mode keeps the text byte for byte, and trunc replaces whatever the file held.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(DamagedPayload, InAFreshFolderInstallsNothing) {
    Workspace ws(QAV_SETUP_EXE);
    ws.port = test::freeTcpPort();
    // The damaged copy is written to the workspace root, so the install folder stays untouched for
    // the emptiness check below.
    const RunResult r = ws.runSetup({"--payload", damagedPayload(ws.root(), "qav12d").string()});
    expectEnd(r, TInstallEnd::iePayloadDamaged);
    EXPECT_TRUE(r.hasLine(kDamaged)) << r.describe();
    EXPECT_FALSE(r.hasLine(kExtracted)) << r.describe();
    EXPECT_FALSE(r.mentions(kDone)) << r.describe();
    EXPECT_FALSE(ws.serviceRegistered());
    EXPECT_TRUE(fs::is_empty(ws.installDir())) << "files installed from a damaged payload";
    EXPECT_EQ(stagingLeft(ws), std::vector<std::string>{});
    // The copy of the payload in the temporary folder must be gone as well.
    EXPECT_FALSE(fs::exists(ws.tempDir() / "QAV12D.ZIP"));
    const std::string log = readText(ws.logFile());
    // The log names the damaged entry at the end of a CRLF-terminated line.
    EXPECT_NE(log.find("; qav12d\r\n"), std::string::npos) << log;
}

TEST(PayloadOnAnInstallation, PasswordVariableDamagedEntriesAndIgnoredEntries) {
    Workspace ws(QAV_SETUP_EXE);
    ws.port = test::freeTcpPort();
    const fs::path dir = ws.installDir();

    // The embedded payload opens with the password it was packed with, whatever the variable.
    const std::map<std::string, std::string> otherPassword{
        {installer::kPayloadPasswordEnv, "not the packed password"}};
    {
        SCOPED_TRACE("first install with another payload password in the environment");
        // No --payload option, so the embedded payload is used while the environment carries a
        // wrong payload password.
        const RunResult r = ws.runSetup({}, otherPassword);
        expectEnd(r, TInstallEnd::ieDone);
        ASSERT_TRUE(r.mentions(kDone)) << r.describe();
        ASSERT_TRUE(serverAnswers(ws.port));
    }
    // The packed contents are recorded here, because the later runs overwrite these files and are
    // compared against them.
    const std::string packedServer = readText(dir / "QAV_SVRD");
    const std::string packedApp = readText(dir / "qav12d");
    ASSERT_FALSE(packedServer.empty());
    ASSERT_FALSE(packedApp.empty());

    const fs::path damaged = damagedPayload(ws.root(), "qav12d");
    {
        SCOPED_TRACE("a damaged entry: nothing of the payload replaces the installed files");
        // Marker texts show whether any file was replaced by the payload.
        writeText(dir / "QAV_SVRD", "installed server");
        writeText(dir / "qav12d", "installed app");
        const RunResult r = ws.runSetup({"--payload", damaged.string()});
        expectEnd(r, TInstallEnd::iePayloadDamaged);
        EXPECT_TRUE(r.hasLine(kDamaged)) << r.describe();
        EXPECT_FALSE(r.hasLine(kCreateChuan)) << r.describe();
        EXPECT_FALSE(r.mentions(kDone)) << r.describe();
        EXPECT_EQ(readText(dir / "QAV_SVRD"), "installed server");
        EXPECT_EQ(readText(dir / "qav12d"), "installed app");
        EXPECT_EQ(stagingLeft(ws), std::vector<std::string>{});
        // A refused payload leaves the running service as it was.
        EXPECT_EQ(ws.serviceState(), "Started");
    }
    {
        SCOPED_TRACE("the damaged entry ignored: the others are installed, the run ends with a warning");
        const RunResult r =
            ws.runSetup({"--payload", damaged.string()}, {{installer::kDamagedEntriesEnv, "ignore"}});
        expectEnd(r, TInstallEnd::ieEntriesIgnored);
        EXPECT_TRUE(r.hasLine(kExtracted)) << r.describe();
        EXPECT_TRUE(r.hasLine(kCreateChuan)) << r.describe();
        EXPECT_TRUE(r.mentions(kIgnored)) << r.describe();
        EXPECT_FALSE(r.mentions(kDone)) << r.describe();
        // QAV_SVRD comes back from the payload, while qav12d keeps the marker text because its own
        // entry was the damaged one.
        EXPECT_EQ(readText(dir / "QAV_SVRD"), packedServer);
        EXPECT_EQ(readText(dir / "qav12d"), "installed app");
        EXPECT_EQ(stagingLeft(ws), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("the embedded payload again, with another password in the environment");
        // This last run depends on the marker text left in qav12d; only a full, undamaged
        // extraction restores the packed app.
        const RunResult r = ws.runSetup({}, otherPassword);
        expectEnd(r, TInstallEnd::ieDone);
        EXPECT_TRUE(r.mentions(kDone)) << r.describe();
        EXPECT_EQ(readText(dir / "qav12d"), packedApp);
    }
}

} // namespace
} // namespace qav::e2e
