#pragma once
// TFldData: a column of a table or view (also a routine parameter and the base column of a
// domain or sequence), owned by its owner's column list.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "structure/db_obj.h"
#include "structure/rarely_set.h"

namespace qav::structure {

class TDmnData;

/// Data types of columns (98 values, order fixed).
enum class TDBFieldType : std::uint8_t {
    iftUnknown,
    iftInteger,
    iftBigInt,
    iftFloat,
    iftDoublePrecision,
    iftFloat4,
    iftFloat8,
    iftDecFloat,
    iftTinyInt,
    iftReal,
    iftDouble,
    iftNumber,
    iftLong,
    iftLongRaw,
    iftVarchar,
    iftChar,
    iftLongVarchar,
    iftVarChar2,
    iftDate,
    iftTime,
    iftTimeStamp,
    iftTimeTZ,
    iftTimeStampTZ,
    iftDateTime,
    iftDateTime2,
    iftSmallDateTime,
    iftDateTimeOffset,
    iftGraphic,
    iftVarGraphic,
    iftGeometry,
    iftPoint,
    iftCurve,
    iftLineString,
    iftSurface,
    iftPolygon,
    iftGeometryCollection,
    iftMultiPoint,
    iftMultiCurve,
    iftMultiLineString,
    iftMultiSurface,
    iftMultiPolygon,
    iftBlob,
    iftClob,
    iftDbClob,
    iftBinary,
    iftLongBinary,
    iftNumeric,
    iftDecimal,
    iftText,
    iftNChar,
    iftNVarChar,
    iftNVarChar2,
    iftNText,
    iftNClob,
    iftSmallInt,
    iftQuad,
    iftCstring,
    iftNationalChar,
    iftRaw,
    iftRowID,
    iftURowID,
    iftMediumInt,
    iftYear,
    iftTinyBlob,
    iftMediumBlob,
    iftLongBlob,
    iftTinyText,
    iftMediumText,
    iftLongText,
    iftEnum,
    iftSet,
    iftBit,
    iftVarBit,
    iftMoney,
    iftSmallMoney,
    iftGuid,
    iftVarBinary,
    iftImage,
    iftBFile,
    iftUniqueIdent,
    iftSysName,
    iftSqlVariant,
    iftCursor,
    iftCursorVarying,
    iftTable,
    iftXml,
    iftIntervalYearToMonth,
    iftIntervalDayToSecond,
    iftSerial,
    iftBigSerial,
    iftByteA,
    iftInterval,
    iftInt2,
    iftInt4,
    iftInt8,
    iftOID,
    iftBoolean,
    iftDomain,
};
/// The number of field types: iftDomain is the last.
inline constexpr std::size_t kDBFieldTypeCount = static_cast<std::size_t>(TDBFieldType::iftDomain) + 1;

/// The type name used in statement texts (upper case; PostgreSQL writes it lower-cased).
/// Empty for iftUnknown and iftDomain (a domain column writes the domain's name).
const std::string& DBFieldTypeName(TDBFieldType t);

/// Key (schema "." name, unquoted) of a schema-qualified type reference such as public."Status";
/// empty when the reference names no schema.
std::string typeRefKey(const std::string& typeRef);
/// A default written wholly inside double quotes ("abc") as a string literal ('abc', inner single
/// quotes doubled); any other default as it is.
std::string defaultAsLiteral(const std::string& value);
/// A CHECK clause body: the condition when it is one parenthesised group, else wrapped in one.
std::string checkCondition(const std::string& cond);
/// The name PostgreSQL gives the sequence of a serial or identity column (table_column_seq,
/// the longer name shortened first so that the whole fits in 63 bytes).
std::string pgOwnedSequenceName(const std::string& table, const std::string& column);

enum class TParamInOutType : std::uint8_t { ioUnknown, ioIn, ioOut, ioInout, ioVariadic };

/// One array dimension.
struct TArrayBound {
    int Lower = 0;
    int Upper = 0;
    bool operator==(const TArrayBound&) const = default;
};

/// Column attributes of the other server families (character sets, blob sub-types, MS SQL
/// and DB2 flags, ...). A PostgreSQL column never sets them, so they live in a block of their
/// own that a column allocates only when one of them is written.
struct TFldOtherFamilies {
    bool Unsigned = false;
    bool ZeroFill = false;
    bool Binary = false;
    bool AutoInc = false;
    std::string CharSet;
    int CharSetID = 0;
    int CollationID = 0;
    int BlobSubType = 0;
    std::string BlobSubTypeIdent;
    int BlobSegSize = 0;
    bool TypeOf = false;
    std::string TypeOfTbl;
    std::string TypeOfFld;
    bool FncByValue = false;
    bool FncByDescriptor = false;
    int FncParameter = 0;
    bool FncDeterministic = false;
    int IdentitySeed = 0;
    int IdentityIncrement = 0;
    char Generated = '\0';
    std::string GeneratedAs;
    bool NotForReplication = false;
    bool RowGuidCol = false;
    std::string RuleName;
    bool Persisted = false;
    std::string XmlBody;
    bool RefToType = false;
    bool WithTimeZone = false;
    bool WithLocalTimeZone = false;
    std::string KeyName;
    int Logged = -1;
    int Compact = -1;
    bool ForBitData = false;
    bool JavaLang = false;
    std::string JavaLangType;
};

class TFldData : public TDbObj {
public:
    TFldData(TCustomObjs* aObjs, TDbObj* aOwnObj);
    ~TFldData() override;

