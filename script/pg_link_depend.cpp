// The linking pass of the PostgreSQL parser: after every view body has been read, ties
// indexes, constraints, foreign keys, types, conversions, operators, operator classes and
// sequence-drawing column defaults to the objects they use.

#include <map>
#include <unordered_map>
#include <utility>

#include "script/pg_sql_parser.h"
#include "structure/custom_objs.h"
#include "structure/kinds/all_kinds.h"

namespace qav::script {
namespace {

using structure::TDbObj;

std::string dotted(const std::string& schema, const std::string& name) {
    return schema.empty() ? name : schema + "." + name;
}

/// Functions of the container by name and by schema-qualified name.
class FunctionIndex {
public:
    explicit FunctionIndex(const structure::TCustomObjs& objs) {
        for (const structure::TObjList* list : {&objs.Prc, &objs.Udf}) {
            for (const auto& e : *list) {
                m_byName.emplace(e.Obj->ObjName(), e.Obj.get());
                if (!e.Obj->Schema().empty())
                    m_byName.emplace(e.Obj->Schema() + "." + e.Obj->ObjName(), e.Obj.get());
            }
        }
    }
    /// Links @p user to every function named @p name.
    void link(structure::TCustomObjs& objs, TDbObj* user, const std::string& name) const {
        if (name.empty()) return;
        auto [b, e] = m_byName.equal_range(name);
        for (auto it = b; it != e; ++it)
            objs.LinkDepend(user, it->second, {}, 0, 0);
    }
    bool empty() const { return m_byName.empty(); }

private:
    std::unordered_multimap<std::string, TDbObj*> m_byName;
};

} // namespace

void TPGSQLParser::Link_Depend() {
    if (!fObjs) return;
    ParsedObj = nullptr;
    // Grants are neither read nor sorted on this path, and there are no users to tie to logins.
    linkIndexes();
    linkConstraints();
    linkForeignKeysToKeys();
    linkTypesAndOperators();
    linkColumnSequences();
}

void TPGSQLParser::linkIndexes() {
    // Identifiers of an expression key or a partial-index predicate that name a column of the
    // table link the index to that column too (a type after "::" and a called function do not).
    const auto linkNamedColumns = [this](TDbObj* user, structure::TTblData* tbl, const std::string& text) {
        ++fQuiet;
        SetText(text);
        NextSymbol();
        int prev = syEOF;
        while (Sy != syEOF) {
            if (Sy == syIdent && prev != syCast && prev != syDot) {
                const std::string name = Ident;
                NextSymbol();
                if (Sy != syLParen && tbl->Flds.IndexOf(name) >= 0) fObjs->LinkDepend(user, tbl, name, 0, 0);
                prev = syIdent;
                continue;
            }
            prev = Sy;
            NextSymbol();
        }
        --fQuiet;
    };

    for (const auto& e : fObjs->Idx) {
        auto* idx = dynamic_cast<structure::TIdxData*>(e.Obj.get());
        if (!idx) continue;
        auto* tbl = dynamic_cast<structure::TTblData*>(fObjs->Tbl.Find(dotted(idx->Schema(), idx->TblName)));
        if (!tbl) {
            // An index of a materialized view goes and comes with the view.
            if (TDbObj* viw = fObjs->Viw.Find(dotted(idx->Schema(), idx->TblName)))
                fObjs->LinkDepend(idx, viw, {}, 0, 0);
            continue;
        }
        fObjs->LinkDepend(idx, tbl, {}, 0, 0);
        for (const auto& f : idx->Flds)
            fObjs->LinkDepend(idx, tbl, f.Name, 0, 0);
        for (const auto& key : idx->Keys) {
            if (!key.Column.empty()) fObjs->LinkDepend(idx, tbl, key.Column, 0, 0);
            if (!key.Expression.empty()) linkNamedColumns(idx, tbl, key.Expression);
        }
        if (!idx->Predicate.empty()) linkNamedColumns(idx, tbl, idx->Predicate);
    }
}

void TPGSQLParser::linkConstraints() {
    for (const auto& e : fObjs->Ctr) {
        auto* ctr = dynamic_cast<structure::TCtrData*>(e.Obj.get());
        if (!ctr) continue;
        if (TDbObj* tbl = fObjs->Tbl.Find(dotted(ctr->Schema(), ctr->TblName()))) {
            fObjs->LinkDepend(ctr, tbl, {}, 0, 0);
            for (const auto& f : ctr->Flds)
                fObjs->LinkDepend(ctr, tbl, f.Name, 0, 0);
        }
        if (ctr->ctType() != structure::TConstraintType::ctFKey &&
            ctr->ctType() != structure::TConstraintType::ctReferences)
            continue;
        const std::string& refSchema = ctr->RefSchema().empty() ? ctr->Schema() : ctr->RefSchema();
        if (TDbObj* refTbl = fObjs->Tbl.Find(dotted(refSchema, ctr->RefTblName()))) {
            fObjs->LinkDepend(ctr, refTbl, {}, 0, 0);
            for (const auto& f : ctr->RefFlds)
                fObjs->LinkDepend(ctr, refTbl, f.Name, 0, 0);
        }
    }
}

void TPGSQLParser::linkForeignKeysToKeys() {
    // A foreign key depends on the primary key or unique constraint it references: the one on
    // the referenced table (schema and name) over the same column sequence.
    std::map<std::pair<std::string, std::string>, std::vector<std::pair<structure::TCtrData*, std::string>>>
        keys;
    for (const auto& e : fObjs->Ctr) {
        auto* ctr = dynamic_cast<structure::TCtrData*>(e.Obj.get());
        if (!ctr || (ctr->ctType() != structure::TConstraintType::ctPKey &&
                     ctr->ctType() != structure::TConstraintType::ctUnique))
            continue;
        keys[{ctr->Schema(), ctr->TblName()}].emplace_back(ctr, ctr->GetFieldsSeq());
    }
    if (keys.empty()) return;
    for (const auto& e : fObjs->Ctr) {
        auto* fk = dynamic_cast<structure::TCtrData*>(e.Obj.get());
        if (!fk || fk->ctType() != structure::TConstraintType::ctFKey) continue;
        const std::string& refSchema = fk->RefSchema().empty() ? fk->Schema() : fk->RefSchema();
        auto it = keys.find({refSchema, fk->RefTblName()});
        if (it == keys.end()) continue;
        const std::string refSeq = fk->GetRefFldsSeq();
        for (const auto& [key, seq] : it->second)
            if (seq == refSeq) fObjs->LinkDepend(fk, key, {}, 0, 0);
    }
}

void TPGSQLParser::linkTypesAndOperators() {
    const FunctionIndex functions(*fObjs);
    if (!functions.empty()) {
        for (const auto& e : fObjs->Dmn) {
            auto* dmn = dynamic_cast<structure::TDmnData*>(e.Obj.get());
            if (!dmn || !dmn->PGOptions || !dmn->PGOptions->PGType) continue;
            const auto& o = *dmn->PGOptions;
            for (const std::string* name : {&o.Input, &o.Output, &o.Receive, &o.Send, &o.Analyze})
                functions.link(*fObjs, dmn, *name);
        }
        for (const auto& e : fObjs->Cnv)
            if (auto* cnv = dynamic_cast<structure::TCnvData*>(e.Obj.get()))
                functions.link(*fObjs, cnv, cnv->ConvFunc);
        for (const auto& e : fObjs->Opr) {
            auto* opr = dynamic_cast<structure::TOprData*>(e.Obj.get());
            if (!opr) continue;
            for (const std::string* name : {&opr->Proc, &opr->Restrict, &opr->Join})
                functions.link(*fObjs, opr, *name);
        }
    }
    for (const auto& e : fObjs->Opc) {
        auto* opc = dynamic_cast<structure::TOpcData*>(e.Obj.get());
        if (!opc) continue;
        for (const auto& fnc : opc->Fnc)
            functions.link(*fObjs, opc, fnc->ObjName);
        for (const auto& member : opc->Opr) {
            const std::string operands = "(" + (member->lArg.empty() ? std::string("NONE") : member->lArg) +
                                         ", " + (member->rArg.empty() ? std::string("NONE") : member->rArg) +
                                         ")";
            TDbObj* opr = fObjs->Opr.Find(opc->Schema() + "." + member->ObjName + " " + operands);
            if (!opr) {
                // The member's schema is not recorded: an operator of another schema with the
                // same symbol and operands is the one.
                for (const auto& o : fObjs->Opr) {
                    auto* cand = dynamic_cast<structure::TOprData*>(o.Obj.get());
                    if (cand && cand->ObjName() == member->ObjName && cand->OperandList() == operands) {
                        opr = cand;
                        break;
                    }
                }
            }
            fObjs->LinkDepend(opc, opr, {}, 0, 0);
        }
    }
}

void TPGSQLParser::linkColumnSequences() {
    // A column whose default draws from a sequence it does not own (serial columns have no
    // default left) uses that sequence: nextval('schema.name'::regclass).
    ++fQuiet;
    for (const auto& e : fObjs->Tbl) {
        auto* tbl = dynamic_cast<structure::TTblData*>(e.Obj.get());
        if (!tbl) continue;
        for (const auto& f : tbl->Flds) {
            structure::TFldData* fld = f.Obj.get();
            if (!fld) continue;
            const std::string& def = fld->DefValue();
            if (def.find("nextval") == std::string::npos && def.find("NEXTVAL") == std::string::npos)
                continue;
            SetText(def);
            NextSymbol();
            while (Sy != syEOF) {
                if (!IsWord("nextval")) {
                    NextSymbol();
                    continue;
                }
                NextSymbol();
                if (Sy != syLParen) continue;
                NextSymbol();
                if (Sy != syString) continue;
                const std::string seqText = StrVal;
                const std::string rest = Text().substr(SyBegPos);
                // The literal holds the sequence name as SQL text (quoted parts keep their case).
                SetText(seqText);
                NextSymbol();
                parseQualifiedName();
                std::string schema = IdentSchName;
                if (schema.empty() && !SearchPath.empty()) schema = SearchPath.front();
                if (TDbObj* seq = fObjs->Gnr.Find(dotted(schema, IdentObjName)))
                    fObjs->LinkDepend(fld, seq, {}, 0, 0);
                SetText(rest);
                NextSymbol();
            }
        }
    }
    --fQuiet;
}

} // namespace qav::script
