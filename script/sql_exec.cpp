/*
 * Renders the statements held by a script holder as script lines, choosing each statement's
 * terminator by its kind, and gives the PostgreSQL holder control-character escaping and
 * search-path switches. GetScript walks StatSeq in order, trims each statement's joined text, asks
 * StatementEnd how to end it, and splits the result at CR LF into entries of the output list.
 */
#include "script/sql_exec.h"

#include "script/sql_text_escape.h"
#include "structure/quoting.h"
#include "structure/text_trim.h"

namespace qav::script {

using structure::TDatabaseType;
using structure::TDbObject;
using structure::TDbOperation;
using structure::TStatType;

namespace {

// Appends a rendered piece, one entry per CR LF separated part; the part after the last CR LF
// is always added, even when empty.
void appendPiece(std::vector<std::string>& out, const std::string& piece) {
    std::size_t start = 0;
    for (;;) {
        const auto pos = piece.find("\r\n", start);
        if (pos == std::string::npos) {
            out.push_back(piece.substr(start));
            return;
        }
        out.push_back(piece.substr(start, pos - start));
        // For example "a\r\nb\r\n" gives "a", "b" and a final empty entry.
        start = pos + 2;
    }
}

// Joins with CR LF between lines and none after the last.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "\r\n";
        out += lines[i];
    }
    return out;
}

} // namespace

structure::TStatement* TSQLExec::AddComment(const std::string& Comment) {
    // A comment has kind stComment and object kind dboUnknown, so StatementEnd gives it no
    // terminator.
    return Add(Comment, TStatType::stComment, "/*  */", TDbObject::dboUnknown, TDbOperation::odbComment, {},
               {});
}

void TSQLExec::Clear() {
    TCustomSQLExec::Clear();
}

TStatementEnd StatementEnd(const TStatement& st, const std::string& dialectTerm) {
    switch (st.Typ) {
    case TStatType::stProcedure:
    case TStatType::stTrigger:
    case TStatType::stPackage:
        // The kind is checked first; only then does a view object get its terminator on a line of
        // its own.
        return {dialectTerm};
    case TStatType::stDescription:
        // Descriptions always end with ";" and a line break, whatever the dialect.
        return {";\r\n"};
    default:
        break;
    }
    if (st.Typ == TStatType::stStatement && st.ObjType == TDbObject::dboPackage &&
        st.Operation == TDbOperation::odbCreate)
        return {dialectTerm};
    if (st.ObjType == TDbObject::dboView) return {dialectTerm, true};
    switch (st.Typ) {
    case TStatType::stConnect:
    case TStatType::stCreateDb:
    case TStatType::stSet:
    case TStatType::stStatement:
    case TStatType::stSetNames:
    case TStatType::stCharSet:
    case TStatType::stSqlDialect:
        // These use the terminator stored with the statement, which may be empty.
        return {st.Term};
    case TStatType::stReconnect:
    case TStatType::stSetBlobFile:
    case TStatType::stInsert:
    case TStatType::stUpdate:
    case TStatType::stDelete:
        return {dialectTerm};
    default:
        // Comments and any kind not listed get no terminator.
        return {};
    }
}

void TSQLExec::GetScript(std::vector<std::string>& sList, bool LineReNumber) {
    Line = static_cast<int>(sList.size());
    const std::string dialectTerm = DialectTerm();
    for (const auto& st : StatSeq) {
        // Renumbered before the Disabled check, so a skipped statement still gets the index where
        // it would have started.
        if (LineReNumber) st->Line = static_cast<int>(sList.size());
        if (st->Disabled) continue;
        const std::string body = structure::trimmedText(joinLines(st->Text));
        const TStatementEnd end = StatementEnd(*st, dialectTerm);
        if (end.ownLine) {
            // A view body keeps its own last line; the terminator stands alone after it.
            appendPiece(sList, body);
            appendPiece(sList, end.term);
        } else {
            appendPiece(sList, body + end.term);
        }
    }
}

TPGSQLExec::TPGSQLExec() {
    fDatabaseType = TDatabaseType::dbPostgreSQL;
}

structure::TStatement* TPGSQLExec::Add(const std::string& aText, TStatType aTyp, const std::string& aObjName,
                                       TDbObject aObjType, TDbOperation aOperation,
                                       const std::string& aOwnName, const std::string& aTerm) {
    return TSQLExec::Add(EscapeControlCharsInQuotes(aText), aTyp, aObjName, aObjType, aOperation, aOwnName,
                         aTerm);
}

void TPGSQLExec::SetCurrentSchema(const std::string& value) {
    // An empty name or the current schema adds nothing, so objects of one schema in a row share a
    // single switch.
    if (value.empty() || value == fCurrentSchema) return;
    // The schema is quoted so that a name such as "Báo cáo" switches correctly; readers of the
    // plan know the switch by its kind and take the schema from its name.
    if (structure::TStatement* st =
            Add("SET SEARCH_PATH=" + structure::pgQuoteIdent(value), TStatType::stStatement, value,
                TDbObject::dboSchema, TDbOperation::odbSet, {}, {}))
        st->Shema = value;
    // Remembered even when Add returns no statement.
    fCurrentSchema = value;
}

} // namespace qav::script
