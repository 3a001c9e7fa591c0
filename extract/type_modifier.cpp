#include "extract/type_modifier.h"

namespace qav::extract {

namespace {

// Built-in type oids, fixed in every PostgreSQL release.
constexpr std::int64_t kInt8 = 20;
constexpr std::int64_t kInt2 = 21;
constexpr std::int64_t kInt4 = 23;
constexpr std::int64_t kFloat4 = 700;
constexpr std::int64_t kFloat8 = 701;
constexpr std::int64_t kBpchar = 1042;
constexpr std::int64_t kVarchar = 1043;
constexpr std::int64_t kBit = 1560;
constexpr std::int64_t kVarbit = 1562;
constexpr std::int64_t kNumeric = 1700;

/// The modifier of a type declared without one.
constexpr int kNoModifier = -1;
/// Character and numeric modifiers carry the header size of a varlena value.
constexpr int kVarHeader = 4;

} // namespace

int typeCharLength(std::int64_t typeOid, int typmod) {
    if (typmod == kNoModifier) return 0;
    if (typeOid == kBpchar || typeOid == kVarchar) return typmod - kVarHeader;
    if (typeOid == kBit || typeOid == kVarbit) return typmod;
    return 0;
}

int typeNumericPrecision(std::int64_t typeOid, int typmod) {
    switch (typeOid) {
    case kInt2:
        return 16;
    case kInt4:
        return 32;
    case kInt8:
        return 64;
    case kNumeric:
        return typmod == kNoModifier ? 0 : ((typmod - kVarHeader) >> 16) & 0xffff;
    case kFloat4:
        return 24;
    case kFloat8:
        return 53;
    default:
        return 0;
    }
}

int typeNumericScale(std::int64_t typeOid, int typmod) {
    if (typeOid == kNumeric) return typmod == kNoModifier ? 0 : (typmod - kVarHeader) & 0xffff;
    return 0;
}

} // namespace qav::extract
