#pragma once
// TDmnData: a domain or a user-defined type (base or composite), with its PostgreSQL type
// options TPGTypeOptions.

#include <memory>
#include <string>
#include <vector>

#include "structure/db_obj.h"
#include "structure/kinds/fld_data.h"
#include "structure/options.h"

namespace qav::structure {

class TDmnData;

/// Options of a PostgreSQL type (one per domain object).
class TPGTypeOptions {
public:
    TDmnData* dmnData = nullptr; ///< the owning domain (not owned)
    bool PGType = false;         ///< true for a type, false for a domain
    std::string Input;
    std::string Output;
    std::string Receive;
    std::string Send;
    std::string Analyze;
    int InternalLength = -1;
    int ExternalLength = -1;
    bool PassedByValue = false;
    TDBFieldType Alignment = TDBFieldType::iftInt4;
    std::string Storage = "plain";
    std::string Default;
    std::unique_ptr<TFldData> Element; ///< element type, when given
    std::string Delimiter;
    TNamedList<TFldData> Flds; ///< columns of a composite type, in order
};

/// Addition: one check constraint of a domain.
struct TDmnCheck {
    std::string Name;
    std::string Expr;
};

class TDmnData : public TDbObj {
public:
    explicit TDmnData(TCustomObjs* aObjs);
    ~TDmnData() override;

    const char* ClassName() const override { return "TDmnData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Dmn; }
    /// The plain name.
    std::string Caption() override { return ObjName(); }
    /// A check name equal to domain name + "_check" is cleared from fData (kept in SysName).
    bool PgCheckSysName() override;

    /// "CREATE DOMAIN " + full name + the base column's text, or "CREATE TYPE " + full name and
    /// the type's composite columns, enumeration labels or base-type options.
    std::string Def() override;
    /// "DROP TYPE " or "DROP DOMAIN " + full name.
    std::string DropDef() override;
    /// Base step; then the domains and types this one is built on, created first when missing.
    void DoBeforeCreate() override;
    /// Base step; then domains and views that use this one are dropped, and the columns that
    /// use it drop what depends on them.
    void DoBeforeDrop() override;

    /// True for a type (base, composite, enumeration), false for a domain.
    bool IsType() const { return PGOptions && PGOptions->PGType; }
    /// The check constraints: Checks when the reader kept them, else the one of fData.
    std::vector<TDmnCheck> CheckList() const;
    /// The name @p check has on the server: its own, else the generated domain name + "_check".
    std::string CheckName(const TDmnCheck& check) const;
    /// The statements that give @p twin this domain's checks: first the twin's checks whose
    /// condition this domain lacks are dropped by their real names, then this domain's checks
    /// that the twin lacks are added. Conditions compare exactly; names do not count.
    std::vector<std::string> AlterCheckDefs(const TDmnData& twin) const;

    std::unique_ptr<TFldData> fData; ///< underlying column: type, nullability, default, check
    std::string SysDataType;
    std::string OracleType;
    std::string OracleVArray;
    TNamedList<TDbObj> OracleObjFlds;
    TNamedList<TDbObj> MemberPrcs;
    TNamedList<TDbObj> Attribute;
    bool AttrCascade = false;
    std::string TimeStamp;
    std::string OID;
    std::string UnderType;
    TTypeDirective TypeDirective;
    std::unique_ptr<TPGTypeOptions> PGOptions;
    std::string MSSQLType;

    // Additions for the PostgreSQL reader and comparer.
    char TypType = 'd'; ///< pg_type.typtype: 'd' domain, 'b' base, 'c' composite, 'e' enum, 'r' range
    /// Every check constraint of a domain, in catalog order, each with its name as the server
    /// has it (generated names included). The labels of an enumeration type are fData's
    /// EnumValues.
    std::vector<TDmnCheck> Checks;
};

} // namespace qav::structure
