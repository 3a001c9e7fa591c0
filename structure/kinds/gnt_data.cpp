/*
 * Builds the PostgreSQL GRANT and REVOKE texts for one grantee's privileges on one relation.
 * GrantStatements makes at most two statements: plain privileges first, then those WITH GRANT
 * OPTION. Def joins them with CRLF, and DropDef revokes everything at once.
 */
#include "structure/kinds/gnt_data.h"

namespace qav::structure {
namespace {

// Comma-joins the words: {"SELECT","INSERT"} gives "SELECT, INSERT", and an empty list gives "".
std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words)
        out += (out.empty() ? "" : ", ") + w;
    return out;
}

} // namespace

TGntData::TGntData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboGrant;
}

// The key stays unquoted, and the schema part is dropped when empty: "public.t TO bob".
std::string TGntData::ObjKeyDef() {
    return (fSchema.empty() ? std::string() : fSchema + ".") + fObjName + " TO " + Grantee;
}

std::string TGntData::OnClause() {
    const std::string schema = fSchema.empty() ? std::string() : QuoteIdent(fSchema) + ".";
    return (Sequence ? "SEQUENCE " : "TABLE ") + schema + QuoteIdent(fObjName);
}

std::string TGntData::GranteeText() {
    // A quoted "PUBLIC" would name a role rather than every role, so it stays bare.
    return Grantee == "PUBLIC" ? Grantee : QuoteIdent(Grantee);
}

std::vector<std::string> TGntData::GrantStatements() {
    std::vector<std::string> out;
    // A statement is made only when its list is non-empty, so a grantee holding nothing gets no
    // statements and Def returns "".
    if (!Privileges.empty())
        out.push_back("GRANT " + joined(Privileges) + " ON " + OnClause() + " TO " + GranteeText());
    if (!Grantable.empty())
        out.push_back("GRANT " + joined(Grantable) + " ON " + OnClause() + " TO " + GranteeText() +
                      " WITH GRANT OPTION");
    return out;
}

std::string TGntData::Def() {
    std::string out;
    for (const auto& st : GrantStatements())
        out += (out.empty() ? "" : "\r\n") + st;
    return out;
}

std::string TGntData::DropDef() {
    return "REVOKE ALL ON " + OnClause() + " FROM " + GranteeText();
}

} // namespace qav::structure
