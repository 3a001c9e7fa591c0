#pragma once

// What the install sequence is configured with: the install folder, the server's port and
// service, the file names it expects from the payload, and the three passwords. Every value has
// a built-in default; environment variables and front-end options override them, except the
// passwords of the embedded payload, which are those it was packed with.

#include <functional>
#include <string>

namespace qav::installer {

/// A password. It can be handed to what needs it, but not streamed or concatenated by accident:
/// the value is only reachable through value().
class TSecret {
public:
    TSecret() = default;
    explicit TSecret(std::string value) : m_value(std::move(value)) {}

    const std::string& value() const { return m_value; }
    bool empty() const { return m_value.empty(); }

private:
    std::string m_value;
};

/// Names of the files the sequence reads, runs or removes, relative to the install folder.
struct TPayloadNames {
    std::string serverExe;        ///< the application server, stopped before extraction
    std::string initdb;           ///< the cluster initialisation program
    std::string pgCtl;            ///< the server control program
    std::string runtimeInstaller; ///< the runtime package the server needs (Windows)
    std::string appExe;           ///< the target of the desktop shortcut
    std::string innerArchive;     ///< holds the schema script
    std::string schemaScript;     ///< member of the inner archive
    std::string dataFolder;       ///< the cluster's data folder
    std::string passwordFile;     ///< holds the superuser password while initdb runs
    /// The server's client library, which the installer loads from there once the runtime it
    /// needs is installed (Windows); empty where the client library is linked in.
    std::string clientLibrary;
};

/// The payload's names on the platform the installer is built for.
TPayloadNames DefaultPayloadNames();

struct TInstallSettings {
    /// The text of the folder box: the install folder before NormalizeFolder.
    std::string installDir;
    /// Service of the database server.
    std::string serviceName = "postgresql-x64-17";
    /// Port of a new cluster and of every connection.
    int port = 5433;
    /// How long the sequence waits for the server to take connections before it connects.
    int serverReadySeconds = 60;
    /// initdb's --locale for a new cluster; empty: no option, initdb takes the system's.
    std::string initdbLocale;
    /// Server the connections reach; the local computer.
    std::string dbHost = "localhost";
    std::string dbUser = "postgres";
    /// Where the upgrade script is saved (relative: the process's current folder).
    std::string khacSqlPath = "khac.sql";
    /// Payload resource.
    std::string resourceName = "ZIP1";
    std::string resourceType = "ZIP";
    /// Temporary copy of the payload, in the temporary folder.
    std::string tempArchiveName = "QAV12D.ZIP";
    TPayloadNames names = DefaultPayloadNames();
    /// Payload entries that cannot be extracted are skipped and the others installed (the run
    /// then ends with a warning); otherwise the first one stops the extraction and nothing is
    /// installed.
    bool ignoreDamagedEntries = false;

    TSecret payloadPassword;   ///< of the payload archive (packed_passwords.h)
    TSecret archivePassword;   ///< of the inner archive holding the schema script (the same)
    TSecret superuserPassword; ///< of "postgres" in a new cluster and of every connection
};

/// Environment variables that override settings. The two archive passwords apply only to a
/// payload read from a file (ApplyPayloadFileEnvironment): the embedded one opens with the
/// passwords it was packed with.
inline constexpr const char* kPayloadPasswordEnv = "QAV_PAYLOAD_PASSWORD";
inline constexpr const char* kArchivePasswordEnv = "QAV_ARCHIVE_PASSWORD";
inline constexpr const char* kDbPasswordEnv = "QAV_DB_PASSWORD";
inline constexpr const char* kDbHostEnv = "QAV_DB_HOST";
inline constexpr const char* kServiceNameEnv = "QAV_SERVICE_NAME";
/// A port from 1 to 65535; any other text is ignored.
inline constexpr const char* kDbPortEnv = "QAV_DB_PORT";
inline constexpr const char* kInitdbLocaleEnv = "QAV_INITDB_LOCALE";
/// "ignore" sets ignoreDamagedEntries.
inline constexpr const char* kDamagedEntriesEnv = "QAV_DAMAGED_ENTRIES";

/// The built-in settings: the default install folder of the platform, port 5433, service
/// "postgresql-x64-17" and the shipped passwords.
TInstallSettings DefaultInstallSettings();

class IShell;

/// The default install folder of Windows ("D:\QAV12") on a computer whose drive D: is missing
/// or no fixed disk (most laptops): "C:\QAV12" instead. Any other folder stays as it is.
void ProposeInstallFolder(TInstallSettings& settings, IShell& shell);

/// Reads one environment variable; nothing (empty) when it is not set.
using TEnvironmentReader = std::function<std::string(const char* name)>;

/// The process's environment.
std::string ProcessEnvironment(const char* name);

/// Applies the environment variables above that are set and not empty, except the two archive
/// passwords.
void ApplyEnvironment(TInstallSettings& settings, const TEnvironmentReader& env = ProcessEnvironment);

/// Applies the two archive passwords of the environment, for a payload on disk that may have
/// been packed with others.
void ApplyPayloadFileEnvironment(TInstallSettings& settings,
                                 const TEnvironmentReader& env = ProcessEnvironment);

} // namespace qav::installer
