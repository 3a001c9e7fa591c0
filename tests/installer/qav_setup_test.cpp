// The console front end's pieces: the POSIX cluster commands run through the real shell with
// awkward paths, the reachability test of the service account, the options and the console.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "apps/qav-setup/console_ui.h"
#include "apps/qav-setup/posix_cluster_setup.h"
#include "apps/qav-setup/setup_options.h"
#include "platform/posix/system/posix_command_runner.h"
#include "tests/support/temp_folder.h"

namespace qav::setup {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Builds the path from the bytes as UTF-8, so the Vietnamese folder names below mean the same on
// disk whatever the native narrow encoding is.
fs::path u8(const std::string& s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

/// A program that prints its arguments one per line.
void writeEcho(const fs::path& path) {
    fs::create_directories(path.parent_path());
    // The script prints each argument on its own line with printf '%s\n', so an argument keeps its
    // spaces, quotes and percent signs and can be compared whole.
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n";
    // owner_all includes the owner's execute bit, which the runner needs to start the script.
    fs::permissions(path, fs::perms::owner_all);
}

// Runs one command line and returns the output lines the callback delivers; a nonzero exit fails
// the test and names the command.
std::vector<std::string> run(platform::TPosixCommandRunner& runner, const std::string& command) {
    std::vector<std::string> lines;
    std::string output;
    const auto code =
        runner.RunCommandLine(command, output, [&](const std::string& l) { lines.push_back(l); });
    EXPECT_EQ(code, 0u) << command;
    return lines;
}

TEST(PosixClusterSetup, ProgramsGetTheirArgumentsUnchangedWhateverThePath) {
    qav::test::TempFolder temp;
    // The folder holds a space, single quotes, $HOME and backticks, so any expansion or word
    // splitting on the way would show as a changed argument in the echoed lines.
    const std::string dir = temp.str() + "/Thư mục 'kế toán' $HOME `x`/";
    // The installer's runner: no shell between the installer and its programs.
    platform::TPosixCommandRunner runner = platform::TPosixCommandRunner::WithoutShell();
    installer::TClusterPaths p;
    p.installDir = dir;
    p.initdb = dir + "postgreSQL17/bin/initdb";
    p.pgCtl = dir + "postgreSQL17/bin/pg_ctl";
    p.dataDir = dir + "data";
    p.passwordFile = dir + "p.txt";
    writeEcho(u8(p.initdb));
    const std::string tool = dir + "bin/qav-svc";
    writeEcho(u8(tool));

    // The third argument is false here, unlike the root case below, so initdb's first echoed
    // argument is -D with no account wrapper in front.
    TPosixClusterSetup setup(runner, tool, false, "qavpg");
    // An empty command means there is no runtime step for this setup.
    EXPECT_EQ(setup.RuntimeCommand(p), "");
    setup.PrepareCluster(p); // nothing to do without root
    // The data folder still does not exist, so PrepareCluster made nothing.
    EXPECT_FALSE(fs::exists(u8(p.dataDir)));

    // initdb is the echo script, so each element is one argument as received: the data folder and
    // the --pwfile= path each arrive as a single word despite the spaces and quotes.
    EXPECT_THAT(run(runner, setup.InitdbCommand(p)),
                ElementsAre("-D", dir + "data", "-E", "UTF8", "-U", "postgres", "-A", "scram-sha-256",
                            "--pwfile=" + dir + "p.txt", "--no-instructions"));
    // Registration runs through the tool, also the echo script; '-p 5433' arrives as one argument
    // after -o, and --pgctl carries the pg_ctl path.
    EXPECT_THAT(run(runner, setup.RegisterServiceCommand(p, "postgresql-x64-17", 5433)),
                ElementsAre("register", "-N", "postgresql-x64-17", "-D", dir + "data", "-o", "-p 5433",
                            "--pgctl", p.pgCtl));
    // Starting also goes through the tool, with only the verb and the service name.
    EXPECT_THAT(run(runner, setup.StartServiceCommand("postgresql-x64-17")),
                ElementsAre("start", "postgresql-x64-17"));
}

TEST(PosixClusterSetup, AsRootInitdbRunsUnderTheServiceAccount) {
    platform::TPosixCommandRunner runner;
    // With true as the third argument the commands are only built and checked as text; nothing is
    // run.
    TPosixClusterSetup setup(runner, "/opt/bin/qav-svc", true, "qavpg");
    installer::TClusterPaths p;
    p.installDir = "/opt/QAV 12/";
    p.initdb = "/opt/QAV 12/postgreSQL17/bin/initdb";
    p.pgCtl = "/opt/QAV 12/postgreSQL17/bin/pg_ctl";
    p.dataDir = "/opt/QAV 12/data";
    p.passwordFile = "/opt/QAV 12/p.txt";
    // As root, initdb starts under the 'qavpg' account; paths are single-quoted so the space in
    // '/opt/QAV 12/' stays inside one word, and -- ends the options before the program path.
    EXPECT_THAT(setup.InitdbCommand(p),
                ::testing::HasSubstr(" -u 'qavpg' -- '/opt/QAV 12/postgreSQL17/bin/initdb'"));
    // The registered service is told to run as the same account.
    EXPECT_THAT(setup.RegisterServiceCommand(p, "pg", 5433), ::testing::EndsWith(" -U 'qavpg'"));
}

TEST(PosixClusterSetup, FindsTheFirstFolderTheAccountCannotEnter) {
    qav::test::TempFolder temp;
    const fs::path open = temp.path() / "open";
    const fs::path closed = open / "closed";
    fs::create_directories(closed / "inner");
    // mkdtemp makes its folder for the owner only, so the temp folder and 'open' get the others'
    // execute bit; without it the stranger would be stopped at the temp folder itself.
    fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(open, fs::perms::owner_all | fs::perms::others_exec);
    // 'closed' has no bits for others, so an account that is neither its owner nor in a matching
    // group cannot enter it.
    fs::permissions(closed, fs::perms::owner_all);

    platform::AccountIds stranger;
    stranger.uid = 54321;
    stranger.gid = 54321;
    // The walk stops at 'closed', the first folder on the path the stranger cannot search, not at
    // 'inner' below it.
    EXPECT_EQ(FirstUnreachableFolder((closed / "inner").string(), stranger), closed.string());
    // A path that does not exist yet, below reachable folders, is not reported.
    EXPECT_EQ(FirstUnreachableFolder((open / "not yet made").string(), stranger), "");

    platform::AccountIds owner = stranger;
    owner.uid = ::getuid();
    // Same gid, but the owner's uid gets the owner bits, so every folder is reachable.
    EXPECT_EQ(FirstUnreachableFolder((closed / "inner").string(), owner), "");
}

TEST(SetupOptions, ReadsTheOptionsAndRefusesBadOnes) {
    std::string error;
    // Both '--dir value' and '--port=value' forms are read; --yes takes no value.
    auto o =
        ParseSetupOptions({"--dir", "/opt/Kế toán", "--port=6543", "--yes", "--payload", "p.zip"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->dir, "/opt/Kế toán");
    EXPECT_EQ(o->port, 6543);
    EXPECT_TRUE(o->yes);
    EXPECT_EQ(o->payload, "p.zip");

    // Refused: ports 0 and 70000 outside 1 to 65535, a port with a letter, --dir with no value or
    // an empty one, an unknown option and a bare word.
    for (const auto& bad : std::vector<std::vector<std::string>>{{"--port", "0"},
                                                                 {"--port", "70000"},
                                                                 {"--port", "12a"},
                                                                 {"--dir"},
                                                                 {"--dir="},
                                                                 {"--what"},
                                                                 {"x"}}) {
        // Cleared so the check below sees only this call's error text.
        error.clear();
        EXPECT_FALSE(ParseSetupOptions(bad, error)) << bad.front();
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(ExpandHome("~/QAV12", "/home/kt"), "/home/kt/QAV12");
    // Only a leading '~/' is expanded; one in the middle stays as written.
    EXPECT_EQ(ExpandHome("/x/~/y", "/home/kt"), "/x/~/y");
}

TEST(Console, PrintsMemoLinesAsTheyAreAndMarksEverythingElse) {
    std::ostringstream out;
    std::ostringstream err;
    TConsole console(out, err, false);
    TConsoleView view(console);
    auto window = ConsoleWaitWindows(console)(1);
    view.AppendMemoLine("Đang thực hiện giải nén...");
    window->SetContent("Đang thực hiện...");
    window->Show();
    // SetContent, Show and Idle together print the content once, marked, before the empty memo
    // line.
    window->Idle();
    view.AppendMemoLine("");
    // Wait window errors go to the error stream, marked.
    window->ShowError("Không mở được.");
    window->Close();
    // A \r in a message splits it into two lines, each marked on its own.
    view.ShowMessage(
        "Phiên bản Windows không tương thích.\rYêu cầu tối thiểu là Windows 10 và phiên bản 64bit");
    view.ShowError("connection refused");
    EXPECT_EQ(out.str(), "Đang thực hiện giải nén...\n[Chờ] Đang thực hiện...\n\n"
                         "[Thông báo] Phiên bản Windows không tương thích.\n"
                         "[Thông báo] Yêu cầu tối thiểu là Windows 10 và phiên bản 64bit\n");
    EXPECT_EQ(err.str(), "[Lỗi] Không mở được.\n[Lỗi] connection refused\n");
}

} // namespace
} // namespace qav::setup
