/*
 * Splits SQL text into symbols for the parsers. NextSymbol skips blanks, comments and client
 * command lines, then sets Sy, its values (Ident, StrVal, IntVal, FloatVal, OpText) and the start
 * position SyBegPos, SyLine and SyChPos. ix moves forward only through nextCh, which counts lines
 * and columns as it goes. PeekSymbol and PeekIsWord look one symbol ahead by saving the lexer
 * state in a LexState, reading quietly and restoring it. Errors go through ErrMsg, which shows the
 * first one with its script position and records each one outside a lookahead.
 */
#include "script/sql_lexer.h"

#include <charconv>
#include <cstdlib>

#include "structure/custom_objs.h"

namespace qav::script {
namespace {

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// Any byte from 0x80 up counts as a letter, so names with non-ASCII letters in a multi-byte
// encoding read as identifiers.
bool isHighBit(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}
char lowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char upperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

/// Characters of PostgreSQL operator names.
bool isOpChar(char c) {
    switch (c) {
    case '+':
    case '-':
    case '*':
    case '/':
    case '<':
    case '>':
    case '=':
    case '~':
    case '!':
    case '@':
    case '#':
    case '%':
    case '^':
    case '&':
    case '|':
    case '?':
        return true;
    default:
        return false;
    }
}

/// Symbol of an operator text that has a symbol of its own, else syOperator.
int operatorSymbol(std::string_view op) {
    if (op.size() == 1) {
        switch (op[0]) {
        case '-':
            return syMinus;
        case '+':
            return syPlus;
        case '*':
            return syStar;
        case '/':
            return sySlash;
        case '=':
            return syEqual;
        case '<':
            return syLess;
        case '>':
            return syGreater;
        case '@':
            return syAt;
        case '%':
            return syPercent;
        case '&':
            return syAmpersand;
        default:
            return syOperator;
        }
    }
    if (op == "||") return syConcat;
    // Both spellings of not-equal map to one symbol.
    if (op == "<>" || op == "!=") return syNotEqual;
    if (op == "<=") return syLessEq;
    if (op == ">=") return syGreaterEq;
    if (op == "==") return syEqEq;
    if (op == "<<") return syShiftLeft;
    if (op == ">>") return syShiftRight;
    return syOperator;
}

// Case folding covers ASCII letters only.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerChar(a[i]) != lowerChar(b[i])) return false;
    return true;
}

} // namespace

bool IsIdentChar(char c) {
    // "$" and digits may continue an identifier but not start one; NextSymbol sends a leading "$"
    // to parameters or dollar quotes.
    return isLetter(c) || isDigit(c) || c == '_' || c == '$' || isHighBit(c);
}

struct TCustomParser::LexState {
    char ch;
    std::size_t ix;
    int Line;
    int ChPos;
    int Sy;
    std::size_t SyBegPos;
    int SyLine;
    int SyChPos;
    std::string Ident;
    bool IdentQuoted;
    std::int64_t IntVal;
    std::string StrVal;
    char StrQuoteCh;
    double FloatVal;
    std::string OpText;
};

TCustomParser::TCustomParser(structure::TCustomObjs* aObjs)
    : fMsgMngr(std::make_unique<structure::TMsgManager>()), fResWordList(std::make_unique<TResWordList>()),
      fObjs(aObjs) {}

TCustomParser::~TCustomParser() = default;

void TCustomParser::SetDatabaseType(structure::TDatabaseType value) {
    fDatabaseType = value;
    if (fObjs) fObjs->SetDatabaseType(value);
}

void TCustomParser::SetText(std::string aText) {
    fStringBuffer = std::move(aText);
    ix = 0;
    Line = 1;
    ChPos = 1;
    // "\0" in ch marks the end of the text.
    ch = fStringBuffer.empty() ? '\0' : fStringBuffer[0];
    // Sy is syEOF until the first NextSymbol, which must come before the first symbol is used.
    Sy = syEOF;
    SyBegPos = 0;
    SyLine = 1;
    SyChPos = 1;
    Ident.clear();
    IdentQuoted = false;
    StrVal.clear();
    OpText.clear();
}

