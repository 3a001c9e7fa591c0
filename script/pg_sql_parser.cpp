/*
 * Reads a PostgreSQL view body with a recursive-descent grammar and links the view to the tables,
 * views, procedures and functions that its FROM items and TABLE operands name. ParseObjText resets
 * the per-view state, loads the text, and enters parseQuery; a body that is not a query is read as
 * a select body instead. Each query or select pushes a TParseContext through ContextGuard, and
 * WITH names and FROM tables collect in that context. m_collectColumns is true only while the
 * first select list is read, so m_columns gets that list's output names, and ParseObjText turns
 * them into fields when the view has none. Each parse step starts with Sy on its first symbol and
 * returns with Sy on the first symbol it did not read.
 */
#include "script/pg_sql_parser.h"

#include "structure/custom_objs.h"
#include "structure/kinds/fld_data.h"
#include "structure/kinds/viw_data.h"
#include "structure/quoting.h"

namespace qav::script {
namespace {

// Strips spaces, tabs, CR and LF from both ends; a string of blanks gives an empty string, because
// b reaches e.
std::string trimmed(const std::string& s) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

} // namespace

/// Pushes a parse context for one select and pops it when the select ends.
class TPGSQLParser::ContextGuard {
public:
    explicit ContextGuard(TPGSQLParser* p) : m_p(p) {
        p->ParseCtx.push_back(std::make_unique<TParseContext>(p));
    }
    // Pops the newest context, so guards must be nested: each one is destroyed before any guard
    // created earlier.
    ~ContextGuard() { m_p->ParseCtx.pop_back(); }
    ContextGuard(const ContextGuard&) = delete;
    ContextGuard& operator=(const ContextGuard&) = delete;

private:
    TPGSQLParser* m_p;
};

// Filling the reserved-word list makes readIdentifier return keyword symbols such as kwSELECT;
// with ";" as fTermStr, NextSymbol turns it into syTerm.
TPGSQLParser::TPGSQLParser(structure::TCustomObjs* aObjs) : TCustomSQLParser(aObjs) {
    SetDatabaseType(structure::TDatabaseType::dbPostgreSQL);
    FillPGResWords(*fResWordList);
    fTermStr = ";";
}

TPGSQLParser::~TPGSQLParser() = default;

std::string TPGSQLParser::QuoteIdent(const std::string& aIdent) const {
    return structure::pgQuoteIdent(aIdent);
}

void TPGSQLParser::ErrMsg(const std::string& msg) {
    // A lookahead through PeekSymbol or PeekIsWord raises fQuiet, so errors met on that trial read
    // are dropped.
    if (fQuiet > 0) return;
    // With no object being parsed, the plain script message of the base class is used.
    if (!ParsedObj) {
        TCustomParser::ErrMsg(msg);
        return;
    }
    std::string prefix;
    switch (ParsedObj->ObjType()) {
    case structure::TDbObject::dboView:
        prefix = "View ";
        break;
    case structure::TDbObject::dboProcedure:
    case structure::TDbObject::dboFunction:
        prefix = "Procedure ";
        break;
    case structure::TDbObject::dboTrigger:
        prefix = "Trigger ";
        break;
    case structure::TDbObject::dboIndex:
        prefix = "Index ";
        break;
    case structure::TDbObject::dboField:
        // A field's prefix carries its owner, for example "Field orders/" followed by the field
        // name; if the cast fails the prefix stays empty.
        if (auto* fld = dynamic_cast<structure::TFldData*>(ParsedObj)) prefix = "Field " + fld->OwnName + "/";
        break;
    default:
        // Every other kind, including kinds not listed, is reported as a check constraint.
        prefix = "Check-constraint ";
        break;
    }
    const std::string text = prefix + ParsedObj->ObjName() + ": " + msg;
    // Only the first error is shown to the user; each one is still recorded against the object
    // below.
    if (!ErrorRecorded())
        ReportError(text + "\r\nScript: " + fScriptFileName + " Line:" + std::to_string(SyLine) +
                    " Pos:" + std::to_string(SyChPos) + "\r\n");
    fMsgMngr->AddObjMsg(text, ParsedObj, SyChPos, SyLine, structure::TMsgType::mt_Err);
}

void TPGSQLParser::ParseObjText(structure::TDbObj* aObj) {
    auto* viw = dynamic_cast<structure::TViwData*>(aObj);
    // Only a view with a non-empty body is parsed; any other object returns before parser state
    // changes.
    if (!viw || viw->Body().empty()) return;

    fTermStr = ";";
    ParsedObj = viw;
    // State left by an earlier view is dropped, so contexts and columns never mix between views.
    ParseCtx.clear();
    m_columns.clear();
    // Columns are derived only when the view has no fields recorded, so fields that are already
    // there are never replaced or extended.
    const bool addColumns = viw->Flds.Empty();
    m_collectColumns = addColumns;
    SetText(viw->Body());
    NextSymbol();
    // start is the offset of the first symbol, so blanks and comments before the query are not
    // part of the stored body.
    const std::size_t start = SyBegPos;

    if (isQueryStart() || Sy == syLParen) {
        parseQuery();
    } else {
        // Not a query: report it and read on from the next symbol as a select.
        Expect(kwSELECT);
        // Skips the symbol that was not a query start, so the select body begins with what follows
        // it; at the end of the text nothing is skipped.
        if (Sy != syEOF && Sy != syTerm) NextSymbol();
        // The select body needs a context for its FROM tables, just as parseQuery would give it
        // one.
        ContextGuard ctx(this);
        parseSelectCoreBody();
        parseSetOpContinuation();
    }
    // Anything left before the terminator was not read by the grammar: say so, so that a view
    // whose links may be incomplete does not pass unnoticed.
    if (Sy != syTerm && Sy != syEOF) Expect(syTerm);

    // The body keeps the whole statement as the server returned it, without its final ";".
    std::string body = trimmed(Text().substr(start));
    // For example " SELECT 1 ;" trims to "SELECT 1 ;", loses its ";" and trims again to "SELECT
    // 1".
    if (!body.empty() && body.back() == ';') body = trimmed(body.substr(0, body.size() - 1));
    viw->SetBody(body);

    if (addColumns) {
        for (const auto& name : m_columns) {
            // A duplicate output name, such as two items both named id, adds only one field.
            if (viw->Flds.IndexOf(name) >= 0) continue;
            auto fld = std::make_unique<structure::TFldData>(fObjs, viw);
            fld->SetObjName(name);
            fld->OwnName = viw->ObjName();
            fld->OwnObj = viw;
            // Positions are 1-based in select-list order: the list starts empty, so the first new
            // field gets 1, the next 2.
            fld->Position = viw->Flds.Count() + 1;
            viw->AddFld(std::move(fld));
        }
    }
    m_collectColumns = false;
    ParseCtx.clear();
    ParsedObj = nullptr;
    // Progress is reported as finished, with the text length as both position and total.
    if (fUpdateProgress && OnProgressUpdate)
        OnProgressUpdate(this, static_cast<int>(Text().size()), static_cast<int>(Text().size()));
}

// ---- queries ----

bool TPGSQLParser::isQueryStart() {
    // WITH, VALUES and TABLE count only when followed by what their query form needs, so an
    // identifier spelled like them is not taken as a query start.
    if (Sy == kwSELECT) return true;
    if (IsWord("with")) return PeekSymbol() == syIdent;
    if (IsWord("values")) return PeekSymbol() == syLParen;
    if (Sy == kwTABLE) return PeekSymbol() == syIdent;
    return false;
}

// True on a word that can follow a complete select: a set operator or a tail clause. FETCH is
// matched with IsWord, as an identifier.
bool TPGSQLParser::isSetOpOrTail() const {
    return Sy == kwUNION || Sy == kwINTERSECT || Sy == kwEXCEPT || Sy == kwORDER || Sy == kwLIMIT ||
           Sy == kwOFFSET || IsWord("fetch");
}

void TPGSQLParser::parseQuery() {
    // Each query, nested or outermost, gets its own context, so the WITH names declared here are
    // seen by its operands and dropped on return.
    ContextGuard ctx(this);
    if (IsWord("with")) parseWithClause();
    parseSetOperand();
    parseSetOpContinuation();
}

void TPGSQLParser::parseWithClause() {
    // Only the outermost select list names a view's columns, never a CTE's.
    const bool collect = m_collectColumns;
    m_collectColumns = false;
    NextSymbol(); // WITH
    const bool recursive = IsWord("recursive");
    if (recursive) NextSymbol();
    for (;;) {
        std::string name;
        if (Sy == syIdent) {
            name = Ident;
            NextSymbol();
        } else {
            // A missing name does not stop the loop; the CTE is read on with an empty name.
            Expect(syIdent);
        }
        // A recursive CTE sees its own name; another one sees the tables of that name.
        if (recursive && !ParseCtx.empty()) ParseCtx.back()->WithNames.push_back(name);
        // Optional column list after the CTE name.
        if (Sy == syLParen) parseArgList();
        Expect(kwAS);
        // Accepts AS NOT MATERIALIZED and AS MATERIALIZED.
        if (Sy == kwNOT) NextSymbol();
        if (IsWord("materialized")) NextSymbol();
        if (Expect(syLParen)) {
            parseQuery();
            Expect(syRParen);
        }
        // SEARCH DEPTH FIRST or BREADTH FIRST BY columns SET column.
        if (IsWord("search")) {
            NextSymbol();
            if (IsWord("depth") || IsWord("breadth")) NextSymbol();
            MustBeWord("first");
            MustBeWord("by");
            parseExpression();
            while (Sy == syComma) {
                NextSymbol();
                parseExpression();
            }
            MustBeWord("set");
            if (Sy == syIdent) NextSymbol();
        }
        // CYCLE columns SET column, then TO value DEFAULT value and USING path column, each
        // optional.
        if (IsWord("cycle")) {
            NextSymbol();
            parseExpression();
            while (Sy == syComma) {
                NextSymbol();
                parseExpression();
            }
            MustBeWord("set");
            if (Sy == syIdent) NextSymbol();
            if (Sy == kwTO) {
                NextSymbol();
                parseOperand();
                if (Sy == kwDEFAULT) NextSymbol();
                parseOperand();
            }
            if (Sy == kwUSING) {
                NextSymbol();
                if (Sy == syIdent) NextSymbol();
            }
        }
        // The name is added only after the CTE's body and its SEARCH and CYCLE clauses, so later
        // CTEs and the main query see it.
        if (!recursive && !ParseCtx.empty()) ParseCtx.back()->WithNames.push_back(name);
        if (Sy != syComma) break;
        NextSymbol();
    }
    // Restoring the saved flag lets the select after the WITH list collect columns when the caller
    // asked for them.
    m_collectColumns = collect;
}

// Reads one operand of a set operation: a select, a parenthesized query, a WITH-prefixed operand,
// VALUES rows or TABLE name.
void TPGSQLParser::parseSetOperand() {
    if (Sy == kwSELECT) {
        parseSelectCore();
    } else if (Sy == syLParen) {
        NextSymbol();
        parseQuery();
        Expect(syRParen);
    } else if (IsWord("with")) {
        parseWithClause();
        parseSetOperand();
    } else if (IsWord("values")) {
        parseValues();
    } else if (Sy == kwTABLE) {
        NextSymbol();
        // The position is taken before the name is read, so the dependency points at the name's
        // first character.
        const int x = SyChPos;
        const int y = SyLine;
        parseQualifiedName();
        // TABLE name reads a table or view, so it is linked as a non-call and a CTE of that name
        // is not linked.
        linkFromItem(IdentSchName, IdentObjName, false, x, y);
    } else {
        // Any other start is reported as a missing SELECT; Expect consumes nothing on a miss.
        Expect(kwSELECT);
    }
}

void TPGSQLParser::parseSetOpContinuation() {
    // Reads any number of operands left to right, each after an optional ALL or DISTINCT, then one
    // ORDER BY and LIMIT tail for the whole chain.
    while (Sy == kwUNION || Sy == kwINTERSECT || Sy == kwEXCEPT) {
        NextSymbol();
        if (Sy == kwALL || Sy == kwDISTINCT) NextSymbol();
        parseSetOperand();
    }
    parseTail();
}

void TPGSQLParser::parseSelectCore() {
    NextSymbol(); // SELECT
    parseSelectCoreBody();
}

void TPGSQLParser::parseSelectCoreBody() {
    // Cleared and not restored: once the first select list is read, the later operands of a UNION
    // and every nested select add no columns.
    const bool collect = m_collectColumns;
    m_collectColumns = false;

    if (Sy == kwALL || Sy == kwDISTINCT) {
        const bool distinct = Sy == kwDISTINCT;
        NextSymbol();
        // DISTINCT ON (expressions).
        if (distinct && Sy == kwON) {
            NextSymbol();
            parseParenthesized();
        }
    }
    // FIRST n and SKIP n are taken only with an integer after them, so a column named first still
    // reads as an expression.
    if (IsWord("first") && PeekSymbol() == syInteger) {
        NextSymbol();
        NextSymbol();
    }
    if (IsWord("skip") && PeekSymbol() == syInteger) {
        NextSymbol();
        NextSymbol();
    }
    // A second ALL or DISTINCT may follow FIRST or SKIP.
    if (Sy == kwALL || Sy == kwDISTINCT) NextSymbol();

    // The select list may be empty ("SELECT FROM t").
    const bool emptyList = Sy == kwFROM || Sy == kwINTO || Sy == kwWHERE || Sy == kwGROUP || Sy == kwHAVING ||
                           Sy == syRParen || Sy == syTerm || Sy == syEOF || isSetOpOrTail();
    if (!emptyList) parseSelectList(collect);

    // SELECT INTO target: the name is read but not linked.
    if (Sy == kwINTO) {
        NextSymbol();
        if (IsWord("temp") || IsWord("temporary") || IsWord("unlogged")) NextSymbol();
        if (Sy == kwTABLE) NextSymbol();
        parseQualifiedName();
    }
    if (Sy == kwFROM) {
        NextSymbol();
        parseFromList();
        if (Sy == kwUSING) {
            NextSymbol();
            parseArgList();
        }
    }
    if (Sy == kwWHERE) {
        NextSymbol();
        parseExpression();
    }
    if (Sy == kwGROUP) {
        NextSymbol();
        MustBeWord("by");
        // GROUP BY ALL or GROUP BY DISTINCT.
        if (Sy == kwALL || Sy == kwDISTINCT) NextSymbol();
        parseGroupList();
    }
    if (Sy == kwHAVING) {
        NextSymbol();
        parseExpression();
    }
    // WINDOW name AS (spec), repeated after commas.
    if (IsWord("window")) {
        NextSymbol();
        for (;;) {
            if (Sy == syIdent)
                NextSymbol();
            else
                Expect(syIdent);
            Expect(kwAS);
            parseWindowSpec();
            if (Sy != syComma) break;
            NextSymbol();
        }
    }
}

void TPGSQLParser::parseSelectList(bool collectColumns) {
    for (;;) {
        // Cleared for each item, so an item whose expression sets no name gives none rather than
        // the previous item's.
        ExprColumn.clear();
        std::string alias;
        if (Sy == syStar)
            NextSymbol();
        else
            parseExpression();
        if (Sy == kwAS) {
            NextSymbol();
            // A reserved word is allowed after AS, for example "AS order", and Ident holds it in
            // lower case.
            if (Sy == syIdent || IsResWord(Sy)) {
                alias = Ident;
                NextSymbol();
            } else {
                Expect(syIdent);
            }
        } else if (Sy == syIdent && (IdentQuoted || !(IsWord("nulls") || IsWord("rows") || IsWord("fetch") ||
                                                      IsWord("window") || IsWord("with")))) {
            alias = Ident;
            NextSymbol();
        }
        parseSortSuffix();
        if (collectColumns) {
            // The alias wins over the derived name: "a.id AS key" gives key, while an item with
            // neither, such as "*", adds no column.
            const std::string& name = alias.empty() ? ExprColumn : alias;
            if (!name.empty()) m_columns.push_back(name);
        }
        if (Sy != syComma) break;
        NextSymbol();
    }
}

void TPGSQLParser::parseSortSuffix() {
    if (Sy == kwASC || Sy == kwDESC) {
        NextSymbol();
    } else if (Sy == kwUSING) {
        NextSymbol();
        // After USING the next symbol is taken as the ordering operator, whatever it is.
        if (Sy != syEOF && Sy != syTerm) NextSymbol(); // the ordering operator
    }
    if (IsWord("nulls")) {
        NextSymbol();
        if (IsWord("first") || IsWord("last"))
            NextSymbol();
        else
            ErrMsg("Must be: NULLS FIRST / NULLS LAST (order by clause).");
    }
}

void TPGSQLParser::parseOrderList() {
    for (;;) {
        parseExpression();
        parseSortSuffix();
        if (Sy != syComma) break;
        NextSymbol();
    }
}

void TPGSQLParser::parseGroupList() {
    for (;;) {
        // GROUPING SETS is matched as two words, then its parenthesized list.
        if (IsWord("grouping") && PeekIsWord("sets")) {
            NextSymbol();
            NextSymbol();
            parseParenthesized();
        } else {
            parseExpression();
        }
        if (Sy != syComma) break;
        NextSymbol();
    }
}

// ORDER BY comes first; then LIMIT, OFFSET, FETCH, FOR locking and WITH CHECK OPTION are taken in
// any order and number until a symbol starts none of them.
void TPGSQLParser::parseTail() {
    if (Sy == kwORDER) {
        NextSymbol();
        MustBeWord("by");
        parseOrderList();
    }
    for (;;) {
        if (Sy == kwLIMIT) {
            NextSymbol();
            if (Sy == kwALL)
                NextSymbol();
            else
                parseExpression();
        } else if (Sy == kwOFFSET) {
            NextSymbol();
            parseExpression();
            if (IsWord("row") || IsWord("rows")) NextSymbol();
        } else if (IsWord("fetch")) {
            NextSymbol();
            if (IsWord("first") || IsWord("next"))
                NextSymbol();
            else
                ErrMsg("Must be (FETCH): FIRST / NEXT");
            // The count is optional: in "FETCH FIRST ROW ONLY" ROW follows straight away.
            if (!IsWord("row") && !IsWord("rows")) parseExpression();
            if (IsWord("row") || IsWord("rows"))
                NextSymbol();
            else
                ErrMsg("Must be (FETCH): ROW / ROWS");
            if (Sy == kwONLY) {
                NextSymbol();
            } else if (IsWord("with")) {
                NextSymbol();
                MustBeWord("ties");
            }
        } else if (Sy == kwFOR) {
            NextSymbol();
            // Lock strength words are taken in any mix, as in FOR NO KEY UPDATE.
            while (IsWord("update") || IsWord("share") || IsWord("no") || IsWord("key"))
                NextSymbol();
            if (IsWord("of")) {
                NextSymbol();
                parseQualifiedName();
                while (Sy == syComma) {
                    NextSymbol();
                    parseQualifiedName();
                }
            }
            if (IsWord("nowait")) {
                NextSymbol();
            } else if (IsWord("skip")) {
                NextSymbol();
                MustBeWord("locked");
            }
        } else if (IsWord("with") && (PeekIsWord("check") || PeekIsWord("lock") || PeekIsWord("cascaded") ||
                                      PeekIsWord("local"))) {
            NextSymbol();
            if (IsWord("lock")) {
                NextSymbol();
            } else {
                // CASCADED or LOCAL may come before CHECK OPTION.
                if (IsWord("cascaded") || IsWord("local")) NextSymbol();
                if (IsWord("check")) {
                    NextSymbol();
                    MustBeWord("option");
                } else {
                    ErrMsg("Must be: WITH LOCK / WITH CHECK OPTION");
                }
            }
        } else {
            break;
        }
    }
}

void TPGSQLParser::parseValues() {
    NextSymbol(); // VALUES
    for (;;) {
        // Each row must be in parentheses; a missing "(" is reported once and ends the list.
        if (Sy != syLParen) {
            Expect(syLParen);
            break;
        }
        parseArgList();
        if (Sy != syComma) break;
        NextSymbol();
    }
}

// ---- FROM items ----

void TPGSQLParser::parseFromList() {
    for (;;) {
        parseFromItemWithJoins();
        if (Sy != syComma) break;
        NextSymbol();
    }
}

void TPGSQLParser::parseFromItemWithJoins() {
    parseFromItem();
    const auto isJoinWord = [this] {
        return Sy == kwCROSS || Sy == kwFULL || Sy == kwINNER || Sy == kwLEFT || Sy == kwRIGHT ||
               Sy == kwNATURAL;
    };
    // Up to three join words are skipped, as in NATURAL LEFT OUTER JOIN; CROSS JOIN has neither ON
    // nor USING.
    while (Sy == kwJOIN || isJoinWord()) {
        for (int words = 0; words < 3 && isJoinWord(); ++words)
            NextSymbol();
        if (Sy == kwOUTER) NextSymbol();
        Expect(kwJOIN);
        parseFromItem();
        if (Sy == kwON) {
            NextSymbol();
            parseExpression();
        } else if (Sy == kwUSING) {
            NextSymbol();
            parseArgList();
            // USING (columns) AS alias names the join columns.
            if (Sy == kwAS) {
                NextSymbol();
                Expect(syIdent);
            }
        }
    }
}

void TPGSQLParser::parseFromItem() {
    if (IsWord("lateral")) NextSymbol();
    if (Sy == syLParen) {
        NextSymbol();
        // A "(" opens either a subquery or a parenthesized join tree.
        if (isQueryStart()) {
            parseQuery();
        } else {
            parseFromItemWithJoins();
            // "((SELECT ...) UNION (SELECT ...))": the first item was a branch of a query.
            if (isSetOpOrTail()) parseSetOpContinuation();
        }
        // Parenthesized items return here, so they are not added to the context's table and alias
        // lists.
        Expect(syRParen);
        parseAlias();
        return;
    }
    // ROWS FROM (function calls), optionally WITH ORDINALITY.
    if (IsWord("rows") && PeekSymbol() == kwFROM) {
        NextSymbol();
        NextSymbol();
        parseArgList();
        if (IsWord("with") && PeekIsWord("ordinality")) {
            NextSymbol();
            NextSymbol();
        }
        parseAlias();
        return;
    }
    bool only = false;
    // ONLY t reads a table, never a function call, so a "(" after it is not treated as an argument
    // list.
    if (Sy == kwONLY) {
        NextSymbol();
        only = true;
    }
    if (Sy != syIdent) {
        Expect(syIdent);
        return;
    }
    const int x = SyChPos;
    const int y = SyLine;
    parseQualifiedName();
    // Copied before the rest of the item is read: the TABLESAMPLE method below goes through
    // parseQualifiedName again and would overwrite them.
    const std::string schema = IdentSchName;
    const std::string name = IdentObjName;
    const bool isCall = !only && Sy == syLParen;
    if (isCall) {
        parseArgList();
        if (IsWord("with") && PeekIsWord("ordinality")) {
            NextSymbol();
            NextSymbol();
        }
    } else if (Sy == syStar) {
        NextSymbol(); // "t *": the table with its children
    }
    // Linked at the position of the name's first character, taken before the name was read.
    linkFromItem(schema, name, isCall, x, y);
    const std::string alias = parseAlias();
    if (IsWord("tablesample")) {
        NextSymbol();
        parseQualifiedName();
        parseArgList();
        if (IsWord("repeatable")) {
            NextSymbol();
            parseArgList();
        }
    }
    // The name without schema and its alias, empty when there is none, go at the same index of the
    // innermost context's lists.
    if (!ParseCtx.empty()) {
        ParseCtx.back()->SelectTables.push_back(name);
        ParseCtx.back()->SelectAliases.push_back(alias);
    }
}

std::string TPGSQLParser::parseAlias() {
    std::string alias;
    bool hasAs = false;
    if (Sy == kwAS) {
        NextSymbol();
        hasAs = true;
        if (Sy == syIdent || IsResWord(Sy)) {
            alias = Ident;
            NextSymbol();
        } else if (Sy != syLParen) {
            Expect(syIdent);
        }
    } else if (Sy == syIdent &&
               (IdentQuoted || !(IsWord("rows") || IsWord("loop") || IsWord("with") || IsWord("fetch") ||
                                 IsWord("window") || IsWord("tablesample") || IsWord("lateral")))) {
        alias = Ident;
        NextSymbol();
    }
    // Column aliases, or the column definitions of a function returning a record.
    if ((hasAs || !alias.empty()) && Sy == syLParen) parseArgList();
    return alias;
}

void TPGSQLParser::parseQualifiedName() {
    // Cleared first, so a failed read leaves empty names, which linkFromItem ignores.
    IdentSchName.clear();
    IdentObjName.clear();
    IdentFldName.clear();
    if (Sy != syIdent) {
        Expect(syIdent);
        return;
    }
    std::vector<std::string> parts{Ident};
    NextSymbol();
    while (Sy == syDot) {
        NextSymbol();
        if (Sy == syIdent || IsResWord(Sy)) {
            parts.push_back(Ident);
            NextSymbol();
        } else if (Sy == syStar) {
            parts.emplace_back("*");
            NextSymbol();
            break;
        } else {
            Expect(syIdent);
            break;
        }
    }
    // The last part is the object and the one before it the schema: "d.s.t" gives schema s and
    // object t, and d is dropped.
    IdentObjName = parts.back();
    if (parts.size() >= 2) IdentSchName = parts[parts.size() - 2];
}

bool TPGSQLParser::isWithName(const std::string& name) const {
    // Any context on the stack counts, so a CTE of any enclosing query matches.
    for (auto it = ParseCtx.rbegin(); it != ParseCtx.rend(); ++it)
        for (const auto& n : (*it)->WithNames)
            if (n == name) return true;
    return false;
}

void TPGSQLParser::linkFromItem(std::string schema, const std::string& name, bool isCall, int posX,
                                int posY) {
    // Nothing is linked without an object, a container and a name.
    if (!ParsedObj || !fObjs || name.empty()) return;
    if (schema.empty()) {
        // A name written without schema is a CTE of an enclosing WITH, or else found through
        // the search path.
        if (!isCall && isWithName(name)) return;
        // Only the first search-path entry is tried: with the default {"public"}, t is looked up
        // as public.t.
        if (!SearchPath.empty()) schema = SearchPath.front();
    }
    // With the search path empty too, the bare name is the key.
    const std::string key = schema.empty() ? name : schema + "." + name;
    structure::TDbObj* used = nullptr;
    // A name followed by "(" is looked up only among procedures and functions; a plain name is
    // tried as table, view, procedure and function, in that order.
    if (!isCall) {
        used = fObjs->Tbl.Find(key);
        if (!used) used = fObjs->Viw.Find(key);
    }
    if (!used) used = fObjs->Prc.Find(key);
    if (!used) used = fObjs->Udf.Find(key);
    // A recursive view names itself; a link to itself would make its drop step recurse.
    if (!used || used == ParsedObj) return;
    fObjs->LinkDepend(ParsedObj, used, {}, posX, posY);
}

} // namespace qav::script
