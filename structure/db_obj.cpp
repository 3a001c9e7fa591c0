/*
 * Implements the base object of a database structure and the text helpers it uses. Dialect,
 * compare set, script holder and prefix are read through the owning container, so an object
 * without one falls back to dbAbstract, defaults or nulls. Twin links are tracked both ways:
 * SetRefObj records the object in its twin's fReferencedBy, and the destructor clears the twin
 * pointer of every object that still names this one. Comments and bodies are stored through
 * normalizeText or normalizeSqlText, which make every line break CR LF and trim the ends.
 */
#include "structure/db_obj.h"

#include <algorithm>

#include "structure/custom_objs.h"
#include "structure/depend_obj.h"
#include "structure/kinds/all_kinds.h"
#include "structure/quoting.h"
#include "structure/sql_exec.h"
#include "structure/text_trim.h"

namespace qav::structure {

namespace {

// Characters that may continue an identifier or a dollar-quote tag; any byte from 0x80 up counts,
// so every byte of a non-ASCII character does.
bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

/// End of the quoted text ('', E'', "" or $tag$) that opens at @p i, or @p i when none does.
std::size_t quotedEnd(const std::string& s, std::size_t i) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
        // Backslash escapes apply only to an E'...' literal whose E does not end a longer word: in
        // xe'a' the quote opens a plain literal.
        const bool backslashes =
            c == '\'' && i > 0 && (s[i - 1] == 'E' || s[i - 1] == 'e') && (i < 2 || !isWordChar(s[i - 2]));
        std::size_t j = i + 1;
        while (j < s.size()) {
            if (backslashes && s[j] == '\\') {
                // A backslash skips the character after it, so E'a\'b' ends at its last quote.
                j += 2;
            } else if (s[j] == c) {
                // A doubled quote stays inside the text: 'it''s' runs past the pair.
                if (j + 1 < s.size() && s[j + 1] == c)
                    j += 2;
                else
                    return j + 1;
            } else {
                ++j;
            }
        }
        // An unterminated quote runs to the end of the text.
        return s.size();
    }
    // A dollar quote opens only where no word character precedes it, so the $ signs in a$b$ open
    // nothing.
    if (c == '$' && (i == 0 || !isWordChar(s[i - 1]))) {
        std::size_t j = i + 1;
        // The tag may not start with a digit, so $1$ is no quote, while $$ gives the empty tag
        // "$$".
        while (j < s.size() && s[j] != '$' && isWordChar(s[j]) && !(j == i + 1 && s[j] >= '0' && s[j] <= '9'))
            ++j;
        if (j >= s.size() || s[j] != '$') return i;
        const std::string tag = s.substr(i, j - i + 1);
        // For "$f$ x $f$" the tag is "$f$", found again at 6, so the end is 9.
        const auto close = s.find(tag, j + 1);
        return close == std::string::npos ? s.size() : close + tag.size();
    }
    return i;
}

std::string normalizeLineBreaks(const std::string& value, bool keepQuoted) {
    std::string r;
    r.reserve(value.size() + 8);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (keepQuoted) {
            // Quoted text is copied whole, keeping its own line breaks; i lands on its last
            // character and the loop steps past it.
            if (const std::size_t end = quotedEnd(value, i); end != i) {
                r.append(value, i, end - i);
                i = end - 1;
                continue;
            }
        }
        if (c == '\r' || c == '\n') {
            r += "\r\n";
            // CR LF counts as one break and a lone CR or LF also becomes CR LF: "a\rb\nc" gives
            // "a\r\nb\r\nc".
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
        } else {
            r += c;
        }
    }
    return r;
}

} // namespace

std::string normalizeText(const std::string& value) {
    return trimmedText(normalizeLineBreaks(value, false));
}

