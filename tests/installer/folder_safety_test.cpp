// The install folder's judgement: characters that a shell or cmd.exe would act on, and
// relative folders, are refused before anything runs.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/folder_safety.h"

using qav::installer::InstallFolderRefusal;
using qav::installer::IsAbsoluteFolder;
using qav::installer::TCommandRules;
using qav::installer::UnsafeFolderCharacters;

// The expected list holds each reported character once, in order of first appearance, separated by
// blanks. Control characters are written as \x and two upper-case hex digits. An empty list means
// the folder is accepted.
TEST(FolderSafety, RefusesWhatTheShellOfThePlatformWouldActOn) {
    struct Case {
        std::string folder;
        TCommandRules rules;
        std::string unsafe;
    };
    const std::vector<Case> cases = {
        {"/opt/Thư mục 'kế toán' (2024) #1 & co; ~x!", TCommandRules::crPosix, ""},
        {"/tmp/p$(id>x)q/", TCommandRules::crPosix, "$"},
        {"/tmp/p`id`q/", TCommandRules::crPosix, "`"},
        {"/tmp/a\"b\\c$d$/", TCommandRules::crPosix, "\" \\ $"},
        {"/tmp/a\nb\x7f/", TCommandRules::crPosix, "\\x0A \\x7F"},
        {"D:\\Ke toan (2024)\\QAV 12 $x `y` ;'!\\", TCommandRules::crWindows, ""},
        {"D:\\a&b|c<d>e^f%g\"h\\", TCommandRules::crWindows, "& | < > ^ % \""},
        {"D:\\%TEMP%\\", TCommandRules::crWindows, "%"},
        {"D:\\a\tb\\", TCommandRules::crWindows, "\\x09"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnsafeFolderCharacters(c.folder, c.rules), c.unsafe) << c.folder;
        const std::string refusal = InstallFolderRefusal(c.folder, c.rules);
        // The refusal repeats exactly the character list, then a colon and the folder.
        if (c.unsafe.empty())
            EXPECT_EQ(refusal, "") << c.folder;
        else
            EXPECT_EQ(refusal, "Thư mục cài đặt không được chứa các ký tự " + c.unsafe + ": " + c.folder);
    }
}

// "~/qav/" counts as relative, as does the empty folder. On Windows a drive with either slash and
// a UNC path are absolute; drive-relative "D:QAV12\\" and root-relative "\\QAV12\\" are not.
TEST(FolderSafety, RefusesARelativeFolder) {
    struct Case {
        std::string folder;
        TCommandRules rules;
        bool absolute;
    };
    const std::vector<Case> cases = {
        {"/opt/qav/", TCommandRules::crPosix, true},
        {"qav/", TCommandRules::crPosix, false},
        {"./qav/", TCommandRules::crPosix, false},
        {"~/qav/", TCommandRules::crPosix, false},
        {"", TCommandRules::crPosix, false},
        {"D:\\QAV12\\", TCommandRules::crWindows, true},
        {"d:/QAV12/", TCommandRules::crWindows, true},
        {"\\\\server\\qav\\", TCommandRules::crWindows, true},
        {"D:QAV12\\", TCommandRules::crWindows, false},
        {"\\QAV12\\", TCommandRules::crWindows, false},
        {"QAV12\\", TCommandRules::crWindows, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAbsoluteFolder(c.folder, c.rules), c.absolute) << c.folder;
        EXPECT_EQ(InstallFolderRefusal(c.folder, c.rules).empty(), c.absolute) << c.folder;
    }
    // A relative folder gets a message of its own, different from the character refusal.
    EXPECT_EQ(InstallFolderRefusal("qav/", TCommandRules::crPosix),
              "Thư mục cài đặt phải là đường dẫn đầy đủ: qav/");
}

// PostgreSQL for Windows gets its paths in the ANSI code page: a Vietnamese letter would arrive
// as "?" after the payload was copied, so the Windows cluster refuses such a folder first. Blanks
// and shell characters are the shell rules' business.
TEST(FolderSafety, AFolderWithLettersOutsideAsciiIsRefusedForTheWindowsCluster) {
    struct Case {
        std::string folder;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"C:\\Kế toán\\QAV 12\\", true},
        {"C:\\QAV 12\\", false},
        {"D:\\QAV12\\", false},
    };
    // AsciiFolderRefusal takes no rules; blanks alone never refuse.
    for (const Case& c : cases)
        EXPECT_EQ(!qav::installer::AsciiFolderRefusal(c.folder).empty(), c.refused) << c.folder;
    // The message for a refused folder contains "C:\\QAV12".
    EXPECT_NE(qav::installer::AsciiFolderRefusal("C:\\Kế toán\\").find("C:\\QAV12"), std::string::npos);
    // InstallFolderRefusal under crWindows accepts the folder that AsciiFolderRefusal refuses, so
    // the ASCII check is a separate call.
    EXPECT_EQ(InstallFolderRefusal("C:\\Kế toán\\QAV 12\\", TCommandRules::crWindows), "");
}
