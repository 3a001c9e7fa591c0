// Moving a staged payload into the install folder: what is replaced, what stays as it is.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "installer/folders.h"
#include "installer/payload_staging.h"
#include "tests/support/temp_folder.h"

namespace qav::installer {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(PayloadStaging, ReplacesChangedFilesAndLeavesIdenticalOnesUntouched) {
    const test::TempFolder root("qav-staging-test-");
    const fs::path install = root.path() / "QAV 12";
    writeFile(install / "bin" / "same.dll", std::string(200000, 'x') + "end");
    writeFile(install / "bin" / "changed.dll", "old library");
    writeFile(install / "bin" / "longer.dll", "abc");
    writeFile(install / "kept.txt", "only installed");
    // A second name of each installed file tells whether the file itself was replaced.
    fs::create_hard_link(install / "bin" / "same.dll", root.path() / "same.link");
    fs::create_hard_link(install / "bin" / "changed.dll", root.path() / "changed.link");

    {
        TPayloadStaging staging(PathToUtf8(install) + kPathDelim);
        const fs::path staged = Utf8Path(staging.Folder());
        writeFile(staged / "bin" / "same.dll", std::string(200000, 'x') + "end");
        writeFile(staged / "bin" / "changed.dll", "new library");
        writeFile(staged / "bin" / "longer.dll", "abcd");
        writeFile(staged / "new" / "added.txt", "new folder");
        staging.MoveIntoPlace();
    }

    // An installed file with the same bytes is not touched (a running server holds it on
    // Windows); every other file is the payload's.
    EXPECT_TRUE(fs::equivalent(install / "bin" / "same.dll", root.path() / "same.link"));
    EXPECT_FALSE(fs::equivalent(install / "bin" / "changed.dll", root.path() / "changed.link"));
    EXPECT_EQ(readFile(install / "bin" / "changed.dll"), "new library");
    EXPECT_EQ(readFile(install / "bin" / "longer.dll"), "abcd");
    EXPECT_EQ(readFile(install / "new" / "added.txt"), "new folder");
    EXPECT_EQ(readFile(install / "kept.txt"), "only installed");
    for (const auto& item : fs::directory_iterator(root.path()))
        EXPECT_EQ(item.path().filename().string().find(".qav-staging-"), std::string::npos) << item.path();
}

} // namespace
} // namespace qav::installer
