// Catalog step: rewrite rules of tables (a view's own select rule is the view).

#include <memory>
#include <string>

#include "extract/pg_extract.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"
#include "structure/kinds/rul_data.h"
#include "structure/text_trim.h"

namespace qav::extract {

namespace {

// Maps the text of pg_rewrite.ev_type ("1" to "4") to an event kind; any other value gives
// iudUnknown.
structure::TInsUpdDelType ruleEvent(const std::string& evType) {
    if (evType == "1") return structure::TInsUpdDelType::iudSelect;
    if (evType == "2") return structure::TInsUpdDelType::iudUpdate;
    if (evType == "3") return structure::TInsUpdDelType::iudInsert;
    if (evType == "4") return structure::TInsUpdDelType::iudDelete;
    return structure::TInsUpdDelType::iudUnknown;
}

} // namespace

// Reads one row per rule with one query and files each as a rule object. The condition and
// commands are cut out of the printed rule definition, while the event, INSTEAD flag and comment
// come from catalog columns.
void TPGDBExtract::ExtractRules() {
    auto& sql = fQ->SQL();
    // The server prints the condition and the commands: "... TO t WHERE cond DO [INSTEAD] cmds";
    // the rest comes from the catalog row.
    AddLines(sql, R"sql(select r.rulename, n.nspname, c.relname, r.ev_type::text as evtype, r.is_instead,
       pg_catalog.pg_get_ruledef(r.oid, true) as ruledef, d.description
from pg_catalog.pg_rewrite r
join pg_catalog.pg_class c on c.oid = r.ev_class
join pg_catalog.pg_namespace n on n.oid = c.relnamespace
left join pg_catalog.pg_description d on d.objoid = r.oid and d.classoid = 'pg_catalog.pg_rewrite'::regclass
where r.rulename <> '_RETURN'
  and not exists (select from pg_catalog.pg_depend e where e.classid = 'pg_catalog.pg_class'::regclass
                  and e.objid = c.oid and e.deptype = 'e'))sql");
    // Schema filter on the rule's table namespace, appended after the fixed conditions.
    AddLines(sql, SchemaFilter("n.nspname"));

    fQ->Open();
    structure::TCustomObjs* objs = fStructure->Objs();
    while (!fQ->Eof()) {
        auto rul = std::make_unique<structure::TRulData>(objs);
        rul->SetObjName(fQ->FieldByName("RULENAME").AsString());
        rul->SetSchema(fQ->FieldByName("NSPNAME").AsString());
        rul->SchName = rul->Schema();
        rul->TblName = fQ->FieldByName("RELNAME").AsString();
        rul->SetDescription(fQ->FieldByName("DESCRIPTION").AsString());
        rul->Event = ruleEvent(fQ->FieldByName("EVTYPE").AsString());
        rul->Action = fQ->FieldByName("IS_INSTEAD").AsBoolean() ? "INSTEAD" : "ALSO";
        const std::string def = fQ->FieldByName("RULEDEF").AsString();
        // Each search starts where the previous one matched, so a " WHERE " or " DO " earlier in
        // the text is skipped. For example, in "... ON INSERT TO t WHERE (new.a > 0) DO INSTEAD
        // NOTHING;" this gives Cond "(new.a > 0)".
        const auto to = def.find(" TO ");
        const auto where = def.find(" WHERE ", to == std::string::npos ? 0 : to);
        const auto at =
            def.find(" DO ", where == std::string::npos ? (to == std::string::npos ? 0 : to) : where);
        // The 7 is the length of " WHERE ". Without a WHERE before DO, Cond stays as constructed.
        if (where != std::string::npos && at != std::string::npos && where < at)
            rul->Cond = structure::trimmedText(def.substr(where + 7, at - where - 7));
        std::string commands;
        if (at != std::string::npos) {
            commands = structure::trimmedText(def.substr(at + 4));
            // In the example, the commands become "INSTEAD NOTHING" here, then "NOTHING" after the
            // prefix strip below.
            if (!commands.empty() && commands.back() == ';') commands.pop_back();
            // rfind at position 0 is a prefix test, and only one of the two words can match.
            for (const char* word : {"INSTEAD", "ALSO"})
                if (commands.rfind(word, 0) == 0)
                    commands = structure::trimmedText(commands.substr(std::string(word).size()));
        }
        // A definition without " DO " leaves commands empty, so RuleExpr is set to an empty
        // string.
        if (commands == "NOTHING") {
            rul->Nothing = true;
        } else {
            rul->RuleExpr = commands;
        }
        objs->AddObj(std::move(rul));
        PumpMessages();
        fQ->Next();
    }
    fQ->Close();
    // Clears the statement text so the next catalog step starts from empty SQL.
    fQ->SQL().Clear();
}

} // namespace qav::extract