std::string TCustomParser::TextBetween(std::size_t from, std::size_t to) const {
    // Out-of-range or reversed bounds give an empty string; substr clips a to that lies past the
    // end.
    if (from >= fStringBuffer.size() || to <= from) return {};
    return fStringBuffer.substr(from, to - from);
}

char TCustomParser::peekCh(std::size_t ahead) const {
    const std::size_t i = ix + ahead;
    return i < fStringBuffer.size() ? fStringBuffer[i] : '\0';
}

void TCustomParser::nextCh() {
    // At the end of the text it does nothing, so ix never passes the buffer size.
    if (ix >= fStringBuffer.size()) return;
    // The line count moves when leaving a "\n", so the newline is the last column of its own line.
    if (fStringBuffer[ix] == '\n') {
        ++Line;
        ChPos = 1;
    } else {
        ++ChPos;
    }
    ++ix;
    ch = ix < fStringBuffer.size() ? fStringBuffer[ix] : '\0';
    if (ch == '\x1a') ch = ' '; // the end-of-file character of old editors reads as a blank
}

bool TCustomParser::atLineStart() const {
    return ix == 0 || fStringBuffer[ix - 1] == '\n';
}

void TCustomParser::skipBlanksAndComments() {
    for (;;) {
        if (ix >= fStringBuffer.size()) return;
        // Client commands ("\connect") and a lone "/" terminator line are skipped whole; a
        // block comment that opens a line is still a comment.
        if (atLineStart() && (ch == '\\' || (ch == '/' && peekCh() != '*'))) {
            while (ix < fStringBuffer.size() && ch != '\n')
                nextCh();
            continue;
        }
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') {
            nextCh();
            continue;
        }
        if (ch == '-' && peekCh() == '-') {
            while (ix < fStringBuffer.size() && ch != '\n')
                nextCh();
            continue;
        }
        if (ch == '/' && peekCh() == '*') {
            const std::size_t start = ix + 2;
            const std::size_t end = fStringBuffer.find("*/", start);
            const std::size_t stop = end == std::string::npos ? fStringBuffer.size() : end + 2;
            DoComment(std::string_view(fStringBuffer)
                          .substr(start, (end == std::string::npos ? fStringBuffer.size() : end) - start));
            while (ix < stop)
                nextCh();
            continue;
        }
        return;
    }
}