    const char* ClassName() const override { return "TFldData"; }
    /// The column name.
    std::string Caption() override { return ObjName(); }

    // Statement texts and dependency steps (PostgreSQL forms).
    /// "[in |out |inout ]" for a routine parameter, the quoted name and TypeDef.
    std::string Def() override;
    /// "ALTER TABLE " + the owning table (quoted schema "." quoted name) + " ADD " + Def.
    std::string CreateDef() override;
    /// "ALTER TABLE " + the owning table, schema-qualified like CreateDef + " DROP " + name.
    std::string DropDef() override;
    /// Base steps, then the column's domain, the functions of a computed column and the
    /// sequence its default draws from, each created first when missing.
    void DoBeforeCreate() override;
    /// Base step; a serial or identity column's own sequence now exists too.
    void DoAfterCreate() override;
    /// Drops what uses the column (routines emptied, computed columns, indexes, constraints,
    /// every view reading its table), then the base step.
    void DoBeforeDrop() override;
    /// Base step, the owning table's position mark, and the column's own sequence is gone.
    void DoAfterDrop() override;

    /// The stored default; a value wholly inside double quotes becomes a string literal.
    std::string GetDefValue() const;
    /// The bare type, used to compare and alter column types.
    std::string FieldTypeDef() const;
    /// The type with its attributes, as a column definition writes it.
    std::string TypeDef() const;
    /// " collate <name>" when the column has a collation other than its type's, else empty; it
    /// follows the type and its array brackets.
    std::string CollateClause() const;
    /// The type reference of a column whose type is outside the mapping (iftDomain): TypeRef as
    /// the reader kept it, else the domain name, quoted unless it is already a reference.
    std::string TypeReference() const;
    /// The owning table as statement text: quoted schema "." quoted name.
    std::string OwnerLocation() const;
    /// Serial, bigserial or identity: the column owns a sequence that the server makes with it.
    bool OwnsSequence() const;
    /// Key (schema "." name) of the sequence the column owns: DefSequence when the reader kept
    /// it, else the name the server gives (table_column_seq, shortened to 63 bytes).
    std::string OwnedSequenceKey() const;
    /// Schema and name of that sequence, apart (a schema or table name may hold a full stop,
    /// so the key is never split again).
    std::string OwnedSequenceSchema() const;
    std::string OwnedSequenceName() const;
    /// Creates, through its dependency steps, the master sequence the default draws from.
    void CreateDefaultSequence();
    /// Sets the created state of the sequence the column owns (serial, identity) as the
    /// column's own container lists it: the server makes and drops it with the column.
    void MarkOwnedSequence(bool created) const;

    /// A column with a body (its expression) is computed.
    bool Computed() const { return !Body().empty(); }
    /// The default expression as read (the statement text form comes with the comparer).
    const std::string& DefValue() const { return FDefValue; }
    void SetDefValue(const std::string& value) { FDefValue = value; }
    /// For a domain column, the domain of that name in the column's own container.
    TDmnData* GetDmnData() const;
    bool IsCharType() const;
    /// Copies the type attributes of @p fData.
    void AssignDataType(const TFldData& fData);
    /// Copies every attribute of @p fData (name, type, nullability, default, flags, texts).
    void Assign(const TFldData& fData);
    /// True when the number of array dimensions or any bound differs.
    bool ArrayBoundsDiff(const TFldData& fData) const { return ArrayBounds() != fData.ArrayBounds(); }

    /// The attributes of the other server families; allocated on first use.
    TFldOtherFamilies& Other() { return m_other.Write(); }
    /// As above, read only: defaults when none was ever written.
    const TFldOtherFamilies& Other() const { return m_other.Read(); }

