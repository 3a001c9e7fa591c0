// PostgreSQL for Windows as the installer sets it up: initdb with the installer's command line,
// the cluster registered as a service by pg_ctl, started through the service control manager the
// way the installer starts it, and reached over TCP with libpq. Runs on the copy of the server
// that scripts/pg-win-for-wine.sh patched for wine; skipped when there is none.

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>

#include "installer/cluster_setup.h"
#include "installer/service_start.h"
#include "platform/win32/common/win_handle.h"
#include "platform/win32/system/win32_shell.h"
#include "services/svc_utils.h"
#include "tests/services/win32/win32_svc_support.h"

#ifndef QAV_PG_WINE_DIR
#error "QAV_PG_WINE_DIR names the patched copy of PostgreSQL for Windows"
#endif

namespace qav::platform::win32::test {
namespace {

namespace fs = std::filesystem;
namespace svc = services::svc;

/// The build machine's folder as this program sees it: wine maps the root to drive Z.
std::string windowsPath(std::string path) {
    if (path.starts_with("/")) path = "Z:" + path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

/// Runs command lines hidden, their output (both streams) in a file that is read back. Each
/// command gets a log file of its own: under wine a process that a finished command started can
/// hold the previous file open a moment longer. A command that cannot be started is reported
/// with the system's error in the output.
class FileOutputRunner final : public installer::ICommandRunner {
public:
    explicit FileOutputRunner(std::string logFolder) : m_logFolder(std::move(logFolder)) {}

    std::uint32_t RunCommandLine(const std::string& commandLine, std::string& output,
                                 const installer::LineCallback& = {}, bool = false,
                                 std::atomic<bool>* = nullptr, const std::string& = {}) override {
        const std::string logPath = m_logFolder + "command-" + std::to_string(++m_commands) + ".log";
        std::uint32_t code = installer::kNoExitCode;
        if (!runLogged(commandLine, logPath, code, output)) return installer::kNoExitCode;
        std::ifstream in(fs::path(Widen(logPath)), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        output = text.str();
        return code;
    }

    std::string QuoteArgument(const std::string& argument) const override { return "\"" + argument + "\""; }

private:
    /// False, with the reason in @p failure, when the command could not be started.
    static bool runLogged(const std::string& commandLine, const std::string& logPath, std::uint32_t& code,
                          std::string& failure) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        UniqueFileHandle logFile(::CreateFileW(Widen(logPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                               &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!logFile) {
            failure = "cannot create " + logPath + ": error " + std::to_string(::GetLastError());
            return false;
        }
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = logFile.get();
        si.hStdError = logFile.get();
        PROCESS_INFORMATION pi{};
        std::wstring line = Widen(commandLine);
        if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                              nullptr, &si, &pi)) {
            failure = "cannot start the command: error " + std::to_string(::GetLastError());
            return false;
        }
        UniqueHandle process(pi.hProcess);
        UniqueHandle thread(pi.hThread);
        ::WaitForSingleObject(process.get(), INFINITE);
        DWORD exitCode = installer::kNoExitCode;
        ::GetExitCodeProcess(process.get(), &exitCode);
        code = exitCode;
        return true;
    }

    std::string m_logFolder;
    int m_commands = 0;
};

/// A TCP port nobody listens on at the moment.
int freePort() {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
    int port = 0;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof addr;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
        port = ntohs(addr.sin_port);
    ::closesocket(s);
    ::WSACleanup();
    return port;
}

/// A password for this run only; never printed.
std::string randomPassword() {
    static const char kChars[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device random;
    std::string out;
    for (int i = 0; i < 20; ++i)
        out += kChars[random() % (sizeof kChars - 1)];
    return out;
}

/// The few libpq calls the check needs, from the libpq.dll of the patched copy (its folder holds
/// the DLLs it needs), so that the test program itself depends on none.
class LibPq {
public:
    explicit LibPq(const std::string& binFolder)
        : m_module(::LoadLibraryExW(Widen(binFolder + "libpq.dll").c_str(), nullptr,
                                    LOAD_WITH_ALTERED_SEARCH_PATH)) {}
    ~LibPq() {
        if (m_module != nullptr) ::FreeLibrary(m_module);
    }
    LibPq(const LibPq&) = delete;
    LibPq& operator=(const LibPq&) = delete;
    bool loaded() const { return m_module != nullptr; }

    /// The single value of @p query, or "error: ..." with the server's or the connection's message.
    std::string queryValue(const std::string& conninfo, const std::string& query) {
        using Connect = void* (*)(const char*);
        using Status = int (*)(const void*);
        using Message = char* (*)(const void*);
        using Exec = void* (*)(void*, const char*);
        using GetValue = char* (*)(const void*, int, int);
        using Free = void (*)(void*);
        const auto connect = fn<Connect>("PQconnectdb");
        const auto status = fn<Status>("PQstatus");
        const auto message = fn<Message>("PQerrorMessage");
        const auto exec = fn<Exec>("PQexec");
        const auto resultStatus = fn<Status>("PQresultStatus");
        const auto ntuples = fn<Status>("PQntuples");
        const auto getValue = fn<GetValue>("PQgetvalue");
        const auto clear = fn<Free>("PQclear");
        const auto finish = fn<Free>("PQfinish");
        if (!connect || !status || !message || !exec || !resultStatus || !ntuples || !getValue || !clear ||
            !finish)
            return "error: libpq.dll lacks a function";
        std::unique_ptr<void, Free> conn(connect(conninfo.c_str()), finish);
        constexpr int kConnectionOk = 0;
        constexpr int kTuplesOk = 2;
        if (status(conn.get()) != kConnectionOk) return "error: " + std::string(message(conn.get()));
        std::unique_ptr<void, Free> result(exec(conn.get(), query.c_str()), clear);
        if (resultStatus(result.get()) != kTuplesOk || ntuples(result.get()) != 1)
            return "error: " + std::string(message(conn.get()));
        return getValue(result.get(), 0, 0);
    }

private:
    template <typename F> F fn(const char* name) {
        return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(m_module, name)));
    }

    HMODULE m_module;
};

TEST(WinePostgreSql, AClusterRegisteredAsAServiceStartsAndTakesConnections) {
    const std::string pgDir = windowsPath(QAV_PG_WINE_DIR) + "\\";
    if (!fs::exists(fs::path(Widen(pgDir + "bin\\initdb.exe"))))
        GTEST_SKIP() << "no patched PostgreSQL for Windows in " << pgDir;
    const auto started = std::chrono::steady_clock::now();

    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    const std::string work = Narrow(temp) + uniqueServiceName("qav-wine-pg") + "\\";
    fs::create_directories(fs::path(Widen(work)));
    struct RemoveFolder {
        std::string path;
        ~RemoveFolder() {
            std::error_code ec;
            fs::remove_all(fs::path(Widen(path)), ec);
        }
    } removeWork{work};

    FileOutputRunner runner(work);
    installer::TWin32ClusterSetup setup(runner);
    installer::TClusterPaths paths;
    paths.installDir = work;
    paths.initdb = pgDir + "bin\\initdb.exe";
    paths.pgCtl = pgDir + "bin\\pg_ctl.exe";
    paths.dataDir = work + "data";
    paths.passwordFile = work + "p.txt";
    paths.initdbLocale = "en-US";
    const std::string password = randomPassword();
    std::string output;
    {
        installer::TPasswordFileGuard guard(paths.passwordFile);
        platform::win32::TWin32Shell shell;
        installer::WritePasswordFile(shell, paths.passwordFile, password);
        ASSERT_EQ(runner.RunCommandLine(setup.InitdbCommand(paths), output), 0u) << output;
    }
    EXPECT_FALSE(fs::exists(fs::path(Widen(paths.passwordFile))));

    const std::string name = uniqueServiceName("qav-wine-pg");
    const int port = freePort();
    ASSERT_NE(port, 0);
    ServiceCleanup cleanup(name);
    // The installer judges the registration by the service it finds, not by the exit code that
    // cmd.exe hands back (under wine that code is now and then missing).
    output.clear();
    const std::uint32_t registered =
        runner.RunCommandLine(setup.RegisterServiceCommand(paths, name, port), output);

    services::ISvcUtilsPtr manager = NewSvcUtils();
    ASSERT_TRUE(manager->ServiceExists(name))
        << "pg_ctl register ended with " << registered << ": " << output;
    EXPECT_TRUE(manager->GetServiceByName(name)->IsStopped());
    TWin32ServiceControl control;
    ASSERT_TRUE(installer::StartServiceAndWait(control, "", name));
    manager->RebuildServicesList();
    EXPECT_TRUE(manager->GetServiceByName(name)->IsStarted());

    LibPq pq(pgDir + "bin\\");
    ASSERT_TRUE(pq.loaded());
    const std::string conninfo = "host=127.0.0.1 port=" + std::to_string(port) +
                                 " user=postgres dbname=postgres connect_timeout=30 password=" + password;
    EXPECT_EQ(pq.queryValue(conninfo, "select current_setting('port')"), std::to_string(port));
    EXPECT_EQ(pq.queryValue(conninfo, "select current_setting('server_encoding')"), "UTF8");
    const std::string wrong = pq.queryValue("host=127.0.0.1 port=" + std::to_string(port) +
                                                " user=postgres dbname=postgres password=wrong",
                                            "select 1");
    EXPECT_TRUE(wrong.starts_with("error: ")) << "scram must refuse a wrong password";

    manager->GetServiceByName(name)->ServiceStop(true);
    manager->RebuildServicesList();
    EXPECT_TRUE(manager->GetServiceByName(name)->IsStopped());
    EXPECT_TRUE(manager->UninstallService(name));

    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    std::cout << "PostgreSQL under wine: initdb, register, start, connect, stop in " << seconds << " s\n";
}

} // namespace
} // namespace qav::platform::win32::test