void TCustomParser::NextSymbol() {
    skipBlanksAndComments();
    // The start is taken after blanks and comments, so SyBegPos points at the symbol's first
    // character.
    SyBegPos = ix;
    SyLine = Line;
    SyChPos = ChPos;
    IdentQuoted = false;
    if (ix >= fStringBuffer.size()) {
        Sy = syEOF;
        return;
    }
    // The terminator is matched before any other symbol, so with ";" as fTermStr a semicolon gives
    // syTerm and never sySemicolon.
    if (!fTermStr.empty() && fStringBuffer.compare(ix, fTermStr.size(), fTermStr) == 0) {
        Sy = syTerm;
        for (std::size_t i = 0; i < fTermStr.size(); ++i)
            nextCh();
        return;
    }
    // E'...' strings are read with backslash escapes.
    if ((ch == 'E' || ch == 'e') && peekCh() == '\'') {
        nextCh();
        readQuoted('\'', true);
    } else if (ch == '$') {
        // "$1" is a parameter with its number in IntVal; "$$" or "$tag$" opens a dollar-quoted
        // string.
        if (isDigit(peekCh())) {
            nextCh();
            std::string digits;
            while (isDigit(ch)) {
                digits += ch;
                nextCh();
            }
            IntVal = std::atoll(digits.c_str());
            Sy = syParameter;
        } else {
            readDollarQuoted();
        }
    } else if (isLetter(ch) || ch == '_' || isHighBit(ch)) {
        readIdentifier();
    } else if (isDigit(ch) || (ch == '.' && isDigit(peekCh()))) {
        readNumber();
    } else if (ch == '\'' || ch == '"' || ch == '`') {
        // Double quotes give a quoted identifier; single quotes and back quotes give strings.
        readQuoted(ch, false);
    } else if (ch == ':') {
        nextCh();
        if (ch == '=') {
            nextCh();
            Sy = syAssign;
        } else if (ch == ':') {
            nextCh();
            Sy = syCast;
        } else {
            Sy = syColon;
        }
    } else if (ch == '.') {
        nextCh();
        if (ch == '.') {
            nextCh();
            Sy = syDotDot;
        } else {
            Sy = syDot;
        }
    } else if (isOpChar(ch)) {
        readOperator();
    } else {
        switch (ch) {
        case '(':
            Sy = syLParen;
            break;
        case ')':
            Sy = syRParen;
            break;
        case ',':
            Sy = syComma;
            break;
        case ';':
            Sy = sySemicolon;
            break;
        case '[':
            Sy = syLBracket;
            break;
        case ']':
            Sy = syRBracket;
            break;
        case '\\':
            Sy = syBackslash;
            break;
        // An unknown character is reported and skipped, and the next symbol is read in its place.
        default: {
            const char bad = ch;
            nextCh();
            ErrMsg(std::string("Invalid char in source text: \"") + bad + "\".");
            NextSymbol();
            return;
        }
        }
        nextCh();
    }
    // A symbol that consumed no character is reported and its character skipped, so the caller
    // cannot loop on the same place.
    if (ix == SyBegPos && Sy != syEOF) {
        ReportError(std::string("Parser ") + ClassName() + " deadlock.");
        nextCh();
    }
}

void TCustomParser::readIdentifier() {
    std::string word;
    while (ix < fStringBuffer.size() && IsIdentChar(ch)) {
        word += ch;
        nextCh();
    }
    std::string upper = word;
    for (auto& c : upper)
        c = upperChar(c);
    // Reserved words are looked up in upper case: "Select" gives kwSELECT with Ident "select".
    const int sy = fResWordList->Find(upper);
    if (sy >= kFirstResWord && sy <= kLastResWord) {
        Sy = sy;
        Ident = std::move(word);
        for (auto& c : Ident)
            c = lowerChar(c);
        return;
    }
    // Unquoted identifiers are folded to lower case.
    Sy = syIdent;
    for (auto& c : word)
        c = lowerChar(c);
    Ident = std::move(word);
}

void TCustomParser::readQuoted(char quote, bool escapes) {
    nextCh(); // opening quote
    std::string value;
    bool closed = false;
    while (ix < fStringBuffer.size()) {
        // Backslash escapes apply only to E'' strings; an unknown escape keeps the character
        // itself.
        if (escapes && ch == '\\') {
            nextCh();
            if (ix >= fStringBuffer.size()) break;
            switch (ch) {
            case 'n':
                value += '\n';
                break;
            case 't':
                value += '\t';
                break;
            case 'r':
                value += '\r';
                break;
            case 'b':
                value += '\b';
                break;
            case 'f':
                value += '\f';
                break;
            default:
                value += ch;
            }
            nextCh();
            continue;
        }
        if (ch == quote) {
            nextCh();
            // A doubled quote stands for one quote character: 'it''s' gives it's.
            if (ch == quote && ix < fStringBuffer.size()) {
                value += quote;
                nextCh();
                continue;
            }
            closed = true;
            break;
        }
        value += fStringBuffer[ix];
        nextCh();
    }
    StrQuoteCh = quote;
    // An unclosed quote takes the rest of the text as its value and is reported.
    if (!closed) ErrMsg("Missing: " + SymbolWord(syString) + " (" + SymbolWord(syEOF) + ")");
    // Double-quoted text becomes an identifier exactly as written, with no case folding.
    if (quote == '"') {
        Sy = syIdent;
        Ident = std::move(value);
        IdentQuoted = true;
        StrVal.clear();
    } else {
        Sy = syString;
        StrVal = std::move(value);
    }
}