std::string normalizeSqlText(const std::string& value) {
    const std::string r = normalizeLineBreaks(value, true);
    // Trailing blanks inside a literal left open belong to it.
    std::size_t quotedUntil = 0;
    // Finds where the last quoted stretch ends, walking the quotes the same way as the line-break
    // pass.
    for (std::size_t i = 0; i < r.size(); ++i)
        if (const std::size_t end = quotedEnd(r, i); end != i) {
            quotedUntil = end;
            i = end - 1;
        }
    const std::string trimmed = trimmedText(r);
    const std::size_t begin = r.find(trimmed);
    // For an open literal such as "'a  ", quotedUntil is 4 but the trimmed text ends at 2, so the
    // substring keeps the trailing blanks.
    if (begin + trimmed.size() >= quotedUntil) return trimmed;
    return r.substr(begin, quotedUntil - begin);
}

std::string flattenText(const std::string& value) {
    std::string r;
    r.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r' || c == '\n') {
            // CR LF makes one blank, so "a\r\nb" gives "a b".
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
            r += ' ';
        } else {
            r += c;
        }
    }
    std::string out;
    out.reserve(r.size());
    for (char c : r)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    return out;
}

std::string commentSafe(const std::string& value) {
    std::string r;
    r.reserve(value.size());
    for (char c : value) {
        if ((c == '/' && !r.empty() && r.back() == '*') || (c == '*' && !r.empty() && r.back() == '/'))
            r += ' ';
        r += c;
    }
    return r;
}

TDbObj::TDbObj(TCustomObjs* aObjs) : fObjs(aObjs) {}

TDbObj::~TDbObj() {
    // Each object whose twin is this one forgets it; SetRefObj then takes this object off its own
    // twin's list.
    for (TDbObj* other : fReferencedBy)
        other->fRefObj = nullptr;
    SetRefObj(nullptr);
}

const std::string& TDbObj::SourceDefinition() const {
    return fRarely.Read().SourceDefinition;
}

const std::string& TDbObj::CurrentDefinition() const {
    return fRarely.Read().CurrentDefinition;
}

const std::string& TDbObj::Description() const {
    return fRarely.Read().Description;
}

const std::string& TDbObj::Body() const {
    return fRarely.Read().Body;
}

void TDbObj::SetRefObj(TDbObj* value) {
    if (fRefObj == value) return;
    // Moves this object from the old twin's back-reference list to the new one's, so that twin's
    // destructor knows to clear it.
    if (fRefObj) std::erase(fRefObj->fReferencedBy, this);
    fRefObj = value;
    if (fRefObj) fRefObj->fReferencedBy.push_back(this);
}

bool TDbObj::GetObjCreated() const {
    return fObjCreated;
}

void TDbObj::SetObjCreated(bool value) {
    fObjCreated = value;
    if (fRefObj) fRefObj->fObjCreated = value;
}

void TDbObj::SetDescription(const std::string& value) {
    fRarely.Set(&Rarely::Description, normalizeText(value));
}

void TDbObj::SetBody(const std::string& value) {
    // Line breaks inside literals and quoted names are values, not layout: kept as they are.
    fRarely.Set(&Rarely::Body, normalizeSqlText(value));
}

// ---- derived properties ----

TDatabaseType TDbObj::DatabaseType() const {
    if (!fObjs) return TDatabaseType::dbAbstract;
    // When generating target text, the linked container's dialect decides.
    if (fObjs->GenTargetDef() && fObjs->LinkedObjs()) return fObjs->LinkedObjs()->DatabaseType();
    return fObjs->DatabaseType();
}

TCmpObjSetType TDbObj::CompareObjects() const {
    return fObjs ? fObjs->CompareObjects() : TCmpObjSetType::all();
}

TCustomSQLExec* TDbObj::SQLExec() const {
    return fObjs ? fObjs->SQLExec() : nullptr;
}

TIBServerOptions* TDbObj::IBserverOptions() const {
    return fObjs ? &fObjs->IBServerOptions() : nullptr;
}

std::string TDbObj::db_prefix() const {
    return fObjs ? fObjs->db_prefix() : std::string();
}

std::string TDbObj::ShortObjName() const {
    const std::string prefix = db_prefix();
    // With prefix "db1.", the name "db1.T" gives "T"; a name without the prefix is returned whole.
    if (!prefix.empty() && fObjName.starts_with(prefix)) return fObjName.substr(prefix.size());
    return fObjName;
}

