// The POSIX shell: special folders, the temporary folder and desktop shortcuts.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "platform/posix/system/posix_shell.h"
#include "platform/posix/system/posix_version_info.h"
#include "tests/support/temp_folder.h"

using qav::installer::TSpecialFolder;
using qav::platform::TPosixShell;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/// Sets environment variables for one test and puts the old values back afterwards.
class ShellTest : public ::testing::Test {
protected:
    // Puts each changed variable back as it was before the test, unsetting those that were absent.
    void TearDown() override {
        for (const auto& [name, value] : m_saved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    void setEnv(const std::string& name, const std::optional<std::string>& value) {
        // Only the first change of a name is saved, so several changes in one test still restore
        // the value from before it.
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    // SpecialFolderPath takes a plain int, so the enum is converted here.
    int desktop() const { return static_cast<int>(TSpecialFolder::sfDesktop); }

    qav::test::TempFolder tmp;
    TPosixShell shell;

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

} // namespace

// The lookup order is $HOME/Desktop by default, then XDG_DESKTOP_DIR from
// $HOME/.config/user-dirs.dirs with $HOME expanded, then the XDG_DESKTOP_DIR environment variable.
// The variable wins over the file and loses its trailing delimiter.
TEST_F(ShellTest, DesktopFolderFollowsTheXdgRules) {
    const std::string home = tmp.str() + "/home";
    setEnv("HOME", home);
    setEnv("XDG_CONFIG_HOME", std::nullopt);
    setEnv("XDG_DESKTOP_DIR", std::nullopt);
    EXPECT_EQ(shell.SpecialFolderPath(desktop()), home + "/Desktop");

    fs::create_directories(home + "/.config");
    // The comment line is skipped and the quotes around the value are removed.
    std::ofstream(home + "/.config/user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Bàn làm việc\"\n";
    EXPECT_EQ(shell.SpecialFolderPath(desktop()), home + "/Bàn làm việc");

    setEnv("XDG_DESKTOP_DIR", tmp.str() + "/desk/");
    EXPECT_EQ(shell.SpecialFolderPath(desktop()), tmp.str() + "/desk");

    EXPECT_EQ(shell.SpecialFolderPath(static_cast<int>(TSpecialFolder::sfProfile)), home);
    // An unknown folder number gives an empty path.
    EXPECT_EQ(shell.SpecialFolderPath(12345), "");
}

// TMPDIR gets a trailing delimiter, and without it the folder falls back to /tmp/.
TEST_F(ShellTest, TemporaryFolderEndsWithADelimiter) {
    setEnv("TMPDIR", "/var/tmp/qav");
    EXPECT_EQ(shell.GetTempFolder(), "/var/tmp/qav/");
    setEnv("TMPDIR", std::nullopt);
    EXPECT_EQ(shell.GetTempFolder(), "/tmp/");
}

TEST_F(ShellTest, ShortcutOnTheDesktopNamedAfterTheCaption) {
    // The folder name holds a space and "$x" to test the quoting in Exec.
    const fs::path app = tmp.path() / "QAV 12 $x";
    fs::create_directories(app);
    std::ofstream(app / "qav12d") << "";
    fs::create_directories(tmp.path() / "desk");
    setEnv("XDG_DESKTOP_DIR", tmp.str() + "/desk");

    ASSERT_TRUE(shell.CreateShortcut((app / "qav12d").string(), "Phần mềm kế toán QAV 12", "", -1));
    const fs::path link = tmp.path() / "desk" / "Phần mềm kế toán QAV 12.desktop";
    // Exec double-quotes the path and escapes $ with a backslash that is itself doubled, so two
    // backslashes precede $x in the file. Path is the target's folder, unescaped, with a trailing
    // delimiter.
    EXPECT_EQ(readFile(link), "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Version=1.0\n"
                              "Name=Phần mềm kế toán QAV 12\n"
                              "Exec=\"" +
                                  tmp.str() +
                                  "/QAV 12 \\\\$x/qav12d\"\n"
                                  "Path=" +
                                  app.string() +
                                  "/\n"
                                  "Terminal=false\n");
    // The entry must be executable by its owner.
    EXPECT_NE(fs::status(link).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(ShellTest, ShortcutPlacesAndRefusals) {
    const fs::path target = tmp.path() / "qav12d.bin";
    std::ofstream(target) << "";
    fs::create_directories(tmp.path() / "menu");

    // An empty caption falls back to the target's file name without its extension.
    EXPECT_TRUE(shell.CreateShortcut(target.string(), "", tmp.str() + "/menu/", -1));
    EXPECT_TRUE(fs::exists(tmp.path() / "menu" / "qav12d.desktop")) << "caption from the target's name";
    // A "/" in the caption becomes "-", and the folder may be given without a trailing delimiter.
    EXPECT_TRUE(shell.CreateShortcut(target.string(), "a/b", tmp.str() + "/menu", -1));
    EXPECT_TRUE(fs::exists(tmp.path() / "menu" / "a-b.desktop")) << "a caption cannot name another folder";

    // A missing target or folder gives false and writes no entry.
    EXPECT_FALSE(shell.CreateShortcut((tmp.path() / "missing").string(), "x", tmp.str() + "/menu", -1));
    EXPECT_FALSE(shell.CreateShortcut(target.string(), "x", tmp.str() + "/no-such-folder", -1));
    EXPECT_FALSE(fs::exists(tmp.path() / "menu" / "x.desktop"));
}

TEST_F(ShellTest, NewFileIsPrivateAndNeverReplacesOrFollowsWhatIsThere) {
    const fs::path file = tmp.path() / "p.txt";
    // The length is given so the embedded NUL stays in the string; a plain literal would end
    // there.
    const std::string bytes("secret\0\r\n", 9);
    shell.WriteNewFile(file.string(), bytes);
    EXPECT_EQ(readFile(file), bytes);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The file is created readable and writable by its owner only, with every byte kept.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // A file already there, or a link planted there (even a dangling one), is left as it is.
    EXPECT_THROW(shell.WriteNewFile(file.string(), "other"), std::system_error);
    EXPECT_EQ(readFile(file), bytes);
    const fs::path target = tmp.path() / "target";
    std::ofstream(target) << "keep";
    // A link to an existing file and a dangling link both make the call throw. The link stays, its
    // target keeps its content, and a missing target is not created.
    for (const fs::path& linked : {target, tmp.path() / "missing"}) {
        const fs::path link = tmp.path() / "link";
        fs::create_symlink(linked, link);
        EXPECT_THROW(shell.WriteNewFile(link.string(), "other"), std::system_error) << linked;
        EXPECT_TRUE(fs::is_symlink(link));
        fs::remove(link);
    }
    EXPECT_EQ(readFile(target), "keep");
    EXPECT_FALSE(fs::exists(tmp.path() / "missing"));
    // A missing parent folder makes the call throw.
    EXPECT_THROW(shell.WriteNewFile((tmp.path() / "no-folder" / "p.txt").string(), "x"), std::system_error);
}

// Without PRETTY_NAME, the name joins NAME and VERSION with a space, with double or single quotes
// removed.
TEST(PosixVersionInfo, SystemNameAndBitness) {
    qav::test::TempFolder tmp;
    struct Case {
        std::string osRelease;
        std::string name;
    };
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"NAME=Fedora\nVERSION='40 (Workstation)'\n", "Fedora 40 (Workstation)"},
    };
    for (const Case& c : cases) {
        std::ofstream(tmp.path() / "os-release") << c.osRelease;
        EXPECT_EQ(qav::platform::TPosixVersionInfo((tmp.path() / "os-release").string()).SystemName(),
                  c.name);
    }
    // With no release file, the name begins with "Linux " and the other queries still answer.
    qav::platform::TPosixVersionInfo noRelease((tmp.path() / "missing").string());
    EXPECT_EQ(noRelease.SystemName().rfind("Linux ", 0), 0u);
    EXPECT_TRUE(noRelease.MeetsMinimumVersion());
    EXPECT_GT(noRelease.MajorVersion(), 2);
    // Is64Bit must match this build's pointer size.
    EXPECT_EQ(noRelease.Is64Bit(), sizeof(void*) == 8);

    // "s390x" counts as 64-bit but "s390" does not.
    for (const char* machine : {"x86_64", "aarch64", "ppc64le", "s390x", "riscv64"})
        EXPECT_TRUE(qav::platform::IsMachine64Bit(machine)) << machine;
    for (const char* machine : {"i686", "armv7l", "s390"})
        EXPECT_FALSE(qav::platform::IsMachine64Bit(machine)) << machine;
}