void TCustomParser::readDollarQuoted() {
    // The tag runs from this "$" to the next "$" inclusive ($$ or $name$).
    std::size_t j = ix + 1;
    while (j < fStringBuffer.size() && fStringBuffer[j] != '$' && IsIdentChar(fStringBuffer[j]))
        ++j;
    // A "$" without a tag closed by a second "$" is reported as an invalid character and skipped.
    if (j >= fStringBuffer.size() || fStringBuffer[j] != '$') {
        nextCh();
        ErrMsg("Invalid char in source text: \"$\".");
        NextSymbol();
        return;
    }
    const std::string tag = fStringBuffer.substr(ix, j - ix + 1);
    const std::size_t bodyStart = j + 1;
    // The body ends at the next copy of the same tag: "$a$x$b$y$a$" gives StrVal "x$b$y".
    std::size_t end = fStringBuffer.find(tag, bodyStart);
    const bool closed = end != std::string::npos;
    if (!closed) end = fStringBuffer.size();
    StrVal = fStringBuffer.substr(bodyStart, end - bodyStart);
    const std::size_t stop = closed ? end + tag.size() : end;
    while (ix < stop)
        nextCh();
    fDollarQuotedStr = tag;
    StrQuoteCh = '$';
    Sy = syString;
    if (!closed) ErrMsg("Missing: " + SymbolWord(syString) + " (" + SymbolWord(syEOF) + ")");
}

void TCustomParser::readNumber() {
    std::string text;
    bool isFloat = false;
    while (isDigit(ch)) {
        text += ch;
        nextCh();
    }
    // "1..2" is a range: two dots end the number.
    if (ch == '.' && peekCh() != '.') {
        isFloat = true;
        text += ch;
        nextCh();
        while (isDigit(ch)) {
            text += ch;
            nextCh();
        }
    }
    // The exponent is taken only with a digit or a signed digit after it, so in "1e" the number
    // ends before the e.
    if ((ch == 'E' || ch == 'e') &&
        (isDigit(peekCh()) || ((peekCh() == '+' || peekCh() == '-') && isDigit(peekCh(2))))) {
        isFloat = true;
        text += ch;
        nextCh();
        if (ch == '+' || ch == '-') {
            text += ch;
            nextCh();
        }
        while (isDigit(ch)) {
            text += ch;
            nextCh();
        }
    }
    OpText = text;
    if (text.empty() || text == ".") {
        ErrMsg("Missing: Integer(Float) value...");
        Sy = syInteger;
        IntVal = 0;
        return;
    }
    if (isFloat) {
        Sy = syFloat;
        FloatVal = std::strtod(text.c_str(), nullptr);
        return;
    }
    Sy = syInteger;
    std::int64_t v = 0;
    // from_chars fails on a value outside the int64 range, such as 9223372036854775808.
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc()) {
        // Too large for an integer: kept as a float value, as the server keeps it as numeric.
        Sy = syFloat;
        FloatVal = std::strtod(text.c_str(), nullptr);
        return;
    }
    IntVal = v;
}

void TCustomParser::readOperator() {
    // The longest run of operator characters, stopping before a comment, as the server reads
    // it; a run that ends in "+" or "-" gives those back unless it holds one of ~ ! @ # % ^ & |
    // ? (so "a*-1" reads as a * -1).
    std::size_t j = ix;
    while (j < fStringBuffer.size() && isOpChar(fStringBuffer[j])) {
        if (j > ix &&
            ((fStringBuffer[j] == '-' && j + 1 < fStringBuffer.size() && fStringBuffer[j + 1] == '-') ||
             (fStringBuffer[j] == '/' && j + 1 < fStringBuffer.size() && fStringBuffer[j + 1] == '*')))
            break;
        ++j;
    }
    std::string op = fStringBuffer.substr(ix, j - ix);
    // "=-" becomes "=" and the "-" is read as the next symbol, while "@-" stays whole.
    if (op.size() > 1 && op.find_first_of("~!@#%^&|?") == std::string::npos)
        while (op.size() > 1 && (op.back() == '+' || op.back() == '-'))
            op.pop_back();
    // Only the kept characters are consumed; trimmed signs begin the next symbol.
    for (std::size_t i = 0; i < op.size(); ++i)
        nextCh();
    OpText = op;
    Sy = operatorSymbol(op);
}

