#pragma once
// TCtrData: a table constraint (primary key, unique key, foreign key, check).

#include <cstdint>
#include <memory>
#include <string>

#include "structure/db_obj.h"
#include "structure/rarely_set.h"
#include "structure/kinds/fld_data.h"
#include "structure/options.h"

namespace qav::structure {

/// Constraint kinds; as a set, bit 0 (ctPKey) to bit 7 (ctReferences).
enum class TConstraintType : std::uint8_t {
    ctPKey,
    ctUnique,
    ctFKey,
    ctCheck,
    ctKey,
    ctDefault,
    ctNotNull,
    ctReferences,
};
enum class TMatchAction : std::uint8_t { maSimple, maFull, maPartial };
enum class TUDAction : std::uint8_t { udaNoAction, udaRestrict, udaCascade, udaDefault, udaNull };

/// Constraint clauses of the other server families. A PostgreSQL constraint never sets them, so
/// they live in a block of their own that a constraint allocates only when one is written.
struct TCtrOtherFamilies {
    std::string RefUser;
    std::string FkRoleName; ///< role name of a foreign key
    std::string UsingIndex;
    std::string FileGroup;
    TIndexOptions IndexOptions;
    TTableSpace TblSpace;
};

class TCtrData : public TDbObj {
public:
    explicit TCtrData(TCustomObjs* aObjs);
    ~TCtrData() override;

    const char* ClassName() const override { return "TCtrData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Ctr; }
    /// The name, else SysName, else Def.
    std::string Caption() override;
    /// Named: schema "." table "." name (constraint names are unique per table only);
    /// unnamed: the whole Def text without NOT VALID.
    std::string ObjKeyDef() override;
    /// A name equal to the one the server generates moves to SysName and ObjName is emptied.
    bool PgCheckSysName() override;
    /// "ALTER TABLE " + table + " ADD " + ConstraintDef(false). Also the key of a constraint whose
    /// generated name was cleared, so it depends only on what the reader sets before filing.
    std::string Def() override;
    /// "ALTER TABLE " + table + " DROP CONSTRAINT " + name (or SysName); without either, only a
    /// comment holding Def.
    std::string DropDef() override;
    /// Creates the table and the key columns the constraint sits on, when they are missing.
    void DoBeforeCreate() override;
    /// A primary or unique key first drops the foreign keys that reference it.
    void DoBeforeDrop() override;

    /// The constraint clause: optional "CONSTRAINT name ", then the kind's own text, the
    /// deferral clauses and NOT VALID. @p ForField matters only for other families.
    std::string ConstraintDef(bool ForField);

    TConstraintType ctType() const { return fCtType; }
    /// Sets the kind as well (ctKey and ctNotNull leave it).
    void SetctType(TConstraintType value);
    const std::string& TblName() const { return fTblName; }
    void SetTblName(const std::string& value) { fTblName = value; }
    const std::string& RefTblName() const { return fRefTblName; }
    void SetRefTblName(const std::string& value) { fRefTblName = value; }
    const std::string& RefSchema() const { return fRefSchema; }
    void SetRefSchema(const std::string& value) { fRefSchema = value; }
    /// The clauses of the other server families; allocated on first use.
    TCtrOtherFamilies& Other() { return m_other.Write(); }
    /// As above, read only: defaults when none was ever written.
    const TCtrOtherFamilies& Other() const { return m_other.Read(); }
    TTableSpace& TblSpace() { return Other().TblSpace; }

    /// The constrained columns through QuoteIdent, joined by ", ".
    std::string GetFieldsSeq() const;
    /// The referenced columns through QuoteIdent, joined by ", ".
    std::string GetRefFldsSeq() const;

    TNamedList<TFldData> Flds;    ///< constrained columns in key order
    TNamedList<TFldData> RefFlds; ///< referenced columns of a foreign key, in order
    TMatchAction Match = TMatchAction::maSimple;
    TUDAction OnUpdate = TUDAction::udaNoAction;
    TUDAction OnDelete = TUDAction::udaNoAction;
    bool UsingDescIndex = false;
    bool CheckOnCommit = false;
    bool Clustered = false;
    bool WithCheck = false;
    bool WithNoCheck = false;
    int FillFactor = 0;
    bool NotForReplication = false;
    bool Deferrable = false;
    bool InitiallyDeferred = false;
    bool DeferrableInitiallyDeferred = false;

    // Additions for the PostgreSQL reader and comparer.
    std::string ServerDef;  ///< pg_get_constraintdef text
    bool NoInherit = false; ///< connoinherit
    bool NotValid = false;  ///< not convalidated

protected:
    TConstraintType fCtType = TConstraintType::ctFKey;
    std::string fTblName;
    std::string fRefTblName;
    std::string fRefSchema;

private:
    TRarelySet<TCtrOtherFamilies> m_other;
};

/// @p text as one balanced parenthesised expression, as a CHECK condition or an index key
/// expression must be written: a text that is not wholly enclosed by one pair of parentheses
/// gets an outer pair. Quoted strings and quoted identifiers are skipped while matching.
std::string pgParenthesised(const std::string& text);

} // namespace qav::structure
