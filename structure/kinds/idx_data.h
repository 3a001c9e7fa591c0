#pragma once
// TIdxData: an index on a table.

#include <memory>
#include <string>
#include <vector>

#include "structure/db_obj.h"
#include "structure/rarely_set.h"
#include "structure/kinds/fld_data.h"
#include "structure/options.h"

namespace qav::structure {

/// Addition: one key of a PostgreSQL index as the catalog describes it. OpClass and Collation
/// are either a bare name as the catalog spells it (quoted when written) or a reference as the
/// server prints it, holding a full stop or a double quote (written unchanged).
struct TIdxKey {
    std::string Column;      ///< column name; empty for an expression key
    std::string Expression;  ///< expression text of an expression key, as the server prints it
    bool Desc = false;       ///< DESC
    bool NullsFirst = false; ///< NULLS FIRST (the default for DESC keys)
    std::string OpClass;     ///< operator class when it is not the type's default
    std::string Collation;   ///< collation when it is not the column's
    bool operator==(const TIdxKey&) const = default;
};

/// Index clauses of the other server families. A PostgreSQL index never sets them, so they live
/// in a block of their own that an index allocates only when one of them is written.
struct TIdxOtherFamilies {
    std::string FileGroup;
    std::string UsingIndex;
    TIndexOptions XmlIndexOptions;
    std::string ClusterName;
    std::string TableSpace;
    TIndexOptions IndexOptions;
    std::string KeyIndex;
    std::string CatalogName;
    std::string CatalogFileGroup;
    TFullTextIndexOptions FullTextIndexOptions;
    TTableSpace TblSpace;
};

class TIdxData : public TDbObj {
public:
    explicit TIdxData(TCustomObjs* aObjs);
    ~TIdxData() override;

    const char* ClassName() const override { return "TIdxData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Idx; }
    /// schema "." table "." name (the table part only when TblName is set).
    std::string ObjKeyDef() override;
    /// The create statement. A plain btree index on columns reads
    /// "CREATE [UNIQUE ]INDEX name ON schema.table(col, ...)"; an index with another access
    /// method, expression keys, per-key options, included columns or a predicate carries them,
    /// so that it is created again as it was defined.
    std::string Def() override;
    /// "DROP INDEX " + schema "." name.
    std::string DropDef() override;

    /// Each column through QuoteIdent, with " DESC" when its column object has IndexSortType 2,
    /// joined by ", ".
    std::string GetFieldsSeq() const;
    /// The keys of Keys (column or expression, collation, operator class, sort order), joined by
    /// ", "; defaults (ASC, NULLS LAST after ASC, NULLS FIRST after DESC) are not written.
    std::string GetKeysSeq() const;
    /// The access method when it is not the default btree, else empty.
    std::string NonDefaultMethod() const;
    /// Frees the column objects of Flds and empties both column lists.
    void ClearFlds();
    /// The clauses of the other server families; allocated on first use.
    TIdxOtherFamilies& Other() { return m_other.Write(); }
    /// As above, read only: defaults when none was ever written.
    const TIdxOtherFamilies& Other() const { return m_other.Read(); }
    TTableSpace& TblSpace() { return Other().TblSpace; }

    bool Unique = false;
    bool Bitmap = false;
    bool Desc = false;
    std::string TblName;
    TNamedList<TFldData> Flds; ///< indexed columns in order
    bool Active = true;
    int SegmentCount = 0;
    bool Clustered = false;
    bool Primary = false;
    bool Xml = false;
    std::vector<std::string> IncludeCols; ///< included (non-key) columns
    std::string WhereCond;
    std::string IndexType;  ///< access method, kept when it is not "btree"
    std::string Parameters; ///< storage parameters "name=value, ..." (PostgreSQL's WITH list)
    bool NoLogging = false;
    bool Compress = false;
    bool NoCompress = false;
    int FillFactor = 0;
    bool FullText = false;
    bool Spatial = false;
    bool AllowReverseScans = false;

    // Additions for the PostgreSQL reader and comparer.
    std::string AccessMethod;  ///< access method always (btree included)
    std::vector<TIdxKey> Keys; ///< every key in order, with expressions and per-key options
    std::string Predicate;     ///< WHERE clause of a partial index, as the server prints it
    bool NullsNotDistinct = false;
    std::string ServerDef;        ///< pg_get_indexdef text
    bool ConstraintIndex = false; ///< the index backs a primary key, unique or exclusion constraint
    /// Comparison scratch: set by the index create step on a master index whose twin had been
    /// dropped as a dependent; the alter step then leaves that pair alone and clears the mark.
    bool RecreatedFromMaster = false;

private:
    TRarelySet<TIdxOtherFamilies> m_other;
};

} // namespace qav::structure
