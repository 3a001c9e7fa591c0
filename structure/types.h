#pragma once
// Enumerations and event types shared by the structure library.

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

namespace qav::structure {

/// Server family of a structure. Ordinals are fixed (dbPostgreSQL is 6).
enum class TDatabaseType : std::uint8_t {
    dbAbstract,
    dbInterBase,
    dbSybaseASA,
    dbMySQL,
    dbOracle,
    dbMSSQL,
    dbPostgreSQL,
    dbDB2,
    dbSybaseASE,
    dbPervasiveSQL,
    dbMSAccess,
    dbParadox,
    dbDBASE,
    dbCustomOLEDB,
};

/// Kinds that can be extracted and compared; the value is the bit position in TCmpObjSetType.
enum class TCmpObjType : std::uint8_t {
    coDomain,
    coFunction,
    coGenerator,
    coException,
    coTable,
    coView,
    coProcedure,
    coTrigger,
    coIndex,
    coRole,
    coGrant,
    coRoleGrant,
    coUserGrant,
    coObjGrant,
    coPrimaryKey,
    coForeignKey,
    coUnique,
    coCheck,
    coRule,
    coDefault,
    coCtrDefault,
    coPackage,
    coDescription,
};
inline constexpr std::size_t kCmpObjTypeCount = 23;

/// A set of TCmpObjType values.
class TCmpObjSetType {
public:
    TCmpObjSetType() = default;
    TCmpObjSetType(std::initializer_list<TCmpObjType> kinds) {
        for (auto k : kinds)
            include(k);
    }
    /// Every kind (the default wherever a set is created).
    static TCmpObjSetType all() {
        TCmpObjSetType s;
        s.m_bits.set();
        return s;
    }
    bool contains(TCmpObjType k) const { return m_bits.test(static_cast<std::size_t>(k)); }
    void include(TCmpObjType k) { m_bits.set(static_cast<std::size_t>(k)); }
    void exclude(TCmpObjType k) { m_bits.reset(static_cast<std::size_t>(k)); }
    bool empty() const { return m_bits.none(); }
    std::uint32_t bits() const { return static_cast<std::uint32_t>(m_bits.to_ulong()); }
    bool operator==(const TCmpObjSetType&) const = default;

private:
    std::bitset<kCmpObjTypeCount> m_bits;
};

/// Kind of one object instance (71 values; the ...List values only name display groups).
enum class TDbObject : std::uint8_t {
    dboUnknown,
    dboTable,
    dboProcedure,
    dboTrigger,
    dboFunction,
    dboException,
    dboIndex,
    dboDomain,
    dboView,
    dboGenerator,
    dboEvent,
    dboField,
    dboParam,
    dboDatabase,
    dboBlobFilter,
    dboCollation,
    dboConstraint,
    dboPKey,
    dboFKey,
    dboUnique,
    dboCheck,
    dboReferences,
    dboCtrDefault,
    dboRole,
    dboGrant,
    dboRule,
    dboDefault,
    dboPackage,
    dboPackageBody,
    dboPublication,
    dboSchema,
    dboOperator,
    dboOperatorClass,
    dboExtension,
    dboConversion,
    dboUser,
    dboUserGroup,
    dboValidation,
    dboExprIndex,
    dboCount,
    dboComputed,
    dboDepend,
    dboPrkList,
    dboFrkList,
    dboUnqList,
    dboChkList,
    dboDefList,
    dboRefList,
    dboIdxList,
    dboExcList,
    dboRolList,
    dboGntList,
    dboCdfList,
    dboPrcList,
    dboTrgList,
    dboFncList,
    dboRulList,
    dboGnrList,
    dboPkgList,
    dboDmnList,
    dboViwList,
    dboFldList,
    dboTblLIst,
    dboPblList,
    dboOprList,
    dboOpcList,
    dboCnvList,
    dboEvtList,
    dboCltList,
    dboUseInList,
    dboUseOfList,
};

enum class TCompareRoleType : std::uint8_t { crUnknownRole, crMasterRole, crTargetRole };
enum class TExtractFromType : std::uint8_t { efUnknown, efDatabase, efScript };
enum class TIdentQuoteType : std::uint8_t {
    iqAutoQuote,
    iqNoneQuote,
    iqSingleQuote,
    iqDoubleQuote,
    iqBrackQuote
};
enum class TUpdateDescriptionType : std::uint8_t { udSysTables, udDescribe, udComment };

/// Kind of one generated statement.
enum class TStatType : std::uint8_t {
    stConnect,
    stReconnect,
    stCreateDb,
    stSet,
    stSetBlobFile,
    st_Commit,
    stStatement,
    stComment,
    stProcedure,
    stTrigger,
    stSetNames,
    stCharSet,
    stSqlDialect,
    stDescription,
    stSelect,
    stInsert,
    stUpdate,
    stDelete,
    stExecuteBlock,
    stPackage,
};

/// What a generated statement does to its object.
enum class TDbOperation : std::uint8_t {
    odbUnknown,
    odbCreate,
    odbAlter,
    odbDrop,
    odbEmpty,
    odbRestore,
    odbEmptyCreate,
    odbEmptyDrop,
    odbSet,
    odbCommit,
    odbComment,
    odbDescription,
    odbInsert,
    odbUpdate,
    odbDelete,
    /// A NOT VALID constraint checked against the rows (VALIDATE CONSTRAINT).
    odbValidate,
    /// The object made again in one statement: replaced in place (CREATE OR REPLACE), or
    /// renamed aside, made anew and the old one dropped.
    odbReplace,
};

/// Text encodings by name (TdbcEncoding in encoding.h gives their bytes).
enum class TdbcEncode : std::uint8_t {
    encDefault,
    encANSI,
    encUnicode,
    encBigEndianUnicode,
    encUTF8,
    encUTF7
};

class TDbObj;

/// Event types of the structure library. The sender is passed as an opaque pointer.
using TLogNextLineEvent = std::function<void(const void* sender, const std::string& text)>;
using TErrorMessageEvent = std::function<void(const void* sender, const std::string& errText)>;
using TProgressUpdateEvent = std::function<void(const void* sender, int value, int maxValue)>;
using TAcceptObjEvent =
    std::function<void(const void* sender, const std::string& objName, TDbObject objType, bool& accept)>;
using TAccept_ObjEvent = std::function<void(const void* sender, TDbObj* obj, bool& accept)>;

/// Shown when a component reports an error and no OnErrorMessage handler is assigned (the
/// platform's modal message box). Front ends install their own; the default writes to stderr.
using TMessageBoxHandler = std::function<void(const std::string& text)>;
void SetMessageBoxHandler(TMessageBoxHandler handler);
void ShowMessageBox(const std::string& text);

} // namespace qav::structure
