/*
 * Reports the running system for the installer: the name comes from an os-release file parsed into
 * a key-to-value map, else from uname, while the major version and the 64-bit test use uname
 * alone. Each call reads afresh; only the file's path is kept.
 */
#include "platform/posix/system/posix_version_info.h"

#include <sys/utsname.h>

#include <fstream>
#include <map>

namespace qav::platform {

namespace {

/// The value of an os-release line, its shell-style quotes and escapes removed.
std::string unquote(const std::string& value) {
    // Only a value that starts and ends with the same quote is unquoted; inside double quotes a
    // backslash takes the next character literally, so "a\"b" yields a"b.
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front())
        return value;
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        if (value.front() == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

std::map<std::string, std::string> readOsRelease(const std::string& path) {
    std::map<std::string, std::string> fields;
    std::ifstream file(path);
    // A missing file gives an empty map; comment lines and lines without '=' are skipped, and a
    // repeated key keeps its last value.
    for (std::string line; std::getline(file, line);) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || line.empty() || line.front() == '#') continue;
        fields[line.substr(0, eq)] = unquote(line.substr(eq + 1));
    }
    return fields;
}

bool kernel(utsname& names) {
    return ::uname(&names) == 0;
}

} // namespace

TPosixVersionInfo::TPosixVersionInfo(std::string osReleasePath) : m_osReleasePath(std::move(osReleasePath)) {}

std::string TPosixVersionInfo::SystemName() {
    auto fields = readOsRelease(m_osReleasePath);
    if (!fields["PRETTY_NAME"].empty()) return fields["PRETTY_NAME"];
    if (!fields["NAME"].empty())
        return fields["VERSION"].empty() ? fields["NAME"] : fields["NAME"] + " " + fields["VERSION"];
    utsname names{};
    if (kernel(names)) return std::string(names.sysname) + " " + names.release;
    return "Linux";
}

int TPosixVersionInfo::MajorVersion() {
    utsname names{};
    if (!kernel(names)) return 0;
    int major = 0;
    // Reads only the leading digits of the release, so "6.8.0-45" gives 6; a release that does not
    // start with a digit gives 0.
    for (const char* c = names.release; *c >= '0' && *c <= '9'; ++c)
        major = major * 10 + (*c - '0');
    return major;
}

bool TPosixVersionInfo::Is64Bit() {
    utsname names{};
    return kernel(names) && IsMachine64Bit(names.machine);
}

bool IsMachine64Bit(const std::string& machine) {
    // Any name containing "64" counts ("x86_64", "ppc64le"), while "i686" does not; s390x and
    // alpha are named because they lack the digits.
    return machine.find("64") != std::string::npos || machine == "s390x" || machine == "alpha";
}

} // namespace qav::platform
