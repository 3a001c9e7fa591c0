/*
 * Keeps one text record per PostgreSQL service as "<name>.service" in the registry folder, with
 * one key=value line per field. add validates a record, writes it to a hidden temporary file and
 * hard-links it into place. readRecord parses a file, validates it again and checks that its name
 * matches its file name. list and find build on readRecord. Every operation that touches the
 * folder first calls checkTrusted, which as root refuses files not owned by root or writable by
 * others.
 */
#include "platform/posix/svc/service_registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace qav::platform {
namespace fs = std::filesystem;
namespace {

constexpr const char* kRecordSuffix = ".service";

bool validName(const std::string& name) {
    // A leading '.' keeps names apart from the hidden temporary files that add writes and that
    // list skips.
    if (name.empty() || name.size() > 200 || name.front() == '.' || name.front() == '-') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

// pg_ctl builds a shell command with these paths inside double quotes.
bool safeQuotedPath(const std::string& p) {
    // Besides the characters special inside double quotes, line breaks are refused, because a
    // record holds one field per line.
    return !p.empty() && p.front() == '/' && p.find_first_of("\"$`\\\n\r") == std::string::npos;
}

bool safeOptions(const std::string& o) {
    return std::all_of(o.begin(), o.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above pass so that UTF-8 text is allowed. An empty options string is
        // accepted.
        return b >= 0x80 || std::isalnum(b) || std::strchr(" -_=.,/:+@%", c) != nullptr;
    });
}

std::string homeDir() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir) return pw->pw_dir;
    // Last resort when neither HOME nor the password database gives a home folder.
    return "/tmp";
}

} // namespace

std::string defaultServicesDir() {
    // The environment override wins even for root.
    if (const char* dir = std::getenv(kServicesDirEnv); dir && *dir) return dir;
    if (geteuid() == 0) return "/var/lib/qav-services";
    // XDG_STATE_HOME is used only when it is absolute; a relative value falls through to the home
    // folder default.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return std::string(state) + "/qav-services";
    return homeDir() + "/.local/state/qav-services";
}

void validateRecord(const ServiceRecord& r) {
    if (!validName(r.name))
        throw std::invalid_argument("Invalid service name \"" + r.name +
                                    "\" (letters, digits, \".\", \"_\" and \"-\" only)");
    if (!safeQuotedPath(r.dataDir))
        throw std::invalid_argument("The data folder must be an absolute path without \" $ ` or \\: " +
                                    r.dataDir);
    if (!safeQuotedPath(r.pgCtl))
        throw std::invalid_argument("The pg_ctl path must be an absolute path without \" $ ` or \\: " +
                                    r.pgCtl);
    if (!safeOptions(r.options))
        throw std::invalid_argument(
            "The server options may hold only letters, digits, blanks and - _ = . , / : + @ %");
    // These characters would break the line-based key=value format or the file layout; an empty
    // account is accepted and means the current one.
    if (r.account.find_first_of("\n\r=/") != std::string::npos)
        throw std::invalid_argument("Invalid account name");
}

ServiceRegistry::ServiceRegistry(std::string dir) : m_dir(std::move(dir)) {}

std::string ServiceRegistry::recordPath(const std::string& name) const {
    return m_dir + "/" + name + kRecordSuffix;
}

void ServiceRegistry::checkTrusted(const std::string& path, bool mustExist) const {
    // Only root is checked: records decide what runs as which account only when root acts on them.
    if (geteuid() != 0) return;
    struct stat st {};
    // lstat rather than stat, so a symbolic link is judged as a link and refused below.
    if (lstat(path.c_str(), &st) != 0) {
        // A missing folder is acceptable for reading and removing; add passes mustExist true after
        // creating it.
        if (!mustExist && errno == ENOENT) return;
        throw std::runtime_error("Cannot read " + path + ": " + std::strerror(errno));
    }
    // Records decide which program runs under which account: only root may have written them.
    if (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || S_ISLNK(st.st_mode))
        throw std::runtime_error(path + " is not owned by root or is writable by others; refusing to use it");
}

ServiceRecord ServiceRegistry::readRecord(const std::string& path) const {
    checkTrusted(path, true);
    std::ifstream in(path);
    if (!in) throw std::runtime_error("Cannot read " + path);
    ServiceRecord r;
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // Lines without '=' are skipped and unknown keys ignored; when a key repeats, the last
        // value wins.
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        // Only the first '=' splits, so "options=-c port=5433" gives key options and value "-c
        // port=5433".
        const std::string value = line.substr(eq + 1);
        if (key == "name")
            r.name = value;
        else if (key == "datadir")
            r.dataDir = value;
        else if (key == "pgctl")
            r.pgCtl = value;
        else if (key == "options")
            r.options = value;
        else if (key == "account")
            r.account = value;
    }
    try {
        // Validation errors become runtime_error here, so callers of list and find see damage as a
        // runtime problem.
        validateRecord(r);
    } catch (const std::invalid_argument& ex) {
        throw std::runtime_error("Damaged service record " + path + ": " + ex.what());
    }
    // The file name must match the name field: a file b.service holding name=a is refused. The
    // paths are compared as text.
    if (path != recordPath(r.name))
        throw std::runtime_error("Damaged service record " + path + ": name differs");
    return r;
}

