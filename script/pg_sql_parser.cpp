#include "script/pg_sql_parser.h"

#include "structure/custom_objs.h"
#include "structure/kinds/fld_data.h"
#include "structure/kinds/viw_data.h"
#include "structure/quoting.h"

namespace qav::script {
namespace {

bool isResWord(int sy) {
    return sy >= kFirstResWord && sy <= kLastResWord;
}

/// Reserved words that may open a factor; every other reserved word inside an argument list is
/// a connecting word of some SQL-standard function form (FROM, FOR, IN, PLACING, ...).
bool opensFactor(int sy) {
    switch (sy) {
    case kwCASE:
    case kwCAST:
    case kwARRAY:
    case kwTRUE:
    case kwFALSE:
    case kwNULL:
    case kwUSER:
    case kwCURRENT_DATE:
    case kwCURRENT_ROLE:
    case kwCURRENT_TIME:
    case kwCURRENT_TIMESTAMP:
    case kwCURRENT_USER:
    case kwSESSION_USER:
    case kwLOCALTIME:
    case kwLOCALTIMESTAMP:
    case kwLEFT:
    case kwRIGHT:
    case kwNEW:
    case kwOLD:
    case kwNOT:
    case kwSELECT:
    case kwANY:
    case kwSOME:
        return true;
    default:
        return false;
    }
}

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
    ~ContextGuard() { m_p->ParseCtx.pop_back(); }
    ContextGuard(const ContextGuard&) = delete;
    ContextGuard& operator=(const ContextGuard&) = delete;

private:
    TPGSQLParser* m_p;
};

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
    if (m_quiet > 0) return;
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
        if (auto* fld = dynamic_cast<structure::TFldData*>(ParsedObj)) prefix = "Field " + fld->OwnName + "/";
        break;
    default:
        prefix = "Check-constraint ";
        break;
    }
    const std::string text = prefix + ParsedObj->ObjName() + ": " + msg;
    if (!ErrorRecorded())
        ReportError(text + "\r\nScript: " + fScriptFileName + " Line:" + std::to_string(SyLine) +
                    " Pos:" + std::to_string(SyChPos) + "\r\n");
    fMsgMngr->AddObjMsg(text, ParsedObj, SyChPos, SyLine, structure::TMsgType::mt_Err);
}

void TPGSQLParser::ParseObjText(structure::TDbObj* aObj) {
    auto* viw = dynamic_cast<structure::TViwData*>(aObj);
    if (!viw || viw->Body().empty()) return;

    fTermStr = ";";
    ParsedObj = viw;
    ParseCtx.clear();
    m_columns.clear();
    const bool addColumns = viw->Flds.Empty();
    m_collectColumns = addColumns;
    SetText(viw->Body());
    NextSymbol();
    const std::size_t start = SyBegPos;

    if (isQueryStart() || Sy == syLParen) {
        parseQuery();
    } else {
        // Not a query: report it and read on from the next symbol as a select.
        Expect(kwSELECT);
        if (Sy != syEOF && Sy != syTerm) NextSymbol();
        ContextGuard ctx(this);
        parseSelectCoreBody();
        parseSetOpContinuation();
    }
    // Anything left before the terminator was not read by the grammar: say so, so that a view
    // whose links may be incomplete does not pass unnoticed.
    if (Sy != syTerm && Sy != syEOF) Expect(syTerm);

    // The body keeps the whole statement as the server returned it, without its final ";".
    std::string body = trimmed(Text().substr(start));
    if (!body.empty() && body.back() == ';') body = trimmed(body.substr(0, body.size() - 1));
    viw->SetBody(body);

    if (addColumns) {
        for (const auto& name : m_columns) {
            if (viw->Flds.IndexOf(name) >= 0) continue;
            auto fld = std::make_unique<structure::TFldData>(fObjs, viw);
            fld->SetObjName(name);
            fld->OwnName = viw->ObjName();
            fld->OwnObj = viw;
            fld->Position = viw->Flds.Count() + 1;
            viw->AddFld(std::move(fld));
        }
    }
    m_collectColumns = false;
    ParseCtx.clear();
    ParsedObj = nullptr;
    if (fUpdateProgress && OnProgressUpdate)
        OnProgressUpdate(this, static_cast<int>(Text().size()), static_cast<int>(Text().size()));
}

