/*
 * Keeps a list of words sorted case-insensitively, finds a word's symbol number by binary search
 * and a symbol's word by scan, and fills it with the PostgreSQL dialect's words. FillPGResWords
 * adds the shared symbols under their index, the reserved words numbered from kFirstResWord, the
 * operator words from syAssign, and the operator and parameter placeholders.
 */
#include "script/pg_keywords.h"

#include <algorithm>
#include <array>

#include "structure/quoting.h"

namespace qav::script {
namespace {

// ASCII only: any byte outside a to z is left as it is.
char upperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

/// Case-insensitive (ASCII) three-way comparison.
int compareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char ca = upperChar(a[i]);
        const char cb = upperChar(b[i]);
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII.
        if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // A prefix sorts first: "AS" before "ASC".
    return a.size() < b.size() ? -1 : 1;
}

// Display words of the symbols every dialect shares, by symbol number.
constexpr std::array<std::string_view, 30> kSharedWords = {
    "<EOF>",
    "<Ident>",
    "<Float value>",
    "<String value>",
    "<Integer value>",
    "<(>",
    "<)>",
    "<,>",
    "<->",
    "<+>",
    "<*>",
    "</>",
    "<Terminator>",
    "<;>",
    "<=>",
    "<.>",
    "<:>",
    "<||>",
    "\"<\"",
    "\">\"",
    "\"<=\"",
    "\">=\"",
    "[<>]",
    "<==>",
    "<[>",
    "<]>",
    "<@>",
    "\\",
    "%",
    "<&>",
};

constexpr std::array<std::string_view, 5> kOperatorWords = {":=", "..", "::", "<<", ">>"};

} // namespace

// lower_bound gives the first entry equal ignoring case, so a duplicate goes in front of it and
// Find then returns the symbol added last.
void TResWordList::AddWord(std::string_view word, int sy) {
    auto it = std::lower_bound(m_words.begin(), m_words.end(), word, [](const Entry& e, std::string_view w) {
        return compareNoCase(e.Word, w) < 0;
    });
    m_words.insert(it, Entry{std::string(word), sy});
}

int TResWordList::Find(std::string_view word) const {
    auto it = std::lower_bound(m_words.begin(), m_words.end(), word, [](const Entry& e, std::string_view w) {
        return compareNoCase(e.Word, w) < 0;
    });
    if (it != m_words.end() && compareNoCase(it->Word, word) == 0) return it->Sy;
    return -1;
}

// Linear scan; the first match in sorted order wins, and an unknown symbol gives a placeholder.
std::string TResWordList::SymbolWord(int sy) const {
    for (const auto& e : m_words)
        if (e.Sy == sy) return e.Word;
    return "<?\?\?>";
}

void FillPGResWords(TResWordList& list) {
    for (std::size_t i = 0; i < kSharedWords.size(); ++i)
        list.AddWord(kSharedWords[i], static_cast<int>(i));
    std::size_t count = 0;
    const std::string_view* reserved = structure::pgReservedWords(count);
    for (std::size_t i = 0; i < count; ++i)
        list.AddWord(reserved[i], kFirstResWord + static_cast<int>(i));
    for (std::size_t i = 0; i < kOperatorWords.size(); ++i)
        list.AddWord(kOperatorWords[i], syAssign + static_cast<int>(i));
    list.AddWord("<Operator>", syOperator);
    list.AddWord("<Parameter>", syParameter);
}

} // namespace qav::script
