/*
 * Builds the installer's starting settings and overrides them from the environment:
 * DefaultInstallSettings sets the folder, payload names and passwords, ApplyEnvironment replaces
 * the server values that are set, ApplyPayloadFileEnvironment replaces only the archive passwords,
 * and ProposeInstallFolder moves only the untouched Windows default to drive C:.
 */
#include "installer/install_settings.h"

#include <cstdlib>
#include <optional>

#include "installer/packed_passwords.h"
#include "installer/platform_api.h"

namespace qav::installer {

namespace {

// The shipped superuser password; the environment can replace it. The archive passwords are
// those the payload was packed with (packed_passwords.h).
constexpr const char* kDefaultSuperuserPassword = "RiverMoon#135792";

// Outside Windows the folder lies under HOME, or under the current folder when HOME is unset or
// empty: HOME=/home/u gives /home/u/QAV12.
std::string defaultInstallDir() {
#ifdef _WIN32
    return "D:\\QAV12";
#else
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && *home != '\0' ? home : ".") + "/QAV12";
#endif
}

/// The port written in @p text: digits only, 1 to 65535.
std::optional<int> portOf(const std::string& text) {
    // At most five digits keeps stoi within int and away from its exceptions, and signs or spaces
    // fail the digit test. "70000" passes here and is refused below, as is "0".
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int port = std::stoi(text);
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

} // namespace

// clientLibrary is set only on Windows; elsewhere it stays empty, which means the client is linked
// in.
TPayloadNames DefaultPayloadNames() {
    TPayloadNames n;
#ifdef _WIN32
    n.serverExe = "QAV_SVRD.EXE";
    n.initdb = "postgreSQL17\\bin\\initdb.exe";
    n.pgCtl = "postgreSQL17\\bin\\pg_ctl.exe";
    n.clientLibrary = "postgreSQL17\\bin\\libpq.dll";
    n.appExe = "qav12d.exe";
#else
    n.serverExe = "QAV_SVRD";
    n.initdb = "postgreSQL17/bin/initdb";
    n.pgCtl = "postgreSQL17/bin/pg_ctl";
    n.appExe = "qav12d";
#endif
    n.runtimeInstaller = "vc_redist.x64.exe";
    n.innerArchive = "chuan12.ZIP";
    n.schemaScript = "chuan.sql";
    n.dataFolder = "data";
    n.passwordFile = "p.txt";
    return n;
}

TInstallSettings DefaultInstallSettings() {
    TInstallSettings s;
    s.installDir = defaultInstallDir();
    s.payloadPassword = TSecret(kPackedPayloadPassword);
    s.archivePassword = TSecret(kPackedArchivePassword);
    s.superuserPassword = TSecret(kDefaultSuperuserPassword);
    return s;
}

std::string ProcessEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// ProcessEnvironment returns empty for an unset variable, so an empty one counts as unset and can
// never clear a setting. A damaged-entries value other than "ignore" sets the flag to false.
void ApplyEnvironment(TInstallSettings& settings, const TEnvironmentReader& env) {
    if (auto v = env(kDbPasswordEnv); !v.empty()) settings.superuserPassword = TSecret(v);
    if (auto v = env(kDbHostEnv); !v.empty()) settings.dbHost = v;
    if (auto v = env(kServiceNameEnv); !v.empty()) settings.serviceName = v;
    if (auto port = portOf(env(kDbPortEnv))) settings.port = *port;
    if (auto v = env(kInitdbLocaleEnv); !v.empty()) settings.initdbLocale = v;
    if (auto v = env(kDamagedEntriesEnv); !v.empty()) settings.ignoreDamagedEntries = v == "ignore";
}

void ApplyPayloadFileEnvironment(TInstallSettings& settings, const TEnvironmentReader& env) {
    if (auto v = env(kPayloadPasswordEnv); !v.empty()) settings.payloadPassword = TSecret(v);
    if (auto v = env(kArchivePasswordEnv); !v.empty()) settings.archivePassword = TSecret(v);
}

// Only the exact default text is moved; a folder the user typed stays. Outside Windows the default
// ends in /QAV12, so it never matches.
void ProposeInstallFolder(TInstallSettings& settings, IShell& shell) {
    constexpr const char* kWindowsDefault = "D:\\QAV12";
    constexpr const char* kSystemDriveFolder = "C:\\QAV12";
    if (settings.installDir == kWindowsDefault && !shell.IsFixedDisk(kWindowsDefault))
        settings.installDir = kSystemDriveFolder;
}

} // namespace qav::installer
