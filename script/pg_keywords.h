#pragma once
// The PostgreSQL word table of the SQL lexer: symbol numbers, their display words, and the
// reserved words (shared with identifier quoting) that the lexer turns into symbols.

#include <string>
#include <string_view>
#include <vector>

namespace qav::script {

/// Symbol numbers. 0 to 29 are shared by every dialect; 30 to 122 are the PostgreSQL reserved
/// words in table order; 123 to 127 are two-character operators. 128 and 129 are our own
/// additions for PostgreSQL operators outside the fixed list and for $n parameters.
enum TSymbol : int {
    syEOF = 0,
    syIdent = 1,
    syFloat = 2,
    syString = 3,
    syInteger = 4,
    syLParen = 5,
    syRParen = 6,
    syComma = 7,
    syMinus = 8,
    syPlus = 9,
    syStar = 10,
    sySlash = 11,
    syTerm = 12,
    sySemicolon = 13,
    syEqual = 14,
    syDot = 15,
    syColon = 16,
    syConcat = 17,
    syLess = 18,
    syGreater = 19,
    syLessEq = 20,
    syGreaterEq = 21,
    syNotEqual = 22,
    syEqEq = 23,
    syLBracket = 24,
    syRBracket = 25,
    syAt = 26,
    syBackslash = 27,
    syPercent = 28,
    syAmpersand = 29,

    // Reserved words used by the grammar (position in the reserved-word table + 30).
    kwALL = 30,
    kwAND = 33,
    kwANY = 34,
    kwARRAY = 35,
    kwAS = 36,
    kwASC = 37,
    kwASYMMETRIC = 38,
    kwBETWEEN = 40,
    kwBOTH = 42,
    kwCASE = 43,
    kwCAST = 44,
    kwCOLLATE = 46,
    kwCROSS = 50,
    kwCURRENT_DATE = 51,
    kwCURRENT_ROLE = 52,
    kwCURRENT_TIME = 53,
    kwCURRENT_TIMESTAMP = 54,
    kwCURRENT_USER = 55,
    kwDEFAULT = 56,
    kwDESC = 58,
    kwDISTINCT = 59,
    kwELSE = 61,
    kwEND = 62,
    kwEXCEPT = 63,
    kwFALSE = 64,
    kwFOR = 65,
    kwFROM = 68,
    kwFULL = 69,
    kwGROUP = 71,
    kwHAVING = 72,
    kwILIKE = 73,
    kwIN = 74,
    kwINNER = 76,
    kwINTERSECT = 77,
    kwINTO = 78,
    kwIS = 79,
    kwISNULL = 80,
    kwJOIN = 81,
    kwLEADING = 82,
    kwLEFT = 83,
    kwLIKE = 84,
    kwLIMIT = 85,
    kwLOCALTIME = 86,
    kwLOCALTIMESTAMP = 87,
    kwNATURAL = 88,
    kwNEW = 89,
    kwNOT = 90,
    kwNOTNULL = 91,
    kwNULL = 92,
    kwOFFSET = 94,
    kwOLD = 95,
    kwON = 96,
    kwONLY = 97,
    kwOR = 98,
    kwORDER = 99,
    kwOUTER = 100,
    kwOVERLAPS = 101,
    kwPLACING = 102,
    kwRIGHT = 105,
    kwSELECT = 106,
    kwSESSION_USER = 107,
    kwSIMILAR = 108,
    kwSOME = 109,
    kwSYMMETRIC = 110,
    kwTABLE = 111,
    kwTHEN = 112,
    kwTO = 113,
    kwTRAILING = 114,
    kwTRUE = 115,
    kwUNION = 116,
    kwUNIQUE = 117,
    kwUSER = 118,
    kwUSING = 119,
    kwWHEN = 121,
    kwWHERE = 122,

    syAssign = 123,     ///< :=
    syDotDot = 124,     ///< ..
    syCast = 125,       ///< ::
    syShiftLeft = 126,  ///< <<
    syShiftRight = 127, ///< >>

    syOperator = 128,  ///< any other PostgreSQL operator (text in the lexer's OpText)
    syParameter = 129, ///< $n
};

/// First and last symbol of the reserved words.
inline constexpr int kFirstResWord = 30;
inline constexpr int kLastResWord = 122;

/// Whether @p sy is one of the reserved words.
inline constexpr bool IsResWord(int sy) {
    return sy >= kFirstResWord && sy <= kLastResWord;
}

/// A sorted, case-insensitive list of words, each carrying its symbol number; looked up by
/// bisection. The display word of a symbol is found by a search of the table.
class TResWordList {
public:
    void AddWord(std::string_view word, int sy);
    /// Symbol of @p word (compared case-insensitively), or -1 when it is not in the table.
    int Find(std::string_view word) const;
    /// Display word of @p sy; "<???>" for a symbol without an entry.
    std::string SymbolWord(int sy) const;
    int Count() const { return static_cast<int>(m_words.size()); }

private:
    struct Entry {
        std::string Word;
        int Sy;
    };
    std::vector<Entry> m_words; ///< sorted by upper-cased word
};

/// Fills @p list with the shared symbols, the PostgreSQL reserved words and the operators.
void FillPGResWords(TResWordList& list);

} // namespace qav::script
