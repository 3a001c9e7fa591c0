#pragma once
// Text encodings by name and the statement terminator of each server family.

#include <string>

#include "structure/types.h"

namespace qav::structure {

/// Text encodings of the structure library. Text is UTF-8 inside; the other encodings are only
/// produced on request as bytes.
class TdbcEncoding {
public:
    /// Name of the encoding that @p aEncode stands for ("UTF-8", "UTF-16LE", "UTF-16BE",
    /// "UTF-7"; the system code page, which is UTF-8 here, for encDefault and encANSI).
    static std::string dbcGetEncoding(TdbcEncode aEncode);
    /// The bytes of UTF-8 text @p aValue in encoding @p aEncode. UTF-7 is not supported and
    /// throws std::invalid_argument.
    static std::string dbcGetBytes(const std::string& aValue, TdbcEncode aEncode);
    /// Nothing is cached; kept for callers that release encodings at shutdown.
    static void FreeEncodings() {}
};

/// Statement terminator of a server family: ";" CR LF, or CR LF "go" CR LF (ASA, ASE), or
/// CR LF "GO" CR LF (MS SQL).
std::string dbStatementTerm(TDatabaseType dbType);

} // namespace qav::structure