// ---- queries ----

bool TPGSQLParser::isQueryStart() {
    if (Sy == kwSELECT) return true;
    if (IsWord("with")) return PeekSymbol() == syIdent;
    if (IsWord("values")) return PeekSymbol() == syLParen;
    if (Sy == kwTABLE) return PeekSymbol() == syIdent;
    return false;
}

bool TPGSQLParser::isSetOpOrTail() const {
    return Sy == kwUNION || Sy == kwINTERSECT || Sy == kwEXCEPT || Sy == kwORDER || Sy == kwLIMIT ||
           Sy == kwOFFSET || IsWord("fetch");
}

void TPGSQLParser::parseQuery() {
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
            Expect(syIdent);
        }
        // A recursive CTE sees its own name; another one sees the tables of that name.
        if (recursive && !ParseCtx.empty()) ParseCtx.back()->WithNames.push_back(name);
        if (Sy == syLParen) parseArgList();
        Expect(kwAS);
        if (Sy == kwNOT) NextSymbol();
        if (IsWord("materialized")) NextSymbol();
        if (Expect(syLParen)) {
            parseQuery();
            Expect(syRParen);
        }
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
        if (!recursive && !ParseCtx.empty()) ParseCtx.back()->WithNames.push_back(name);
        if (Sy != syComma) break;
        NextSymbol();
    }
    m_collectColumns = collect;
}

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
        const int x = SyChPos;
        const int y = SyLine;
        parseQualifiedName();
        linkFromItem(IdentSchName, IdentObjName, false, x, y);
    } else {
        Expect(kwSELECT);
    }
}