std::vector<ServiceRecord> ServiceRegistry::list(std::vector<std::string>* problems) const {
    std::vector<ServiceRecord> out;
    // As root, an untrusted folder throws before any record is read.
    checkTrusted(m_dir, false);
    std::error_code ec;
    // A missing registry folder simply means no services.
    if (!fs::is_directory(m_dir, ec)) return out;
    for (const auto& item : fs::directory_iterator(m_dir, ec)) {
        const std::string file = item.path().filename().string();
        // Skips anything that is only ".service", lacks the suffix or is hidden, such as add's
        // temporary files.
        if (file.size() <= std::strlen(kRecordSuffix) || !file.ends_with(kRecordSuffix) ||
            file.front() == '.')
            continue;
        try {
            out.push_back(readRecord(item.path().string()));
        } catch (const std::exception& ex) {
            // One damaged record does not stop the listing; its message is collected when the
            // caller asked for problems.
            if (problems) problems->push_back(ex.what());
        }
    }
    std::sort(out.begin(), out.end(),
              [](const ServiceRecord& a, const ServiceRecord& b) { return a.name < b.name; });
    return out;
}

std::optional<ServiceRecord> ServiceRegistry::find(const std::string& name) const {
    // An invalid name cannot name a record, so it returns nothing without touching the disk.
    if (!validName(name)) return std::nullopt;
    checkTrusted(m_dir, false);
    const std::string path = recordPath(name);
    // symlink_status counts a link, even a dangling one, as present, so readRecord decides and
    // throws instead of reporting no record.
    if (!fs::exists(fs::symlink_status(path))) return std::nullopt;
    return readRecord(path);
}

void ServiceRegistry::add(const ServiceRecord& record) const {
    validateRecord(record);
    std::error_code ec;
    // create_directories returns true only when it created the folder, so the 0755 mode is set
    // only on a new folder. An existing folder keeps its mode and must pass checkTrusted.
    if (fs::create_directories(m_dir, ec))
        fs::permissions(m_dir,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        ec);
    if (ec) throw std::runtime_error("Cannot create " + m_dir + ": " + ec.message());
    checkTrusted(m_dir, true);

    std::ostringstream text;
    text << "name=" << record.name << "\n"
         << "datadir=" << record.dataDir << "\n"
         << "pgctl=" << record.pgCtl << "\n"
         << "options=" << record.options << "\n"
         << "account=" << record.account << "\n";
    const std::string body = text.str();

    // Written under a temporary name and linked into place: a record appears complete or not at
    // all, and two registrations of one name cannot both succeed.
    std::random_device rd;
    const std::string temp = m_dir + "/." + record.name + ".tmp-" + std::to_string(rd());
    // O_EXCL ensures the temporary file is new, and the random suffix keeps concurrent writers
    // apart.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("Cannot write " + temp + ": " + std::strerror(errno));
    // fsync makes the contents durable before the record becomes visible under its real name.
    const bool written =
        ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size()) && fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(temp.c_str());
        throw std::runtime_error("Cannot write " + temp);
    }
    // link fails with EEXIST when the record exists, so an existing record is never overwritten.
    // Unlike rename, this refuses the second of two concurrent adds.
    const int linked = ::link(temp.c_str(), recordPath(record.name).c_str());
    // errno is saved because the unlink that follows may change it.
    const int linkErr = errno;
    ::unlink(temp.c_str());
    if (linked != 0) {
        if (linkErr == EEXIST) throw std::runtime_error("The service " + record.name + " already exists");
        throw std::runtime_error("Cannot write " + recordPath(record.name) + ": " + std::strerror(linkErr));
    }
}

bool ServiceRegistry::remove(const std::string& name) const {
    if (!validName(name)) return false;
    checkTrusted(m_dir, false);
    const std::string path = recordPath(name);
    // unlink removes the record file.
    if (::unlink(path.c_str()) == 0) return true;
    // An absent record is reported as false.
    if (errno == ENOENT) return false;
    throw std::runtime_error("Cannot remove " + path + ": " + std::strerror(errno));
}

} // namespace qav::platform