std::string TDbObj::RefObjName() const {
    const TCustomObjs* linked = fObjs ? fObjs->LinkedObjs() : nullptr;
    // With partner prefix "db2.", the name "db1.T" becomes "db2.T".
    return (linked ? linked->db_prefix() : std::string()) + ShortObjName();
}

std::string TDbObj::ObjFullName() const {
    switch (DatabaseType()) {
    case TDatabaseType::dbOracle:
    case TDatabaseType::dbMSSQL:
    case TDatabaseType::dbPostgreSQL:
    case TDatabaseType::dbDB2:
        // Columns are never schema-qualified; other objects of these four families with a schema
        // give a quoted "schema"."name".
        if (!fSchema.empty() && dynamic_cast<const TFldData*>(this) == nullptr)
            return QuoteIdent(fSchema) + "." + QuoteIdent(fObjName);
        return QuoteIdent(fObjName);
    default:
        return QuoteIdent(fObjName);
    }
}

// ---- virtual operations ----

std::string TDbObj::Caption() {
    // Columns show their bare name and other named objects their full name; a nameless object
    // falls back to SysName, then to Def.
    if (!ShortObjName().empty()) return dynamic_cast<const TFldData*>(this) ? fObjName : ObjFullName();
    if (!SysName.empty()) return SysName;
    return Def();
}

std::string TDbObj::ObjKeyDef() {
    std::string key = fObjName;
    // A schema gives the key "schema.name", so equal names in two schemas get two keys; the parts
    // are not quoted.
    if (!fSchema.empty()) key = fSchema + "." + key;
    return key;
}

std::string TDbObj::Def() {
    return {};
}

std::string TDbObj::CompareDef() {
    std::string def = Def();
    // PostgreSQL views are compared as one line, so differences only in line breaks or blank runs
    // vanish.
    if (DatabaseType() == TDatabaseType::dbPostgreSQL && fObjType == TDbObject::dboView)
        def = flattenText(def);
    return def;
}

void TDbObj::DoAfterDrop() {
    SetObjCreated(false);
}

void TDbObj::DoAfterCreate() {
    SetObjCreated(true);
}

std::string TDbObj::CreateDef() {
    // The current schema is set even when CompExclude yields no text.
    if (TCustomSQLExec* exec = SQLExec()) exec->SetCurrentSchema(fSchema);
    return CompExclude ? std::string() : Def();
}

std::string TDbObj::DropDef() {
    std::string r = "/* Drop: " + commentSafe(fObjName) + " (" + ClassName() + ") */\r\n";
    const std::string name = QuoteIdent(fObjName);
    switch (fObjType) {
    case TDbObject::dboFunction:
        return r + "DROP EXTERNAL FUNCTION " + name;
    case TDbObject::dboException:
        return r + "DROP EXCEPTION " + name;
    case TDbObject::dboIndex:
        return r + "DROP INDEX " + name;
    case TDbObject::dboDomain:
        return r + "DROP DOMAIN " + name;
    case TDbObject::dboCollation:
        return r + "DROP COLLATION " + name;
    case TDbObject::dboRule:
        return r + "DROP RULE " + name;
    case TDbObject::dboDefault:
        return r + "DROP DEFAULT " + name;
    case TDbObject::dboField: {
        const auto* fld = dynamic_cast<const TFldData*>(this);
        return r + "ALTER TABLE " + QuoteIdent(fld ? fld->OwnName : std::string()) + " DROP " + name;
    }
    default:
        // Other kinds get only the comment, with no statement.
        return r;
    }
}

std::string TDbObj::AlterDef() {
    return "/* Alter <...> */";
}

std::string TDbObj::SourceDef() {
    return SourceDefinition().empty() ? Def() : SourceDefinition();
}

std::string TDbObj::GenComment(const std::string& aComment) {
    if (DatabaseType() == TDatabaseType::dbSybaseASA) return "% " + aComment;
    return "/* " + commentSafe(aComment) + " */";
}

