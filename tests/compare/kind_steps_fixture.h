#pragma once
// Two in-memory PostgreSQL structures, a PostgreSQL script holder and a comparer, with helpers
// that file objects and read back the generated script.

#include <memory>
#include <string>
#include <vector>

#include "compare/comparer.h"
#include "script/sql_exec.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/kinds/all_kinds.h"

namespace qav::compare::test {

struct KindStepsFixture {
    structure::TDBStructure master;
    structure::TDBStructure target;
    script::TPGSQLExec exec;
    TDBComparer comparer;
    std::vector<std::string> errors;

    KindStepsFixture() {
        master.SetDatabaseType(structure::TDatabaseType::dbPostgreSQL);
        target.SetDatabaseType(structure::TDatabaseType::dbPostgreSQL);
        comparer.SetSQLExec(&exec);
        comparer.SetCompareObjects(InstallerCompareObjects());
        comparer.SetDBStructureMaster(&master);
        comparer.SetDBStructureTarget(&target);
        comparer.OnErrorMessage = [this](const void*, const std::string& text) { errors.push_back(text); };
    }

    /// Creates an object of kind @p T named @p schema.@p name in @p s (not filed yet).
    template <class T>
    std::unique_ptr<T> make(structure::TDBStructure& s, const std::string& schema, const std::string& name) {
        auto obj = std::make_unique<T>(s.Objs());
        obj->SetSchema(schema);
        obj->SetObjName(name);
        return obj;
    }

    /// Files @p obj in its structure's container; returns it.
    template <class T> T* file(std::unique_ptr<T> obj) {
        structure::TCustomObjs* objs = obj->Objs();
        std::unique_ptr<structure::TDbObj> base(obj.release());
        return static_cast<T*>(objs->AddObj(std::move(base)));
    }

    /// The rendered script lines.
    std::vector<std::string> script() {
        std::vector<std::string> lines;
        exec.GetScript(lines, false);
        return lines;
    }

    /// The texts of the statements (comments and schema switches left out), lines joined by
    /// CR LF.
    std::vector<std::string> statements() const {
        std::vector<std::string> r;
        for (int i = 0; i < exec.StatementsCount(); ++i) {
            const structure::TStatement* st = exec.Statements(i);
            if (st->Typ != structure::TStatType::stStatement ||
                st->Operation == structure::TDbOperation::odbUnknown ||
                (st->ObjType == structure::TDbObject::dboSchema &&
                 st->Operation == structure::TDbOperation::odbSet))
                continue;
            std::string text;
            for (std::size_t l = 0; l < st->Text.size(); ++l)
                text += (l > 0 ? "\r\n" : "") + st->Text[l];
            r.push_back(text);
        }
        return r;
    }
};

/// A column for a composite type or a view.
inline std::unique_ptr<structure::TFldData> column(structure::TDbObj* owner, const std::string& name,
                                                   structure::TDBFieldType type) {
    auto f = std::make_unique<structure::TFldData>(owner->Objs(), owner);
    f->SetObjName(name);
    f->OwnName = owner->ObjName();
    f->FieldType = type;
    return f;
}

} // namespace qav::compare::test
