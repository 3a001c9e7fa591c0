// The payload built into the installer: found as resource "ZIP1" of type "ZIP", enciphered with
// the payload password, holding the entries the install sequence relies on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "archive/zip_archive.h"
#include "installer/install_settings.h"
#ifndef _WIN32
#include "payload/embedded_resources.h"
#endif
#include "tests/support/temp_folder.h"

namespace qav::payload {
namespace {

namespace fs = std::filesystem;
using archive::TZFAction;
using archive::ZipArchive;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A folder of its own under the temporary folder, removed with its content.
struct TempDir {
    test::TempFolder folder{"qav-payload-test-"};
    const fs::path& path = folder.path();
};

std::string extract(const fs::path& archivePath, const std::string& password, const std::string& entry) {
    ZipArchive zip;
    zip.FileName = archivePath.string();
    zip.Password = password;
    zip.OnProcessFileFailure = [](ZipArchive&, const std::string&, archive::TZFProcessOperation, int,
                                  archive::ZipErrorCode, const std::string&,
                                  TZFAction& action) { action = TZFAction::fxaAbort; };
    zip.OpenArchive();
    std::ostringstream out;
    zip.ExtractToStream(entry, out);
    return out.str();
}

// The bytes of the payload: the linked-in resource, or on Windows (where the program reads its
// module resource through the Win32 layer) the packed archive it was built from.
std::string payloadBytes() {
#ifdef _WIN32
    return readFile(QAV_PAYLOAD_ZIP);
#else
    const auto bytes = FindEmbeddedResource("ZIP1", "ZIP");
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
#endif
}

// An entry name as Windows finds it: "/" for the separator, letters in any case.
std::string windowsKey(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    for (auto& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

#ifndef _WIN32
TEST(EmbeddedPayload, IsFoundByNameAndTypeOnly) {
    const auto zip1 = FindEmbeddedResource("ZIP1", "ZIP");
    ASSERT_GT(zip1.size(), 1000000u); // the database server is in it
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(zip1.data()), 4), "PK\x03\x04");
    EXPECT_EQ(FindEmbeddedResource("zip1", "zip").data(), zip1.data());
    EXPECT_TRUE(FindEmbeddedResource("ZIP2", "ZIP").empty());
    EXPECT_TRUE(FindEmbeddedResource("ZIP1", "RCDATA").empty());

    TEmbeddedResources resources;
    const auto copy = resources.FindResource("ZIP1", "ZIP");
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->size(), zip1.size());
    EXPECT_FALSE(resources.FindResource("ZIP1", "BIN").has_value());
}
#endif

TEST(EmbeddedPayload, HoldsServerSchemaAndApplicationEnciphered) {
    const auto settings = installer::DefaultInstallSettings();
    const auto& names = settings.names;
    TempDir dir;
    const fs::path payload = dir.path / "QAV12D.ZIP";
    std::ofstream(payload, std::ios::binary) << payloadBytes();

    ZipArchive zip;
    zip.FileName = payload.string();
    zip.OpenArchive();
    std::map<std::string, const archive::ZipEntry*> byName;
    std::set<std::string> windowsNames;
    for (const auto& e : zip.Entries()) {
        byName[e.name] = &e;
        windowsNames.insert(windowsKey(e.name));
        if (!e.isDirectory()) {
            EXPECT_TRUE(e.isEncrypted()) << e.name;
        }
        EXPECT_NE(e.name.front(), '/');
        EXPECT_EQ(e.name.find(".."), std::string::npos) << e.name;
        EXPECT_FALSE(e.name.ends_with(".a")) << e.name;
        EXPECT_FALSE(e.name.ends_with(".lib")) << e.name;
    }
#ifdef _WIN32
    // The Windows programs the sequence runs, the server itself, and the client library the
    // installer loads from there with the SSL libraries it imports.
    for (const std::string& program :
         {names.initdb, names.pgCtl, std::string("postgreSQL17/bin/postgres.exe"), names.appExe,
          names.serverExe, names.runtimeInstaller, names.clientLibrary,
          std::string("postgreSQL17/bin/libssl-3-x64.dll"),
          std::string("postgreSQL17/bin/libcrypto-3-x64.dll")}) {
        SCOPED_TRACE(program);
        EXPECT_TRUE(windowsNames.count(windowsKey(program)));
    }
#else
    // Programs keep their permission to run once extracted.
    for (const std::string& program : {names.initdb, names.pgCtl, std::string("postgreSQL17/bin/postgres"),
                                       names.appExe, names.serverExe}) {
        SCOPED_TRACE(program);
        ASSERT_TRUE(byName.count(program));
        ASSERT_TRUE(byName[program]->unixPermissions().has_value());
        EXPECT_EQ(*byName[program]->unixPermissions() & 0111u, 0111u);
    }
#endif
#ifdef _WIN32
    // The Windows server keeps its share files directly in share/.
    EXPECT_TRUE(byName.count("postgreSQL17/share/postgres.bki"));
#else
    EXPECT_TRUE(byName.count("postgreSQL17/share/postgresql/postgres.bki"));
#endif
    ASSERT_TRUE(byName.count(names.innerArchive));
    zip.CloseArchive();

    // The inner archive is enciphered with its own password and holds the shipped schema.
    const fs::path inner = dir.path / names.innerArchive;
    std::ofstream(inner, std::ios::binary)
        << extract(payload, settings.payloadPassword.value(), names.innerArchive);
    EXPECT_EQ(extract(inner, settings.archivePassword.value(), names.schemaScript),
              readFile(fs::path(QAV_SOURCE_DIR) / "payload" / "chuan.sql"));
    EXPECT_THROW(extract(inner, settings.payloadPassword.value(), names.schemaScript), archive::ArchiveError);
    EXPECT_THROW(extract(payload, settings.archivePassword.value(), names.appExe), archive::ArchiveError);
}

} // namespace
} // namespace qav::payload