std::string TDbObj::QuoteIdent(const std::string& Ident) const {
    // Without a container the identifier is returned as it is; only PostgreSQL and custom OLE DB
    // quote.
    if (!fObjs) return Ident;
    switch (DatabaseType()) {
    case TDatabaseType::dbPostgreSQL:
        return pgQuoteIdent(Ident);
    case TDatabaseType::dbCustomOLEDB:
        return oledbQuoteIdent(Ident, fObjs->IdentQuote());
    default:
        return Ident;
    }
}

std::string TDbObj::DescriptionDef() {
    // Excluded objects get nothing, and so does every object when descriptions are not compared or
    // outside PostgreSQL.
    if (CompExclude || !CompareObjects().contains(TCmpObjType::coDescription)) return {};
    if (DatabaseType() != TDatabaseType::dbPostgreSQL) return {};

    auto qualified = [this](const std::string& schema, const std::string& name) {
        return schema.empty() ? QuoteIdent(name) : QuoteIdent(schema) + "." + QuoteIdent(name);
    };
    std::string kind;
    std::string object;
    // Columns, constraints, triggers, routines and domains are tested before the kind switch,
    // since their target needs an owner, arguments or a kind of its own.
    if (auto* fld = dynamic_cast<TFldData*>(this)) {
        auto* tbl = dynamic_cast<TTblData*>(fld->OwnObj);
        // A column whose owner is not a table gets no statement.
        if (!tbl) return {};
        kind = "COLUMN";
        object = qualified(tbl->Schema(), tbl->ObjName()) + "." + QuoteIdent(fObjName);
    } else if (auto* ctr = dynamic_cast<TCtrData*>(this)) {
        kind = "CONSTRAINT";
        object =
            QuoteIdent(fObjName.empty() ? SysName : fObjName) + " ON " + qualified(fSchema, ctr->TblName());
    } else if (auto* trg = dynamic_cast<TTrgData*>(this)) {
        kind = "TRIGGER";
        object = QuoteIdent(fObjName) + " ON " + qualified(fSchema, trg->TblName);
    } else if (auto* prc = dynamic_cast<TPrcData*>(this)) {
        kind = "FUNCTION";
        // The argument types pick out one function among overloads of the same name.
        object = qualified(fSchema, fObjName) + "(" + prc->ArgTypes + ")";
    } else if (auto* udf = dynamic_cast<TUdfData*>(this)) {
        kind = "FUNCTION";
        object = qualified(fSchema, fObjName) + "(" + udf->ArgTypes + ")";
    } else if (auto* dmn = dynamic_cast<TDmnData*>(this)) {
        kind = dmn->PGOptions && dmn->PGOptions->PGType ? "TYPE" : "DOMAIN";
        object = ObjFullName();
    } else if (dynamic_cast<TSchData*>(this)) {
        kind = "SCHEMA";
        object = QuoteIdent(fObjName);
    } else {
        switch (fObjType) {
        case TDbObject::dboTable:
            kind = "TABLE";
            break;
        case TDbObject::dboView: {
            const auto* viw = dynamic_cast<const TViwData*>(this);
            kind = viw && viw->Materialized ? "MATERIALIZED VIEW" : "VIEW";
            break;
        }
        case TDbObject::dboIndex:
            kind = "INDEX";
            break;
        case TDbObject::dboGenerator:
            kind = "SEQUENCE";
            break;
        default:
            return {};
        }
        object = ObjFullName();
    }
    // The description is written as a string literal of the dialect; an empty one still gives a
    // statement.
    return "COMMENT ON " + kind + " " + object + " IS " + sqlStringLiteral(Description(), DatabaseType());
}

// ---- generated names ----

bool TDbObj::PgCheckSysName() {
    return false;
}

void TDbObj::CheckSysName() {
    const TDatabaseType t = DatabaseType(); // other families have tests of their own
    // The result is not used here; per the header, the overriding kinds move or clear the name
    // themselves.
    if (t == TDatabaseType::dbPostgreSQL) PgCheckSysName();
}

} // namespace qav::structure