void TPGSQLParser::parseSetOpContinuation() {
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
    const bool collect = m_collectColumns;
    m_collectColumns = false;

    if (Sy == kwALL || Sy == kwDISTINCT) {
        const bool distinct = Sy == kwDISTINCT;
        NextSymbol();
        if (distinct && Sy == kwON) {
            NextSymbol();
            parseParenthesized();
        }
    }
    if (IsWord("first") && PeekSymbol() == syInteger) {
        NextSymbol();
        NextSymbol();
    }
    if (IsWord("skip") && PeekSymbol() == syInteger) {
        NextSymbol();
        NextSymbol();
    }
    if (Sy == kwALL || Sy == kwDISTINCT) NextSymbol();

    // The select list may be empty ("SELECT FROM t").
    const bool emptyList = Sy == kwFROM || Sy == kwINTO || Sy == kwWHERE || Sy == kwGROUP || Sy == kwHAVING ||
                           Sy == syRParen || Sy == syTerm || Sy == syEOF || isSetOpOrTail();
    if (!emptyList) parseSelectList(collect);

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
        if (Sy == kwALL || Sy == kwDISTINCT) NextSymbol();
        parseGroupList();
    }
    if (Sy == kwHAVING) {
        NextSymbol();
        parseExpression();
    }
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
        ExprColumn.clear();
        std::string alias;
        if (Sy == syStar)
            NextSymbol();
        else
            parseExpression();
        if (Sy == kwAS) {
            NextSymbol();
            if (Sy == syIdent || isResWord(Sy)) {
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
        if (isQueryStart()) {
            parseQuery();
        } else {
            parseFromItemWithJoins();
            // "((SELECT ...) UNION (SELECT ...))": the first item was a branch of a query.
            if (isSetOpOrTail()) parseSetOpContinuation();
        }
        Expect(syRParen);
        parseAlias();
        return;
    }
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
        if (Sy == syIdent || isResWord(Sy)) {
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
        if (Sy == syIdent || isResWord(Sy)) {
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
    IdentObjName = parts.back();
    if (parts.size() >= 2) IdentSchName = parts[parts.size() - 2];
}

bool TPGSQLParser::isWithName(const std::string& name) const {
    for (auto it = ParseCtx.rbegin(); it != ParseCtx.rend(); ++it)
        for (const auto& n : (*it)->WithNames)
            if (n == name) return true;
    return false;
}

void TPGSQLParser::linkFromItem(std::string schema, const std::string& name, bool isCall, int posX,
                                int posY) {
    if (!ParsedObj || !fObjs || name.empty()) return;
    if (schema.empty()) {
        // A name written without schema is a CTE of an enclosing WITH, or else found through
        // the search path.
        if (!isCall && isWithName(name)) return;
        if (!SearchPath.empty()) schema = SearchPath.front();
    }
    const std::string key = schema.empty() ? name : schema + "." + name;
    structure::TDbObj* used = nullptr;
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

// ---- expressions ----

void TPGSQLParser::parseExpression() {
    parseAnd();
    while (Sy == kwOR) {
        NextSymbol();
        parseAnd();
    }
}

void TPGSQLParser::parseAnd() {
    parseNot();
    while (Sy == kwAND) {
        NextSymbol();
        parseNot();
    }
}

void TPGSQLParser::parseNot() {
    if (Sy == kwNOT) {
        NextSymbol();
        parseNot();
        return;
    }
    parsePredicate();
}

void TPGSQLParser::parsePredicate() {
    parseOperand();
    for (;;) {
        switch (Sy) {
        case syEqual:
        case syLess:
        case syGreater:
        case syLessEq:
        case syGreaterEq:
        case syNotEqual:
        case syEqEq:
        case syOperator:
        case syAt:
        case syAmpersand:
        case syShiftLeft:
        case syShiftRight:
            NextSymbol();
            parseOperand();
            continue;
        case kwNOT: {
            const int next = PeekSymbol();
            if (next != kwBETWEEN && next != kwIN && next != kwLIKE && next != kwILIKE && next != kwSIMILAR)
                return;
            NextSymbol();
            continue;
        }
        case kwBETWEEN:
            NextSymbol();
            if (Sy == kwSYMMETRIC || Sy == kwASYMMETRIC) NextSymbol();
            parseOperand();
            Expect(kwAND);
            parseOperand();
            continue;
        case kwIN:
            if (PeekSymbol() != syLParen) return; // POSITION(a IN b)
            NextSymbol();
            parseInList();
            continue;
        case kwLIKE:
        case kwILIKE:
            NextSymbol();
            parseOperand();
            if (IsWord("escape")) {
                NextSymbol();
                parseOperand();
            }
            continue;
        case kwSIMILAR:
            NextSymbol();
            Expect(kwTO);
            parseOperand();
            if (IsWord("escape")) {
                NextSymbol();
                parseOperand();
            }
            continue;
        case kwIS:
            NextSymbol();
            if (Sy == kwNOT) NextSymbol();
            if (Sy == kwNULL || Sy == kwTRUE || Sy == kwFALSE || IsWord("unknown") || IsWord("document")) {
                NextSymbol();
            } else if (Sy == kwDISTINCT) {
                NextSymbol();
                if (Sy == kwFROM)
                    NextSymbol();
                else
                    ErrMsg("Must be: NULL/DISTINCT FROM.");
                parseOperand();
            } else if (IsWord("nfc") || IsWord("nfd") || IsWord("nfkc") || IsWord("nfkd") ||
                       IsWord("normalized")) {
                if (!IsWord("normalized")) NextSymbol();
                MustBeWord("normalized");
            } else if (IsWord("json")) {
                NextSymbol();
                if (IsWord("value") || IsWord("array") || IsWord("object") || IsWord("scalar") ||
                    Sy == kwARRAY)
                    NextSymbol();
                if (IsWord("with") || IsWord("without")) {
                    NextSymbol();
                    if (Sy == kwUNIQUE) NextSymbol();
                    if (IsWord("keys")) NextSymbol();
                }
            } else if (IsWord("of")) {
                NextSymbol();
                parseArgList();
            } else {
                ErrMsg("Must be: NULL/DISTINCT FROM.");
            }
            continue;
        case kwISNULL:
        case kwNOTNULL:
            NextSymbol();
            continue;
        case kwOVERLAPS:
            NextSymbol();
            parseOperand();
            continue;
        default:
            break;
        }
        if (IsWord("at") && (PeekIsWord("time") || PeekIsWord("local"))) {
            NextSymbol();
            if (IsWord("time")) {
                NextSymbol();
                MustBeWord("zone");
                parseOperand();
            } else {
                NextSymbol();
            }
            continue;
        }
        if (IsWord("operator") && PeekSymbol() == syLParen) {
            // a OPERATOR(schema.op) b
            NextSymbol();
            NextSymbol();
            while (Sy != syRParen && Sy != syEOF && Sy != syTerm)
                NextSymbol();
            Expect(syRParen);
            parseOperand();
            continue;
        }
        return;
    }
}

void TPGSQLParser::parseOperand() {
    if (Sy == kwNOT) {
        NextSymbol();
        parsePredicate();
        return;
    }
    if ((Sy == kwALL || Sy == kwANY || Sy == kwSOME || Sy == kwIN || IsWord("exists") ||
         IsWord("singular")) &&
        PeekSymbol() == syLParen) {
        NextSymbol();
        parseInList();
        return;
    }
    parseAdditive();
}

void TPGSQLParser::parseAdditive() {
    if (Sy == syPlus || Sy == syMinus) NextSymbol();
    parseTerm();
    while (Sy == syPlus || Sy == syMinus || Sy == syConcat) {
        NextSymbol();
        parseTerm();
    }
}

void TPGSQLParser::parseTerm() {
    parseFactorPostfix();
    while (Sy == syStar || Sy == sySlash || Sy == syPercent || (Sy == syOperator && OpText == "^")) {
        NextSymbol();
        parseFactorPostfix();
    }
}

void TPGSQLParser::parseFactorPostfix() {
    parseFactor();
    for (;;) {
        if (Sy == syCast) {
            NextSymbol();
            parseTypeName();
        } else if (Sy == kwCOLLATE) {
            NextSymbol();
            parseQualifiedName();
        } else if (Sy == syLBracket) {
            NextSymbol();
            if (Sy != syColon) parseExpression();
            if (Sy == syColon) {
                NextSymbol();
                if (Sy != syRBracket) parseExpression();
            }
            Expect(syRBracket);
        } else if (Sy == syDot) {
            // (composite).field or (composite).*
            NextSymbol();
            if (Sy == syIdent || Sy == syStar || isResWord(Sy)) {
                if (Sy == syIdent) ExprColumn = Ident;
                NextSymbol();
            } else {
                Expect(syIdent);
            }
        } else {
            return;
        }
    }
}

void TPGSQLParser::parseFactor() {
    switch (Sy) {
    case syLParen:
        parseParenthesized();
        return;
    case syIdent:
        parseNameFactor();
        return;
    case syString:
        NextSymbol();
        return;
    case syInteger:
    case syFloat:
    case syParameter:
    case syStar:
        NextSymbol();
        return;
    case syColon:
        // :name parameter
        NextSymbol();
        if (Sy == syIdent)
            NextSymbol();
        else
            Expect(syIdent);
        return;
    case syMinus:
    case syPlus:
    case syOperator:
    case syAt:
        NextSymbol(); // prefix operator
        parseFactorPostfix();
        return;
    case kwCAST:
        NextSymbol();
        parseArgList();
        return;
    case kwCASE:
        parseCase();
        return;
    case kwARRAY:
        NextSymbol();
        if (Sy == syLBracket)
            parseArrayElements();
        else if (Sy == syLParen)
            parseInList();
        else
            Expect(syLBracket);
        return;
    case kwTRUE:
    case kwFALSE:
    case kwNULL:
    case kwUSER:
    case kwCURRENT_DATE:
    case kwCURRENT_ROLE:
    case kwCURRENT_USER:
    case kwSESSION_USER:
    case kwNEW:
    case kwOLD:
        NextSymbol();
        return;
    case kwCURRENT_TIME:
    case kwCURRENT_TIMESTAMP:
    case kwLOCALTIME:
    case kwLOCALTIMESTAMP:
        NextSymbol();
        if (Sy == syLParen) parseArgList();
        return;
    case kwLEFT:
    case kwRIGHT:
        if (PeekSymbol() == syLParen) {
            NextSymbol();
            parseArgList();
            return;
        }
        break;
    case kwSELECT:
        parseQuery();
        return;
    default:
        break;
    }
    ErrMsg("Invalid factor in expression (" + SymbolWord(Sy) + ")");
    if (Sy != syEOF && Sy != syTerm) NextSymbol();
}

void TPGSQLParser::parseNameFactor() {
    // A type name before a string is a typed literal: DATE '...', INTERVAL '1 day', B'0101'.
    if (!IdentQuoted && PeekSymbol() == syString) {
        const bool interval = IsWord("interval");
        NextSymbol();
        NextSymbol();
        if (interval)
            while (IsWord("year") || IsWord("month") || IsWord("day") || IsWord("hour") || IsWord("minute") ||
                   IsWord("second") || Sy == kwTO)
                NextSymbol();
        return;
    }
    if (IsWord("exists") && PeekSymbol() == syLParen) {
        NextSymbol();
        parseInList();
        return;
    }
    if (IsWord("next") && PeekIsWord("value")) {
        NextSymbol();
        NextSymbol();
        Expect(kwFOR);
        parseQualifiedName();
        return;
    }
    std::string last = Ident;
    NextSymbol();
    while (Sy == syDot) {
        NextSymbol();
        if (Sy == syIdent || isResWord(Sy)) {
            last = Ident;
            NextSymbol();
        } else if (Sy == syStar) {
            last.clear();
            NextSymbol();
            break;
        } else {
            Expect(syIdent);
            break;
        }
    }
    ExprColumn = last;
    if (Sy == syLParen) {
        parseArgList();
        parseCallSuffix();
    }
}

void TPGSQLParser::parseCallSuffix() {
    if (IsWord("within") && PeekSymbol() == kwGROUP) {
        NextSymbol();
        NextSymbol();
        parseArgList();
    }
    if (IsWord("filter") && PeekSymbol() == syLParen) {
        NextSymbol();
        NextSymbol();
        if (Sy == kwWHERE) NextSymbol();
        parseExpression();
        Expect(syRParen);
    }
    if (IsWord("over")) {
        NextSymbol();
        if (Sy == syLParen)
            parseWindowSpec();
        else if (Sy == syIdent)
            NextSymbol();
        else
            Expect(syLParen);
    }
}

void TPGSQLParser::parseParenthesized() {
    NextSymbol(); // (
    if (isQueryStart()) {
        parseQuery();
        Expect(syRParen);
        return;
    }
    if (Sy == syRParen) {
        NextSymbol();
        return;
    }
    for (;;) {
        parseExpression();
        // "((SELECT ...) UNION (SELECT ...))": the first element was a branch of a query.
        if (isSetOpOrTail()) parseSetOpContinuation();
        if (Sy != syComma) break;
        NextSymbol();
    }
    Expect(syRParen);
}

void TPGSQLParser::parseInList() {
    if (!Expect(syLParen)) return;
    if (isQueryStart()) {
        parseQuery();
    } else if (Sy != syRParen) {
        for (;;) {
            parseExpression();
            if (isSetOpOrTail()) parseSetOpContinuation();
            if (Sy != syComma) break;
            NextSymbol();
        }
    }
    Expect(syRParen);
}

void TPGSQLParser::parseArgList() {
    // Arguments of a call, a column list or a VALUES row. The SQL-standard function forms
    // (SUBSTRING(a FROM b FOR c), EXTRACT(f FROM x), TRIM(BOTH x FROM y), POSITION(a IN b),
    // OVERLAY, CAST(x AS t), aggregates with DISTINCT or ORDER BY) read as expressions joined
    // by their connecting words.
    if (!Expect(syLParen)) return;
    for (;;) {
        if (Sy == syRParen) {
            NextSymbol();
            return;
        }
        if (Sy == syEOF || Sy == syTerm) {
            Expect(syRParen);
            return;
        }
        if (Sy == syComma || Sy == syColon) {
            NextSymbol();
            continue;
        }
        if (isQueryStart()) {
            parseQuery();
            continue;
        }
        if (Sy == kwAS) {
            NextSymbol();
            if (Sy == syIdent) parseTypeName();
            continue;
        }
        if (Sy == kwORDER) {
            NextSymbol();
            if (IsWord("by")) NextSymbol();
            continue;
        }
        if (isResWord(Sy) && !opensFactor(Sy) && !(Sy == kwALL && PeekSymbol() == syLParen) &&
            !(Sy == kwIN && PeekSymbol() == syLParen)) {
            NextSymbol(); // FROM, FOR, IN, PLACING, BOTH, DISTINCT, ...
            continue;
        }
        const std::size_t before = SyBegPos;
        parseExpression();
        if (SyBegPos == before && Sy != syEOF && Sy != syTerm && Sy != syRParen) NextSymbol();
    }
}

void TPGSQLParser::parseArrayElements() {
    NextSymbol(); // [
    for (;;) {
        if (Sy == syRBracket) break;
        if (Sy == syEOF || Sy == syTerm) break;
        if (Sy == syLBracket)
            parseArrayElements();
        else
            parseExpression();
        if (Sy != syComma) break;
        NextSymbol();
    }
    Expect(syRBracket);
}

void TPGSQLParser::parseCase() {
    NextSymbol(); // CASE
    if (Sy != kwWHEN) parseExpression();
    while (Sy == kwWHEN) {
        NextSymbol();
        parseExpression();
        Expect(kwTHEN);
        parseExpression();
    }
    if (Sy == kwELSE) {
        NextSymbol();
        parseExpression();
    }
    Expect(kwEND);
}

void TPGSQLParser::parseWindowSpec() {
    if (!Expect(syLParen)) return;
    if (Sy == syIdent && !IsWord("partition") && !IsWord("rows") && !IsWord("range") && !IsWord("groups"))
        NextSymbol(); // the window this one extends
    if (IsWord("partition")) {
        NextSymbol();
        MustBeWord("by");
        for (;;) {
            parseExpression();
            if (Sy != syComma) break;
            NextSymbol();
        }
    }
    if (Sy == kwORDER) {
        NextSymbol();
        MustBeWord("by");
        parseOrderList();
    }
    if (IsWord("rows") || IsWord("range") || IsWord("groups")) {
        NextSymbol();
        if (Sy == kwBETWEEN) {
            NextSymbol();
            parseFrameBound();
            Expect(kwAND);
            parseFrameBound();
        } else {
            parseFrameBound();
        }
        if (IsWord("exclude")) {
            NextSymbol();
            if (IsWord("current")) {
                NextSymbol();
                MustBeWord("row");
            } else if (IsWord("no")) {
                NextSymbol();
                MustBeWord("others");
            } else if (Sy == kwGROUP || IsWord("ties")) {
                NextSymbol();
            }
        }
    }
    Expect(syRParen);
}

void TPGSQLParser::parseFrameBound() {
    if (IsWord("unbounded")) {
        NextSymbol();
    } else if (IsWord("current")) {
        NextSymbol();
        MustBeWord("row");
        return;
    } else {
        parseAdditive();
    }
    if (IsWord("preceding") || IsWord("following"))
        NextSymbol();
    else
        MustBeWord("preceding");
}

void TPGSQLParser::parseTypeName() {
    if (Sy != syIdent) {
        Expect(syIdent);
        return;
    }
    std::string last = IdentQuoted ? std::string() : Ident;
    NextSymbol();
    while (Sy == syDot) {
        NextSymbol();
        if (Sy == syIdent) {
            last = IdentQuoted ? std::string() : Ident;
            NextSymbol();
        } else {
            Expect(syIdent);
            break;
        }
    }
    if (last == "double" && IsWord("precision")) {
        NextSymbol();
    } else if (last == "national" || last == "character" || last == "char" || last == "bit" ||
               last == "nchar") {
        if (last == "national" && (IsWord("character") || IsWord("char"))) NextSymbol();
        if (IsWord("varying")) NextSymbol();
    }
    if (Sy == syLParen) parseArgList();
    if ((last == "time" || last == "timestamp") && (IsWord("with") || IsWord("without")) &&
        PeekIsWord("time")) {
        NextSymbol();
        NextSymbol();
        MustBeWord("zone");
    }
    if (last == "interval") {
        while (IsWord("year") || IsWord("month") || IsWord("day") || IsWord("hour") || IsWord("minute") ||
               IsWord("second") || Sy == kwTO)
            NextSymbol();
        if (Sy == syLParen) parseArgList();
    }
    while (Sy == syLBracket) {
        NextSymbol();
        if (Sy == syInteger) NextSymbol();
        Expect(syRBracket);
    }
}

} // namespace qav::script
