// Expressions of the view-body grammar: predicates, operators, function calls with the
// SQL-standard forms, window specifications, CASE, arrays and type names.

#include "script/pg_sql_parser.h"

namespace qav::script {
namespace {

/// Reserved words that may open a factor; every other reserved word inside an argument list is
/// a connecting word of some SQL-standard function form (FROM, FOR, IN, PLACING, ...).
bool opensFactor(int sy) {
    // Used by parseArgList to sort reserved words inside a call. A word listed here starts an
    // expression and is parsed. Any other reserved word is skipped as a connecting word. For
    // example, BOTH in TRIM(BOTH x FROM y) is not listed, so it is skipped. LEFT and RIGHT are
    // listed because they are also function names, as in left(s, 3).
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

} // namespace

// Entry to the precedence chain, from loosest to tightest: OR, AND, NOT, predicate, operand,
// additive, term, postfix, factor. Each level only consumes symbols and builds no tree. The one
// piece of state it records is the last column-like name, in ExprColumn.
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

// The recursion lets NOT NOT x nest to any depth before a predicate is read.
void TPGSQLParser::parseNot() {
    if (Sy == kwNOT) {
        NextSymbol();
        parseNot();
        return;
    }
    parsePredicate();
}

// Comparison and generic operators all share one level and chain left to right. So a = b < c @> d
// is read as a flat sequence. Any symbol that is not a predicate continuation ends the loop and is
// left for the caller.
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
        // An infix NOT is consumed only before BETWEEN, IN, LIKE, ILIKE or SIMILAR. In any other
        // position it is left in place and ends the predicate.
        case kwNOT: {
            const int next = PeekSymbol();
            if (next != kwBETWEEN && next != kwIN && next != kwLIKE && next != kwILIKE && next != kwSIMILAR)
                return;
            NextSymbol();
            continue;
        }
        case kwBETWEEN:
            NextSymbol();
            // The bounds are read with parseOperand rather than parseExpression. This keeps the
            // AND of BETWEEN from being taken as a boolean AND, which is why Expect(kwAND) can
            // find it.
            if (Sy == kwSYMMETRIC || Sy == kwASYMMETRIC) NextSymbol();
            parseOperand();
            Expect(kwAND);
            parseOperand();
            continue;
        case kwIN:
            // Without a parenthesis, IN belongs to POSITION(a IN b). Returning here lets
            // parseArgList skip IN as a connecting word.
            if (PeekSymbol() != syLParen) return; // POSITION(a IN b)
            NextSymbol();
            parseInList();
            continue;
        case kwLIKE:
        case kwILIKE:
            NextSymbol();
            parseOperand();
            // ESCAPE is not a reserved word, so it is matched by spelling.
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
            // Handles IS [NOT] NULL/TRUE/FALSE/UNKNOWN/DOCUMENT, IS [NOT] DISTINCT FROM x, IS
            // [form] NORMALIZED, IS JSON [kind] [WITH|WITHOUT UNIQUE KEYS] and IS OF (types).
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
                // With a form word such as NFC, that word is skipped first. Either way, NORMALIZED
                // must follow.
                if (!IsWord("normalized")) NextSymbol();
                MustBeWord("normalized");
            } else if (IsWord("json")) {
                NextSymbol();
                // ARRAY is reserved, so it arrives as kwARRAY rather than as a word that IsWord
                // would match.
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
        // AT is not reserved, so the next word is peeked. Only AT TIME ZONE x or AT LOCAL
        // continues the predicate. A lone "at" is left to the caller.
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
        // The qualified operator inside OPERATOR(...) is skipped symbol by symbol. The skip stops
        // at the end of input or a terminator, so an unclosed list cannot run past the statement.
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

// A NOT here allows forms such as a = NOT b. ALL, ANY, SOME, IN, EXISTS or SINGULAR directly
// followed by a parenthesis opens a subquery or value list. For example, x = ANY(ARRAY[1,2])
// reaches parseInList, which parses ARRAY[1,2] as an expression.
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

// At most one leading sign is consumed here. Plus, minus and || share one level.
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
    // ^ is not among the fixed symbols, so the lexer returns it as syOperator with OpText "^". It
    // binds with *, / and %. Every other syOperator is handled at the predicate level.
    while (Sy == syStar || Sy == sySlash || Sy == syPercent || (Sy == syOperator && OpText == "^")) {
        NextSymbol();
        parseFactorPostfix();
    }
}

// Postfix forms repeat in any order. For example, arr[1:2]::int[] COLLATE c reads the slice, then
// the cast, then the collation.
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
            // Covers [i], [a:b], [:b], [a:] and [:].
            if (Sy != syColon) parseExpression();
            if (Sy == syColon) {
                NextSymbol();
                if (Sy != syRBracket) parseExpression();
            }
            Expect(syRBracket);
        } else if (Sy == syDot) {
            // (composite).field or (composite).*
            NextSymbol();
            // A reserved word is accepted as a field name after a dot. Only a plain identifier
            // updates ExprColumn.
            if (Sy == syIdent || Sy == syStar || IsResWord(Sy)) {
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

// syStar is a factor so that count(*) and a select-list * parse here.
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
    // :name is a host-style parameter, so an identifier must follow the colon.
    case syColon:
        // :name parameter
        NextSymbol();
        if (Sy == syIdent)
            NextSymbol();
        else
            Expect(syIdent);
        return;
    // The prefix operator applies to a postfix-extended factor. So -x::int casts x before
    // negating, and a sign right after * or / is accepted.
    case syMinus:
    case syPlus:
    case syOperator:
    case syAt:
        NextSymbol(); // prefix operator
        parseFactorPostfix();
        return;
    // CAST(x AS t) is read as an argument list, where parseArgList treats AS as introducing a type
    // name.
    case kwCAST:
        NextSymbol();
        parseArgList();
        return;
    case kwCASE:
        parseCase();
        return;
    // ARRAY[...] reads bracketed elements; ARRAY(subquery) reads a list.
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
        // Optional precision, as in CURRENT_TIMESTAMP(3).
        if (Sy == syLParen) parseArgList();
        return;
    case kwLEFT:
    case kwRIGHT:
        // LEFT and RIGHT are factors only as calls. Otherwise they fall through to the error
        // below.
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
    // After the error, one symbol is skipped unless at the end, so looping callers still move
    // forward. The end of input and the terminator are kept for the statement level.
    ErrMsg("Invalid factor in expression (" + SymbolWord(Sy) + ")");
    if (Sy != syEOF && Sy != syTerm) NextSymbol();
}

// A quoted identifier before a string is never treated as a type prefix.
void TPGSQLParser::parseNameFactor() {
    // A type name before a string is a typed literal: DATE '...', INTERVAL '1 day', B'0101'.
    if (!IdentQuoted && PeekSymbol() == syString) {
        const bool interval = IsWord("interval");
        NextSymbol();
        NextSymbol();
        // Trailing interval fields are consumed, as in INTERVAL '1' DAY TO SECOND.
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
    // NEXT VALUE FOR seq, with FOR required and the sequence read as a qualified name.
    if (IsWord("next") && PeekIsWord("value")) {
        NextSymbol();
        NextSymbol();
        Expect(kwFOR);
        parseQualifiedName();
        return;
    }
    // For s.t.col, last ends as col. For t.*, last is cleared, so ExprColumn is empty. A reserved
    // word after a dot is accepted as a name part.
    std::string last = Ident;
    NextSymbol();
    while (Sy == syDot) {
        NextSymbol();
        if (Sy == syIdent || IsResWord(Sy)) {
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
    // A parenthesis after the name makes it a call, which may take aggregate and window suffixes.
    if (Sy == syLParen) {
        parseArgList();
        parseCallSuffix();
    }
}

// Suffixes are checked in SQL order: WITHIN GROUP (ORDER BY ...), then FILTER (WHERE ...), then
// OVER (spec) or OVER window_name. WITHIN and FILTER count only when the peeked symbol fits, so an
// alias with those names is not consumed.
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

// A parenthesis holds a subquery, an empty list or a row of expressions. After each element, a set
// operator or query tail continues it as a query branch.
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
    // Without an opening parenthesis, Expect reports the error and nothing else is consumed.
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
    // Parsing is deliberately loose: commas and colons are skipped as separators. The loop leaves
    // only on ), the end of input or a terminator. In the last two cases the missing ) is
    // reported.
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
            // AS is followed by a type name only when an identifier comes next.
            if (Sy == syIdent) parseTypeName();
            continue;
        }
        // ORDER BY inside an aggregate. BY is optional here and the sort keys are read as plain
        // expressions.
        if (Sy == kwORDER) {
            NextSymbol();
            if (IsWord("by")) NextSymbol();
            continue;
        }
        // ALL( and IN( are excluded from skipping, because parseOperand opens a list for them.
        if (IsResWord(Sy) && !opensFactor(Sy) && !(Sy == kwALL && PeekSymbol() == syLParen) &&
            !(Sy == kwIN && PeekSymbol() == syLParen)) {
            NextSymbol(); // FROM, FOR, IN, PLACING, BOTH, DISTINCT, ...
            continue;
        }
        // If parseExpression consumed nothing, one symbol is skipped. This guarantees each pass
        // advances, so the loop cannot spin.
        const std::size_t before = SyBegPos;
        parseExpression();
        if (SyBegPos == before && Sy != syEOF && Sy != syTerm && Sy != syRParen) NextSymbol();
    }
}

// Nested brackets without the ARRAY keyword form inner dimensions, as in ARRAY[[1,2],[3,4]].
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
    // A simple CASE has an operand before its first WHEN. A searched CASE starts directly with
    // WHEN.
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
    // A leading identifier names a base window. The frame words are not reserved, so they are
    // excluded by spelling; otherwise "rows" would be taken as a window name.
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

// A bound is UNBOUNDED or an offset followed by PRECEDING/FOLLOWING, or CURRENT ROW. The offset is
// read at the additive level, so comparison and boolean operators are not taken in.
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
    // A quoted part leaves last empty. Then no multiword, time zone or interval handling applies,
    // so "double" precision stays a single quoted name.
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
    // Joins multiword names: double precision, national character varying, character varying, bit
    // varying.
    if (last == "double" && IsWord("precision")) {
        NextSymbol();
    } else if (last == "national" || last == "character" || last == "char" || last == "bit" ||
               last == "nchar") {
        if (last == "national" && (IsWord("character") || IsWord("char"))) NextSymbol();
        if (IsWord("varying")) NextSymbol();
    }
    // Type modifiers such as (20) or (10,2) are read as an argument list.
    if (Sy == syLParen) parseArgList();
    // WITH or WITHOUT TIME ZONE counts only when TIME follows. So time(3) with time zone is
    // accepted, while a WITH that starts something else is left alone.
    if ((last == "time" || last == "timestamp") && (IsWord("with") || IsWord("without")) &&
        PeekIsWord("time")) {
        NextSymbol();
        NextSymbol();
        MustBeWord("zone");
    }
    // Interval fields come before an optional precision, as in interval day to second(3).
    if (last == "interval") {
        while (IsWord("year") || IsWord("month") || IsWord("day") || IsWord("hour") || IsWord("minute") ||
               IsWord("second") || Sy == kwTO)
            NextSymbol();
        if (Sy == syLParen) parseArgList();
    }
    // Array dimensions, with an optional size each: int[] or int[3][3].
    while (Sy == syLBracket) {
        NextSymbol();
        if (Sy == syInteger) NextSymbol();
        Expect(syRBracket);
    }
}

} // namespace qav::script
