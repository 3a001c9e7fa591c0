/*
 * Gives PostgreSQL versions their display names, and resets or copies the PostgreSQL server
 * options and the connection options.
 */
#include "structure/options.h"

#include <array>

namespace qav::structure {

std::string PGSQLServerVersionName(TPGSQLServerVersionType v) {
    static const std::array<const char*, 8> names = {
        "PostgreSQL 7.x",  "PostgreSQL 8.x",  "PostgreSQL 9.x",  "PostgreSQL 10.x",
        "PostgreSQL 11.x", "PostgreSQL 12.x", "PostgreSQL 13.x", "PostgreSQL 14.x",
    };
    // The array must follow the enum's ordinal order; at() throws std::out_of_range for an ordinal
    // of 8 or more.
    return names.at(static_cast<std::size_t>(v));
}

void TPGSQLServerOptions::Clear() {
    fServerVersion = kInitialVersion;
    fCompareOptions.Clear();
}

void TPGSQLServerOptions::Assign(const TPGSQLServerOptions& source) {
    fServerVersion = source.fServerVersion;
    fCompareOptions.Assign(source.fCompareOptions);
}

void TConnectionOptions::Clear() {
    *this = TConnectionOptions{};
    // A default-constructed object has ptTCP, so after the reset the protocol is set to ptLocal; a
    // cleared object has empty texts, port 0 and ptLocal.
    fProtocol = TDBCProtocol::ptLocal;
}

void TConnectionOptions::Assign(const TConnectionOptions& source) {
    *this = source;
}

} // namespace qav::structure
