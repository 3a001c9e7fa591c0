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
    std::vector<TDmnCheck> Checks; ///< every check constraint of a domain, in catalog order
};

} // namespace qav::structure
