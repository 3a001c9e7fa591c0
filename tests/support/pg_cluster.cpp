/*
 * Builds libpq connection strings from recorded cluster settings and reads those settings back
 * from the state folder's "cluster" file. That file holds one value per line in a fixed order:
 * host, port, user, password, data folder, bin folder, run-as account.
 */
#include "tests/support/pg_cluster.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qav::test {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

std::string ClusterInfo::conninfo(const std::string& dbname) const {
    std::ostringstream os;
    os << "host=" << host << " port=" << port << " user=" << user << " password=" << password
       << " dbname=" << dbname << " connect_timeout=10";
    return os.str();
}

ClusterInfo readCluster(const std::string& stateDir) {
    std::istringstream in(readFile(stateDir + "/cluster"));
    ClusterInfo info;
    std::string port;
    // The order of these reads must match the order in which startCluster writes the file. A
    // trailing empty runAs line reads back as empty, meaning the current account.
    std::getline(in, info.host);
    std::getline(in, port);
    std::getline(in, info.user);
    std::getline(in, info.password);
    std::getline(in, info.dataDir);
    std::getline(in, info.binDir);
    std::getline(in, info.runAs);
    // atoi gives 0 for an empty or non-numeric line, which the check below rejects together with a
    // missing host.
    info.port = std::atoi(port.c_str());
    if (info.host.empty() || info.port <= 0)
        throw std::runtime_error("no test cluster recorded in " + stateDir);
    return info;
}

} // namespace qav::test
