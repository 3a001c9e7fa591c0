#pragma once
// TViwData: a view with its columns (owned, in column order); its query is the Body.

#include <cstdint>
#include <string>
#include <vector>

#include "structure/db_obj.h"
#include "structure/kinds/fld_data.h"

namespace qav::structure {

class TViwData : public TDbObj {
public:
    explicit TViwData(TCustomObjs* aObjs);
    ~TViwData() override;

    const char* ClassName() const override { return "TViwData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Viw; }

    /// "CREATE VIEW " (or "CREATE MATERIALIZED VIEW ") + full name, the quoted column list (one
    /// name a line), the options, then " AS " on a line of its own, the query, and the check
    /// option when there is one.
    std::string Def() override;
    /// Def of a plain view as "CREATE OR REPLACE VIEW ...": the view takes the new query in
    /// place, keeping what depends on it, its comment and its privileges.
    std::string ReplaceDef();
    /// Def; a materialized view's ends in WITH DATA or WITH NO DATA (whether it holds rows is
    /// no difference of definition).
    std::string CreateDef() override;
    /// "DROP VIEW " (or "DROP MATERIALIZED VIEW ") + full name; empty for an excluded view.
    std::string DropDef() override;
    /// Creates what the view uses first, then the view, with a comment before each.
    void CreateDependDef() override;
    /// Constraints that use the view go first, then the base step; the indexes of a
    /// materialized view go with it (the server drops them).
    void DoBeforeDrop() override;
    /// Not created; master grants on the view are to be issued again.
    void DoAfterDrop() override;
    /// Missing views the view reads, the columns and the sequences it uses, then the base step.
    void DoBeforeCreate() override;
    /// Created; the views and domains that use this view are considered again by later passes.
    void DoAfterCreate() override;

    /// Appends a column (keyed by its ObjName); returns it.
    TFldData* AddFld(std::unique_ptr<TFldData> fld);

    bool ReCreate() const { return fReCreate; }
    /// Sets the flag; a twin whose flag differs follows.
    void SetReCreate(bool value);

    TNamedList<TFldData> Flds; ///< the columns in column order (owned)
    std::uint32_t Grant = 0;   ///< privilege bits of script readers
    bool Force = false;
    std::string OfType;
    std::string ObjIdent;
    std::vector<std::string> ObjIdentFlds;
    std::string Algorithm;
    std::string Definer;
    std::string SqlSecurity;
    bool WithEncryption = false;
    bool WithSchemaBinding = false;
    bool WithViewMetadata = false;

    // Additions for the PostgreSQL reader and comparer.
    std::string CheckOption; ///< "local", "cascaded" or empty; written as WITH ... CHECK OPTION
    std::string RelOptions;  ///< view options (reloptions), comma separated; written as WITH (...)
    /// A materialized view: its rows are stored, it may have indexes, it has no check option.
    bool Materialized = false;
    /// Created with its rows (WITH DATA) when the master's is populated. An upgrade waits for
    /// the query then, as it would for a REFRESH; a view created WITH NO DATA would fail every
    /// read of the application until someone refreshed it.
    bool WithData = true;

protected:
    bool fReCreate = false;

private:
    /// Def after @p head ("CREATE VIEW ", ...).
    std::string defWith(const std::string& head);
};

} // namespace qav::structure
