/*
 * Builds the key and the statement texts of an index. Def assembles CREATE INDEX from the type
 * flags, the table, an optional access method and one key source, then appends included columns,
 * null handling, storage parameters and the predicate. DropDef names only the schema and the
 * index. The key list comes from Keys when the catalog reader filled it, else from a COMPUTED BY
 * body, else from the column objects of Flds. The destructor calls ClearFlds, which empties both
 * column lists.
 */
#include "structure/kinds/idx_data.h"

#include "structure/kinds/ctr_data.h"

namespace qav::structure {
namespace {

/// A name the catalog spells bare is quoted; a reference the server already printed (qualified
/// or quoted) is written as it is.
std::string nameRef(const TDbObj& obj, const std::string& name) {
    // A full stop or double quote marks text the server already qualified or quoted, which quoting
    // again would break; a bare catalog name still goes through QuoteIdent.
    if (name.find('.') != std::string::npos || name.find('"') != std::string::npos) return name;
    return obj.QuoteIdent(name);
}

} // namespace

TIdxData::TIdxData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboIndex;
}

TIdxData::~TIdxData() {
    ClearFlds();
}

std::string TIdxData::ObjKeyDef() {
    // Example: schema s, table t and index i give "s.t.i"; without TblName the key is "s.i".
    std::string key = TblName.empty() ? fObjName : TblName + "." + fObjName;
    return fSchema.empty() ? key : fSchema + "." + key;
}

std::string TIdxData::NonDefaultMethod() const {
    // AccessMethod is always filled by the PostgreSQL reader and IndexType only for a non-btree
    // method, so either source works. Example: "gist" yields "gist", and both empty yields empty,
    // the same as btree.
    const std::string& method = AccessMethod.empty() ? IndexType : AccessMethod;
    return method == "btree" ? std::string() : method;
}

std::string TIdxData::GetKeysSeq() const {
    std::string r;
    for (const auto& k : Keys) {
        if (!r.empty()) r += ", ";
        // An expression key has an empty Column, so its text goes through pgParenthesised instead
        // of QuoteIdent.
        r += k.Column.empty() ? pgParenthesised(k.Expression) : QuoteIdent(k.Column);
        if (!k.Collation.empty()) r += " COLLATE " + nameRef(*this, k.Collation);
        if (!k.OpClass.empty()) r += " " + nameRef(*this, k.OpClass);
        if (k.Desc) r += " DESC";
        // Only departures from the server defaults are written. DESC implies NULLS FIRST and ASC
        // implies NULLS LAST, so a DESC key with NullsFirst false gets NULLS LAST, and an ASC key
        // with NullsFirst true gets NULLS FIRST.
        if (k.Desc && !k.NullsFirst) r += " NULLS LAST";
        if (!k.Desc && k.NullsFirst) r += " NULLS FIRST";
    }
    return r;
}

std::string TIdxData::Def() {
    std::string r = "CREATE ";
    if (Unique) r += "UNIQUE ";
    if (Bitmap) r += "BITMAP ";
    if (FullText) r += "FULLTEXT ";
    if (Spatial) r += "SPATIAL ";
    if (Desc) r += "DESC ";
    r += "INDEX " + QuoteIdent(fObjName) + " ON ";
    if (!fSchema.empty()) r += QuoteIdent(fSchema) + ".";
    r += QuoteIdent(TblName);
    // The plain btree form keeps the key list right after the table name.
    const std::string method = NonDefaultMethod();
    // The trailing space gives "ON s.t USING gist (...)"; with no method the "(" follows the table
    // name directly.
    if (!method.empty()) r += " USING " + QuoteIdent(method) + " ";
    // Keys take precedence over Body, and Body takes precedence over the Flds columns.
    if (!Keys.empty())
        r += "(" + GetKeysSeq() + ")";
    else if (!Body().empty())
        r += " COMPUTED BY" + Body();
    else
        r += "(" + GetFieldsSeq() + ")";
    if (!IncludeCols.empty()) {
        r += "\r\n  INCLUDE (";
        for (std::size_t i = 0; i < IncludeCols.size(); ++i)
            r += (i ? ", " : "") + QuoteIdent(IncludeCols[i]);
        r += ")";
    }
    if (NullsNotDistinct) r += " NULLS NOT DISTINCT";
    // The WITH list is written only when the database type is PostgreSQL.
    if (!Parameters.empty() && DatabaseType() == TDatabaseType::dbPostgreSQL)
        r += " WITH (" + Parameters + ")";
    if (!Predicate.empty()) r += " WHERE " + Predicate;
    return r;
}

std::string TIdxData::DropDef() {
    std::string r = "DROP INDEX ";
    if (!fSchema.empty()) r += QuoteIdent(fSchema) + ".";
    return r + QuoteIdent(fObjName);
}

std::string TIdxData::GetFieldsSeq() const {
    std::string r;
    for (const auto& e : Flds) {
        if (!r.empty()) r += ", ";
        r += QuoteIdent(e.Name);
        if (e.Obj && e.Obj->IndexSortType == 2) r += " DESC";
    }
    return r;
}

void TIdxData::ClearFlds() {
    Flds.Clear();
    IncludeCols.clear();
}

} // namespace qav::structure
