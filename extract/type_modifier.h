#pragma once
// Length, precision and scale of a column type, decoded from the type and its modifier
// (pg_attribute.atttypmod) on the client, with the results of the server's information_schema
// functions: 0 where those give null.

#include <cstdint>

namespace qav::extract {

/// Declared length of character (bpchar, varchar) and bit (bit, varbit) types; else 0.
int typeCharLength(std::int64_t typeOid, int typmod);
/// Precision of numeric (from the modifier), of the integers (bits) and floats (mantissa bits).
int typeNumericPrecision(std::int64_t typeOid, int typmod);
/// Scale of numeric (from the modifier); 0 for everything else.
int typeNumericScale(std::int64_t typeOid, int typmod);

} // namespace qav::extract
