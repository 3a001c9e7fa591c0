#pragma once
// Small kinds with statement texts and a PostgreSQL container wired to a plain script holder,
// for tests of the structure model.

#include <memory>
#include <string>
#include <vector>

#include "structure/kinds/all_kinds.h"
#include "structure/objs.h"
#include "structure/sql_exec.h"

namespace qav::structure::test {

/// Kinds whose create text names the object, so that every create shows up in the script.
class TestTbl : public TTblData {
public:
    using TTblData::TTblData;
    std::string Def() override {
        seenSkipComputed.push_back(SkipComputedDef());
        return "CREATE TABLE " + ObjFullName();
    }
    std::vector<bool> seenSkipComputed;
};
class TestViw : public TViwData {
public:
    using TViwData::TViwData;
    std::string Def() override { return def.empty() ? "CREATE VIEW " + ObjFullName() : def; }
    std::string def;
};
class TestFld : public TFldData {
public:
    using TFldData::TFldData;
    std::string CreateDef() override { return "ADD COLUMN " + OwnName + "." + ObjName(); }
};
class TestCtr : public TCtrData {
public:
    using TCtrData::TCtrData;
    std::string Def() override { return "ALTER TABLE " + TblName() + " ADD " + ObjName(); }
};

/// A PostgreSQL container whose statements land in `exec`.
struct PgObjs {
    PgObjs() {
        objs.SetDatabaseType(TDatabaseType::dbPostgreSQL);
        objs.SetSQLExec(&exec);
    }
    TestTbl* table(const std::string& schema, const std::string& name, std::vector<std::string> cols = {}) {
        auto t = std::make_unique<TestTbl>(&objs);
        t->SetSchema(schema);
        t->SetObjName(name);
        for (const auto& c : cols)
            addFld(t.get(), c);
        return static_cast<TestTbl*>(objs.AddObj(std::move(t)));
    }
    TestFld* addFld(TTblData* t, const std::string& name) {
        auto f = std::make_unique<TestFld>(&objs, t);
        f->SetObjName(name);
        f->OwnName = t->ObjName();
        return static_cast<TestFld*>(t->AddFld(std::move(f)));
    }
    TestViw* view(const std::string& schema, const std::string& name) {
        auto v = std::make_unique<TestViw>(&objs);
        v->SetSchema(schema);
        v->SetObjName(name);
        return static_cast<TestViw*>(objs.AddObj(std::move(v)));
    }
    /// Statement texts in script order, each line joined by "\n".
    std::vector<std::string> texts() const {
        std::vector<std::string> r;
        for (int i = 0; i < exec.StatementsCount(); ++i) {
            std::string s;
            for (const auto& line : exec.Statements(i)->Text)
                s += (s.empty() ? "" : "\n") + line;
            r.push_back(s);
        }
        return r;
    }

    TCustomSQLExec exec;
    TObjs objs;
};

/// Pairs two objects as twins.
inline void pair(TDbObj* a, TDbObj* b) {
    a->SetRefObj(b);
    b->SetRefObj(a);
}

} // namespace qav::structure::test
