// Folder helpers: normalising a typed folder and creating a folder with its parents.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "installer/folders.h"
#include "tests/support/temp_folder.h"

using qav::installer::ForceFolder;
using qav::installer::NormalizeFolder;
namespace fs = std::filesystem;

// Whitespace and control characters are trimmed at both ends ("\r\n\t" and "\x01" here), while
// inner blanks and Vietnamese letters stay. Blank text stays empty rather than becoming a lone
// delimiter. A folder already ending in the delimiter gets none added, so "/" stays "/".
TEST(Folders, NormalizeFolderTrimsAndEndsWithOneDelimiter) {
    struct Case {
        std::string text;
        char delim;
        std::string normalized;
    };
    const std::vector<Case> cases = {
        {"", '\\', ""},
        {"  \t ", '\\', ""},
        {"D:", '\\', "D:\\"},
        {"D:\\QAV12", '\\', "D:\\QAV12\\"},
        {"D:\\QAV12\\", '\\', "D:\\QAV12\\"},
        {"  D:\\QAV12  ", '\\', "D:\\QAV12\\"},
        {"\r\n\tD:\\Kế toán\x01", '\\', "D:\\Kế toán\\"},
        {" /opt/qav ", '/', "/opt/qav/"},
        {"/opt/qav/", '/', "/opt/qav/"},
        {"/", '/', "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeFolder(c.text, c.delim), c.normalized) << '"' << c.text << '"';
}

// ForceFolder takes the path with or without a trailing delimiter. It returns true for a folder
// that already exists and for "/", and doubled delimiters still give X/Y.
TEST(Folders, ForceFolderCreatesMissingParents) {
    qav::test::TempFolder tmp;
    const fs::path deep = tmp.path() / "A" / "B c" / "Đ";
    EXPECT_TRUE(ForceFolder(deep.string() + "/"));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(ForceFolder(deep.string())) << "an existing folder";
    EXPECT_TRUE(ForceFolder(tmp.str() + "/X//Y//")) << "doubled delimiters";
    EXPECT_TRUE(fs::is_directory(tmp.path() / "X" / "Y"));
    EXPECT_TRUE(ForceFolder("/"));
}

// The result is false both when a file stands at the path itself and when a file stands in place
// of a parent.
TEST(Folders, ForceFolderReportsFailure) {
    qav::test::TempFolder tmp;
    std::ofstream(tmp.path() / "file") << "x";
    EXPECT_FALSE(ForceFolder((tmp.path() / "file").string())) << "a file is no folder";
    EXPECT_FALSE(ForceFolder((tmp.path() / "file" / "sub").string())) << "a parent that is a file";
}

// Relative paths resolve against the working directory. It is restored before the folder checks,
// so those checks use paths under the temp folder.
TEST(Folders, ForceFolderCreatesShortRelativeFolders) {
    qav::test::TempFolder tmp;
    const fs::path before = fs::current_path();
    fs::current_path(tmp.path());
    EXPECT_TRUE(ForceFolder("ab"));
    EXPECT_TRUE(ForceFolder("c/d"));
    fs::current_path(before);
    EXPECT_TRUE(fs::is_directory(tmp.path() / "ab"));
    EXPECT_TRUE(fs::is_directory(tmp.path() / "c" / "d"));
}