TCustomParser::LexState TCustomParser::saveState() const {
    return LexState{ch,    ix,          Line,   ChPos,  Sy,         SyBegPos, SyLine, SyChPos,
                    Ident, IdentQuoted, IntVal, StrVal, StrQuoteCh, FloatVal, OpText};
}

void TCustomParser::restoreState(const LexState& s) {
    ch = s.ch;
    ix = s.ix;
    Line = s.Line;
    ChPos = s.ChPos;
    Sy = s.Sy;
    SyBegPos = s.SyBegPos;
    SyLine = s.SyLine;
    SyChPos = s.SyChPos;
    Ident = s.Ident;
    IdentQuoted = s.IdentQuoted;
    IntVal = s.IntVal;
    StrVal = s.StrVal;
    StrQuoteCh = s.StrQuoteCh;
    FloatVal = s.FloatVal;
    OpText = s.OpText;
}

int TCustomParser::PeekSymbol() {
    const LexState s = saveState();
    // fQuiet silences errors of the trial read, and the restore puts back position and symbol, so
    // the next NextSymbol reads the same text again.
    ++fQuiet;
    NextSymbol();
    const int next = Sy;
    --fQuiet;
    restoreState(s);
    return next;
}

bool TCustomParser::PeekIsWord(std::string_view w) {
    const LexState s = saveState();
    ++fQuiet;
    NextSymbol();
    const bool result = IsWord(w);
    --fQuiet;
    restoreState(s);
    return result;
}

std::string TCustomParser::SymbolWord(int sy) const {
    return fResWordList->SymbolWord(sy);
}

bool TCustomParser::IsWord(std::string_view w) const {
    // Only an unquoted identifier matches: a reserved word has a keyword symbol, and a
    // double-quoted "select" does not match select.
    return Sy == syIdent && !IdentQuoted && equalsNoCase(Ident, w);
}

bool TCustomParser::Expect(int sy) {
    // On a match the symbol is consumed; on a miss "Missing: X (found)" is reported and the symbol
    // stays for the caller to go on from.
    if (Sy == sy) {
        NextSymbol();
        return true;
    }
    std::string msg = "Missing: " + (sy == syTerm ? std::string("<TERM>") : SymbolWord(sy));
    SyResWord = SymbolWord(Sy);
    msg += " (" + SyResWord;
    if (Sy == syIdent) msg += ": " + Ident;
    msg += ")";
    ErrMsg(msg);
    return false;
}

bool TCustomParser::MustBeWord(std::string_view w) {
    if (IsWord(w)) {
        NextSymbol();
        return true;
    }
    std::string upper(w);
    for (auto& c : upper)
        c = upperChar(c);
    // The expected word is shown in upper case.
    ErrMsg("Must be: " + upper);
    return false;
}

void TCustomParser::ReportError(const std::string& text) {
    // Without a handler the error goes to a message box.
    if (OnErrorMessage)
        OnErrorMessage(this, text);
    else
        structure::ShowMessageBox("Error: " + text);
}

void TCustomParser::ErrMsg(const std::string& msg) {
    if (fQuiet > 0) return;
    // Only the first error is shown; each one is recorded with the script name, line and column.
    if (!ErrorRecorded())
        ReportError(msg + "\r\nScript: " + fScriptFileName + " Line:" + std::to_string(SyLine) +
                    " Pos:" + std::to_string(SyChPos) + "\r\n");
    fMsgMngr->AddScriptMsg(msg, fScriptFileName, SyChPos, SyLine, structure::TMsgType::mt_Err);
}

} // namespace qav::script
