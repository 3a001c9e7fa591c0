#pragma once
// TCustomParser: the lexer and error reporting shared by the SQL parsers. The text is held in
// memory and read by index; every token is a symbol number (pg_keywords.h) with, for some, a
// value (identifier, number, string).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/pg_keywords.h"
#include "structure/messages.h"
#include "structure/types.h"

namespace qav::structure {
class TCustomObjs;
}

namespace qav::script {

class TCustomParser;

/// One nested select being read: the FROM items of this select (name and alias, filled in step
/// with each other) and the names of the common table expressions its WITH clause defines.
class TParseContext {
public:
    explicit TParseContext(TCustomParser* aParser) : fParser(aParser) {}

    TCustomParser* fParser = nullptr; ///< not owned
    std::vector<std::string> SelectTables;
    std::vector<std::string> SelectAliases;
    std::vector<std::string> WithNames; ///< CTE names visible in this select and below
    bool SecondPass = false;
};

/// Lexer and parser base. Errors never stop a parse: they are reported (the first one only)
/// and recorded in the message manager, and reading goes on from the next symbol.
class TCustomParser {
public:
    explicit TCustomParser(structure::TCustomObjs* aObjs);
    virtual ~TCustomParser();
    TCustomParser(const TCustomParser&) = delete;
    TCustomParser& operator=(const TCustomParser&) = delete;

    virtual const char* ClassName() const { return "TCustomParser"; }

    /// Loads @p aText as the text to read and rewinds to its start (no symbol read yet).
    void SetText(std::string aText);
    /// Reads the next symbol into Sy (and Ident, IntVal, StrVal, FloatVal, OpText).
    void NextSymbol();
    /// The symbol after the current one, without moving.
    int PeekSymbol();
    /// Whether the symbol after the current one is the unquoted word @p w.
    bool PeekIsWord(std::string_view w);

    /// Reports a parse error (see ErrMsg of the PostgreSQL parser for the object form).
    virtual void ErrMsg(const std::string& msg);
    /// Display word of a symbol ("<???>" when it has none).
    std::string SymbolWord(int sy) const;
    /// True when the current symbol is @p sy (then it is consumed); otherwise reports
    /// "Missing: ..." and leaves the current symbol in place.
    bool Expect(int sy);
    /// Whether the current symbol is the unquoted identifier @p w (case-insensitive).
    bool IsWord(std::string_view w) const;
    /// Consumes the word @p w, or reports "Must be: " + W.
    bool MustBeWord(std::string_view w);

    const std::string& TermStr() const { return fTermStr; }
    void SetTermStr(const std::string& value) { fTermStr = value; }
    const std::string& ScriptFileName() const { return fScriptFileName; }
    void SetScriptFileName(const std::string& value) { fScriptFileName = value; }
    structure::TDatabaseType DatabaseType() const { return fDatabaseType; }
    /// Sets the dialect; the container (when there is one) takes it too.
    void SetDatabaseType(structure::TDatabaseType value);
    structure::TMsgManager& MsgMngr() { return *fMsgMngr; }
    const structure::TMsgManager& MsgMngr() const { return *fMsgMngr; }
    structure::TCustomObjs* Objs() const { return fObjs; }

    structure::TErrorMessageEvent OnErrorMessage;
    structure::TLogNextLineEvent OnLogNextLine;
    structure::TLogNextLineEvent OnDebugMessage;
    structure::TProgressUpdateEvent OnProgressUpdate;

    // Current symbol and its value (read by the grammar).
    int Sy = syEOF;
    std::string SyResWord;    ///< display word of Sy, filled when an error names it
    std::size_t SyBegPos = 0; ///< index where the current symbol begins
    int SyLine = 1;           ///< line of the current symbol (from 1)
    int SyChPos = 1;          ///< column of the current symbol (from 1)
    std::string Ident;        ///< identifier: lower case unless it was written in double quotes
    bool IdentQuoted = false; ///< the identifier was written in double quotes
    std::int64_t IntVal = 0;
    std::string StrVal;
    char StrQuoteCh = '\0'; ///< quote character of the last string ('$' for a dollar quote)
    double FloatVal = 0.0;
    std::string OpText; ///< text of an operator symbol (syOperator and the listed ones)

protected:
    /// Hands the text of a skipped block comment to the dialect parser.
    virtual void DoComment(std::string_view /*text*/) {}
    /// Reports @p text through OnErrorMessage, or in a message box as "Error: " + text.
    void ReportError(const std::string& text);
    /// Whether an error has been recorded (later errors are then only recorded).
    bool ErrorRecorded() const { return fMsgMngr->IsErr(); }
    /// The text between two positions of the loaded text.
    std::string TextBetween(std::size_t from, std::size_t to) const;
    const std::string& Text() const { return fStringBuffer; }

    std::string fTermStr = ";";
    structure::TDatabaseType fDatabaseType = structure::TDatabaseType::dbAbstract;
    std::vector<std::unique_ptr<TParseContext>> ParseCtx; ///< innermost select last
    bool fUpdateProgress = false;
    std::string fStringBuffer; ///< the text being read
    char ch = '\0';            ///< current character ('\0' at the end)
    std::size_t ix = 0;        ///< index of ch
    int Line = 1;              ///< line of ch, from 1
    int ChPos = 1;             ///< column of ch, from 1
    std::string fScriptFileName;
    std::string fDollarQuotedStr; ///< tag of the last dollar-quoted string
    std::unique_ptr<structure::TMsgManager> fMsgMngr;
    std::unique_ptr<TResWordList> fResWordList;
    structure::TCustomObjs* fObjs = nullptr; ///< not owned: the container links are made in
    int fQuiet = 0;                          ///< > 0 while peeking: lexer errors are not reported twice

private:
    struct LexState;
    LexState saveState() const;
    void restoreState(const LexState& s);

    void nextCh();
    char peekCh(std::size_t ahead = 1) const;
    void skipBlanksAndComments();
    void readIdentifier();
    void readQuoted(char quote, bool escapes);
    void readDollarQuoted();
    void readNumber();
    void readOperator();
    bool atLineStart() const;
};

/// True for characters that may continue an unquoted identifier ("$", digits, letters, "_";
/// bytes of multi-byte UTF-8 characters too, as the server allows them).
bool IsIdentChar(char c);

} // namespace qav::script
