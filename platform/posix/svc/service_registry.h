#pragma once
// Our own registry of PostgreSQL services on POSIX systems: one record file per service in a
// registry folder, standing in for the Windows service database.

#include <optional>
#include <string>
#include <vector>

namespace qav::platform {

/// One registered service.
struct ServiceRecord {
    std::string name;    ///< letters, digits, ".", "_" and "-"; the record's file name
    std::string dataDir; ///< absolute data folder of the cluster
    std::string pgCtl;   ///< absolute path of pg_ctl
    std::string options; ///< passed to the server through pg_ctl -o
    std::string account; ///< account the server runs under; empty for the current one
};

/// Environment variable that overrides the registry folder (tests, custom set-ups).
inline constexpr const char* kServicesDirEnv = "QAV_SERVICES_DIR";

/// The registry folder: QAV_SERVICES_DIR when set; /var/lib/qav-services as root; otherwise
/// $XDG_STATE_HOME/qav-services or ~/.local/state/qav-services.
std::string defaultServicesDir();

/// Throws std::invalid_argument naming the first field that is not acceptable. The data folder
/// and pg_ctl path must be absolute and free of the characters a shell treats specially inside
/// double quotes; the options may hold only letters, digits, blanks and - _ = . , / : + @ %
/// (pg_ctl hands them to a shell).
void validateRecord(const ServiceRecord& record);

class ServiceRegistry {
public:
    explicit ServiceRegistry(std::string dir = defaultServicesDir());

    const std::string& dir() const { return m_dir; }

    /// All valid records, by name. Damaged records are left out and described in @p problems.
    std::vector<ServiceRecord> list(std::vector<std::string>* problems = nullptr) const;
    /// The record named @p name (exact name); nothing when there is none. Throws when the
    /// record is damaged or the folder is not trustworthy.
    std::optional<ServiceRecord> find(const std::string& name) const;
    /// Adds a record; throws std::invalid_argument for a bad record and std::runtime_error when
    /// a service of that name exists or the record cannot be written.
    void add(const ServiceRecord& record) const;
    /// Removes a record; false when there was none.
    bool remove(const std::string& name) const;

private:
    std::string recordPath(const std::string& name) const;
    /// As root, refuses a folder or record that someone else could have written.
    void checkTrusted(const std::string& path, bool mustExist) const;
    ServiceRecord readRecord(const std::string& path) const;

    std::string m_dir;
};

} // namespace qav::platform
