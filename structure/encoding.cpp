/*
 * Converts the library's internal UTF-8 text into the bytes of a requested encoding, and maps
 * encodings and server families to their names and statement terminators. dbcGetBytes returns
 * UTF-8 unchanged, rejects UTF-7, and sends both UTF-16 variants through toUtf16. toUtf16 reads
 * one code point at a time with nextCodePoint and writes one or two 16-bit units per code point
 * through putUnit in the requested byte order. No state is kept between calls.
 */
#include "structure/encoding.h"

#include <cstdint>
#include <stdexcept>

namespace qav::structure {
namespace {

// Decodes one UTF-8 sequence at @p i (advancing it); invalid bytes become U+FFFD.
std::uint32_t nextCodePoint(const std::string& s, std::size_t& i) {
    // The caller's loop keeps i below s.size(), so this read is in range.
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) return b0;
    int extra = 0;
    std::uint32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1Fu;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0Fu;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07u;
    } else {
        // A stray continuation byte or a lead byte of 0xF8 or above consumes only itself and
        // yields U+FFFD.
        return 0xFFFD;
    }
    for (int k = 0; k < extra; ++k) {
        // On a truncated sequence only the bytes already read are consumed, so the next call
        // restarts at the offending byte.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3Fu);
    }
    return cp > 0x10FFFF ? 0xFFFD : cp;
}

void putUnit(std::string& out, std::uint32_t unit, bool bigEndian) {
    const auto hi = static_cast<char>((unit >> 8) & 0xFF);
    const auto lo = static_cast<char>(unit & 0xFF);
    if (bigEndian) {
        out += hi;
        out += lo;
    } else {
        out += lo;
        out += hi;
    }
}

std::string toUtf16(const std::string& s, bool bigEndian) {
    std::string out;
    // Each input byte yields at most two output bytes, so this reserve is enough.
    out.reserve(s.size() * 2);
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t cp = nextCodePoint(s, i);
        // For U+1F600, cp becomes 0xF600, so the units written are 0xD83D and then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            putUnit(out, 0xD800 + (cp >> 10), bigEndian);
            putUnit(out, 0xDC00 + (cp & 0x3FF), bigEndian);
        } else {
            putUnit(out, cp, bigEndian);
        }
    }
    return out;
}

} // namespace

std::string TdbcEncoding::dbcGetEncoding(TdbcEncode aEncode) {
    switch (aEncode) {
    case TdbcEncode::encUnicode:
        return "UTF-16LE";
    case TdbcEncode::encBigEndianUnicode:
        return "UTF-16BE";
    case TdbcEncode::encUTF7:
        return "UTF-7";
    default:
        return "UTF-8";
    }
}

std::string TdbcEncoding::dbcGetBytes(const std::string& aValue, TdbcEncode aEncode) {
    switch (aEncode) {
    case TdbcEncode::encUnicode:
        return toUtf16(aValue, false);
    case TdbcEncode::encBigEndianUnicode:
        return toUtf16(aValue, true);
    case TdbcEncode::encUTF7:
        throw std::invalid_argument("UTF-7 encoding is not supported");
    default:
        return aValue;
    }
}

std::string dbStatementTerm(TDatabaseType dbType) {
    switch (dbType) {
    case TDatabaseType::dbSybaseASA:
    case TDatabaseType::dbSybaseASE:
        return "\r\ngo\r\n";
    case TDatabaseType::dbMSSQL:
        return "\r\nGO\r\n";
    default:
        return ";\r\n";
    }
}

} // namespace qav::structure
