#pragma once
// TTblData: a table with its columns (owned, in column order).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "structure/db_obj.h"
#include "structure/rarely_set.h"
#include "structure/kinds/fld_data.h"
#include "structure/options.h"

namespace qav::structure {

enum class TTblOnCommit : std::uint8_t { tocUnknown, tocDelete, tocPreserve };

/// A parent of a table (schema and name, unquoted).
struct TTblParent {
    std::string Schema;
    std::string Name;
    std::string Key() const { return Schema + "." + Name; }
    bool operator==(const TTblParent&) const = default;
};

/// Table clauses of the other server families. A PostgreSQL table never sets them, so they live
/// in a block of their own that a table allocates only when one of them is written.
struct TTblOtherFamilies {
    std::string ExternalFile;
    std::string FileGroup;
    std::string OfType;
    std::string AsSelect; ///< a query the table is created from
    std::string NestedTable;
    std::string NestedTableExpr;
    std::string StoreAs;
    std::string Storage;
    std::string ClusterName;
    std::string ClusterFlds;
    std::string Lob;
    std::string TableSpace;
    std::string Partition1;
    std::string Partition2;
    TTableSpace TblSpace;
    TMySQLTableOptions MySQLOptions;
};

class TTblData : public TDbObj {
public:
    explicit TTblData(TCustomObjs* aObjs);
    ~TTblData() override;

    const char* ClassName() const override { return "TTblData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Tbl; }

    /// Appends a column (keyed by its ObjName); returns it.
    TFldData* AddFld(std::unique_ptr<TFldData> fld);

    // Statement texts and dependency steps (PostgreSQL forms).
    /// "CREATE TABLE " + quoted schema "." quoted name + "(" + one column Def a line + ")";
    /// computed columns are left out while SkipComputedDef is set.
    std::string Def() override;
    /// The create text (Def); unlike the base, no schema switch: the text names the schema.
    std::string CreateDef() override;
    /// "DROP TABLE " + quoted schema "." quoted name.
    std::string DropDef() override;
    /// Creates the table (one statement and an empty line), or, when it exists, adds its
    /// computed columns whose inputs exist.
    void CreateDependDef() override;
    /// Marks the columns of the create text created, prepares computed columns and creates the
    /// sequences the column defaults draw from.
    void DoBeforeCreate() override;
    /// Base step; the sequences of serial and identity columns now exist too.
    void DoAfterCreate() override;
    /// Drops the table's triggers, indexes, dependent constraints and computed columns, then
    /// the base step.
    void DoBeforeDrop() override;
    /// Base step; the server dropped the sequences of serial and identity columns too.
    void DoAfterDrop() override;

    bool SkipComputedDef() const { return fSkipComputedDef; }
    void SetSkipComputedDef(bool value) { fSkipComputedDef = value; }
    bool UpdFldPos() const { return fUpdFldPos; }
    /// Sets the flag; a twin gets its flag set to true.
    void UpdateFieldPosition(bool value);
    /// CreateDependDef of every computed column that is not created.
    void CreateComputedFields();
    /// Marks every view that uses the table for re-creation.
    void SetViewsReCreateFlag();
    bool HasIdentity() const;
    bool HasComputedColumns() const;

    /// The clauses of the other server families; allocated on first use.
    TTblOtherFamilies& Other() { return m_other.Write(); }
    /// As above, read only: defaults when none was ever written.
    const TTblOtherFamilies& Other() const { return m_other.Read(); }
    TTableSpace& TblSpace() { return Other().TblSpace; }
    TMySQLTableOptions& MySQLOptions() { return Other().MySQLOptions; }

    TNamedList<TFldData> Flds; ///< the columns in column order (owned)
    bool Exists = false;
    bool Compare = false;
    // Line: inherited from TDbObj.
    std::uint32_t Grant = 0; ///< privilege bits of script readers
    bool GlobalTemporary = false;
    bool LocalTemporary = false;
    TTblOnCommit TblOnCommit = TTblOnCommit::tocUnknown;
    bool Temporary = false;
    bool NoLogging = false;
    bool Compress = false;
    bool VolatileCardinality = false;
    bool WithOids = false;

    // Additions for the PostgreSQL reader and comparer.
    char RelPersistence = 'p'; ///< pg_class.relpersistence: 'p', 'u' (unlogged), 't'
    char RelKind = 'r';        ///< pg_class.relkind: 'r' or 'p' (partitioned)
    std::string PartitionKey;  ///< pg_get_partkeydef text of a partitioned table
    /// Bound of a partition as the server prints it ("FOR VALUES ..." or "DEFAULT"); empty for
    /// a table that is no partition. The parent is the one entry of Parents.
    std::string PartitionOf;
    std::string RelOptions; ///< storage parameters (reloptions), comma separated
    /// The parents (pg_inherits, in inhseqno order): the partitioned table of a partition, or
    /// the tables an INHERITS child inherits from.
    std::vector<TTblParent> Parents;
    /// Names of the constraints and indexes the table holds only through its parent (cloned to
    /// a partition or inherited); the readers of those kinds leave them out, and a table that
    /// leaves its parent keeps them as its own.
    std::vector<std::string> InheritedConstraints;
    std::vector<std::string> InheritedIndexes;
    /// Set by the comparison when the table is dropped and created again (a changed
    /// partitioning): its columns are not altered one by one.
    bool ReCreated = false;

    bool IsPartition() const { return !PartitionOf.empty(); }
    bool IsPartitioned() const { return RelKind == 'p'; }
    /// The parents as statement text: quoted schema "." quoted name, comma separated.
    std::string ParentsText() const;
    /// The parents as keys (schema "." name), comma separated, to compare two tables' parents.
    std::string ParentsKey() const;

protected:
    bool fSkipComputedDef = false;
    bool fUpdFldPos = false;

private:
    TRarelySet<TTblOtherFamilies> m_other;
};

} // namespace qav::structure