    // What few columns hold, kept in a block allocated on first write (a structure has a few
    // hundred thousand columns). Reading gives the empty value when it was never written.
    /// The type name of a column whose type is outside the mapping (iftDomain), without its
    /// schema; one pair of enclosing quotes removed.
    const std::string& DomainName() const { return rare().DomainName; }
    void SetDomainName(std::string value) { setRare(&TFldRare::DomainName, std::move(value)); }
    /// A domain's base column: the check condition and its constraint name.
    const std::string& CheckDef() const { return rare().CheckDef; }
    void SetCheckDef(std::string value) { setRare(&TFldRare::CheckDef, std::move(value)); }
    const std::string& CtrName() const { return rare().CtrName; }
    void SetCtrName(std::string value) { setRare(&TFldRare::CtrName, std::move(value)); }
    /// The collation when it is not the type's, as the server prints it (quoted, qualified
    /// when not visible).
    const std::string& Collation() const { return rare().Collation; }
    void SetCollation(std::string value) { setRare(&TFldRare::Collation, std::move(value)); }
    const std::vector<TArrayBound>& ArrayBounds() const { return rare().ArrayBounds; }
    void SetArrayBounds(std::vector<TArrayBound> value) { setRare(&TFldRare::ArrayBounds, std::move(value)); }
    /// An enumeration's labels in their order (the base column of an enumeration type).
    const std::vector<std::string>& EnumValues() const { return rare().EnumValues; }
    void SetEnumValues(std::vector<std::string> value) { setRare(&TFldRare::EnumValues, std::move(value)); }
    /// For a column whose type is not in the type mapping (iftDomain): the type reference as
    /// the server prints it without modifier and array brackets, schema-qualified and quoted
    /// where needed ("ketoan.ma_tk", "public.\"Status\"", "bit varying"); empty otherwise.
    const std::string& TypeRef() const { return rare().TypeRef; }
    void SetTypeRef(std::string value) { setRare(&TFldRare::TypeRef, std::move(value)); }
    /// For a built-in type whose modifier neither the length nor the precision and scale hold
    /// (bit, bit varying, the times and timestamps, interval), when the column has one: the type
    /// with its modifier as the server prints it, without array brackets ("bit(24)",
    /// "timestamp(3) with time zone", "interval day to second(3)"); empty otherwise. Written and
    /// compared in place of the bare type name.
    const std::string& ModifiedType() const { return rare().ModifiedType; }
    void SetModifiedType(std::string value) { setRare(&TFldRare::ModifiedType, std::move(value)); }
    /// Key (schema "." name, unquoted) of the sequence a kept default draws from (nextval of a
    /// sequence the column does not own); the linking pass links the column to it.
    const std::string& DefSequence() const { return rare().DefSequence; }
    /// Schema and name of that sequence, apart, as the reader read them.
    const std::string& DefSequenceSchema() const { return rare().DefSequenceSchema; }
    const std::string& DefSequenceName() const { return rare().DefSequenceName; }
    /// Sets the key and its two parts together.
    void SetDefSequence(std::string schema, std::string name);

    std::string FDefValue;
    TDBFieldType FieldType = TDBFieldType::iftUnknown;
    TDBFieldType NumericFieldType = TDBFieldType::iftUnknown;
    int FieldLength = 0;
    int CharLength = 0;
    int FldType = 0;
    int Precision = 0;
    int Scale = 0;
    bool Nullable = true;
    int Position = 0;
    int PositionTarget = -1;
    int DBPosition = 0;
    bool Exists = false;
    bool Compare = false;
    std::string OwnName;
    TDbObj* OwnObj = nullptr; ///< not owned
    TParamInOutType InOut = TParamInOutType::ioUnknown;
    int IndexSortType = 0; ///< 2: descending
    bool Identity = false;

    // Additions for the PostgreSQL reader and comparer.
    /// The type exactly as the server prints it (format_type), e.g. "character varying(20)[]".
    std::string TypeText;
    /// pg_attribute.attidentity: 'a' (always), 'd' (by default) or '\0'.
    char AttIdentity = '\0';
    /// pg_attribute.attgenerated: 's' for a stored generated column, else '\0'; the expression
    /// is the Body.
    char AttGenerated = '\0';
    /// pg_attribute.attinhcount and attislocal of a table column: a column with parents that
    /// the table does not declare itself comes from its parent.
    int InhCount = 0;
    bool IsLocal = true;
    /// The drop of this column leaves it to the table's children (ALTER TABLE ONLY): the column
    /// becomes their own, values and all.
    bool DropOnlyHere = false;

private:
    struct TFldRare {
        std::string DomainName;
        std::string CheckDef;
        std::string CtrName;
        std::string Collation;
        std::vector<TArrayBound> ArrayBounds;
        std::vector<std::string> EnumValues;
        std::string TypeRef;
        std::string ModifiedType;
        std::string DefSequence;
        std::string DefSequenceSchema;
        std::string DefSequenceName;
    };
    const TFldRare& rare() const { return m_rare.Read(); }
    template <class T> void setRare(T TFldRare::*field, T value) { m_rare.Set(field, std::move(value)); }

    TRarelySet<TFldOtherFamilies> m_other;
    TRarelySet<TFldRare> m_rare;

public:
    /// The column exists only through the table's parents.
    bool InheritedOnly() const { return InhCount > 0 && !IsLocal; }
};

} // namespace qav::structure
