/*
 * Describes a column or routine parameter and writes its type text and the statements that add or
 * drop it. Type names come from kFieldTypeNames through DBFieldTypeName. FieldTypeDef writes the
 * bare type across database families; TypeDef writes the PostgreSQL column text with bounds,
 * collation, not null, default, identity, generated expression and check. Def puts the name and
 * parameter mode in front. Domain references resolve by plain name, then by schema-qualified key.
 * The dependency steps create the domain, functions and default sequence a column needs, drop or
 * empty what reads it, and mark a serial or identity sequence as created or gone.
 */
#include "structure/kinds/fld_data.h"

#include <array>

#include "structure/custom_objs.h"
#include "structure/depend_obj.h"
#include "structure/kinds/all_kinds.h"
#include "structure/objs.h"
#include "structure/quoting.h"
#include "structure/sql_exec.h"

namespace qav::structure {
namespace {

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

/// The unquoted parts of a type reference split at dots outside double quotes
/// (public."Status" gives public and Status).
std::vector<std::string> referenceParts(const std::string& ref) {
    // There is always at least one part: "" gives [""] and "a" gives ["a"].
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        const char c = ref[i];
        if (c == '"') {
            // Inside quotes a doubled quote is one literal quote. Example: "a""b".c gives [a"b,
            // c].
            if (quoted && i + 1 < ref.size() && ref[i + 1] == '"') {
                parts.back() += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == '.' && !quoted) {
            // A dot outside quotes starts a new part; a trailing dot leaves an empty last part.
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

bool isSerialType(TDBFieldType t) {
    return t == TDBFieldType::iftSerial || t == TDBFieldType::iftBigSerial;
}

} // namespace

/// Key (schema "." name, unquoted) of a schema-qualified type reference; empty when the
/// reference names no schema.
std::string typeRefKey(const std::string& typeRef) {
    if (typeRef.empty()) return {};
    const std::vector<std::string> parts = referenceParts(typeRef);
    // Only exactly two parts make a key. Example: public."Status" gives "public.Status"; "Status"
    // or a.b.c give empty.
    if (parts.size() != 2) return {};
    return parts[0] + "." + parts[1];
}

/// A CHECK clause body: @p cond itself when it is one parenthesised group, else wrapped in one.
std::string checkCondition(const std::string& cond) {
    return pgParenthesised(cond);
}

/// The name PostgreSQL gives the sequence of a serial or identity column: table_column_seq,
/// the longer of the two names shortened first so that the whole fits in 63 bytes.
std::string pgOwnedSequenceName(const std::string& table, const std::string& column) {
    return pgObjectName(table, column, "seq");
}

namespace {

/// Each field type with its statement name, in the enum's order; the static_assert below
/// refuses a table that misses, repeats or reorders a type.
struct FieldTypeName {
    TDBFieldType type;
    const char* name;
};

// Entry i must hold enum value i. iftTimeTZ and iftTimeStampTZ share TIME and TIMESTAMP, and the
// builders add "with time zone". iftUnknown and iftDomain have empty names; a domain's text comes
// from its reference.
constexpr FieldTypeName kFieldTypeNames[] = {
    {TDBFieldType::iftUnknown, ""},
    {TDBFieldType::iftInteger, "INTEGER"},
    {TDBFieldType::iftBigInt, "BIGINT"},
    {TDBFieldType::iftFloat, "FLOAT"},
    {TDBFieldType::iftDoublePrecision, "DOUBLE PRECISION"},
    {TDBFieldType::iftFloat4, "FLOAT4"},
    {TDBFieldType::iftFloat8, "FLOAT8"},
    {TDBFieldType::iftDecFloat, "DECFLOAT"},
    {TDBFieldType::iftTinyInt, "TINYINT"},
    {TDBFieldType::iftReal, "REAL"},
    {TDBFieldType::iftDouble, "DOUBLE"},
    {TDBFieldType::iftNumber, "NUMBER"},
    {TDBFieldType::iftLong, "LONG"},
    {TDBFieldType::iftLongRaw, "LONG RAW"},
    {TDBFieldType::iftVarchar, "VARCHAR"},
    {TDBFieldType::iftChar, "CHAR"},
    {TDBFieldType::iftLongVarchar, "LONG VARCHAR"},
    {TDBFieldType::iftVarChar2, "VARCHAR2"},
    {TDBFieldType::iftDate, "DATE"},
    {TDBFieldType::iftTime, "TIME"},
    {TDBFieldType::iftTimeStamp, "TIMESTAMP"},
    {TDBFieldType::iftTimeTZ, "TIME"},
    {TDBFieldType::iftTimeStampTZ, "TIMESTAMP"},
    {TDBFieldType::iftDateTime, "DATETIME"},
    {TDBFieldType::iftDateTime2, "DATETIME2"},
    {TDBFieldType::iftSmallDateTime, "SMALLDATETIME"},
    {TDBFieldType::iftDateTimeOffset, "DATETIMEOFFSET"},
    {TDBFieldType::iftGraphic, "GRAPHIC"},
    {TDBFieldType::iftVarGraphic, "VARGRAPHIC"},
    {TDBFieldType::iftGeometry, "GEOMETRY"},
    {TDBFieldType::iftPoint, "POINT"},
    {TDBFieldType::iftCurve, "CURVE"},
    {TDBFieldType::iftLineString, "LINESTRING"},
    {TDBFieldType::iftSurface, "SURFACE"},
    {TDBFieldType::iftPolygon, "POLYGON"},
    {TDBFieldType::iftGeometryCollection, "GEOMETRYCOLLECTION"},
    {TDBFieldType::iftMultiPoint, "MULTIPOINT"},
    {TDBFieldType::iftMultiCurve, "MULTICURVE"},
    {TDBFieldType::iftMultiLineString, "MULTILINESTRING"},
    {TDBFieldType::iftMultiSurface, "MULTISURFACE"},
    {TDBFieldType::iftMultiPolygon, "MULTIPOLYGON"},
    {TDBFieldType::iftBlob, "BLOB"},
    {TDBFieldType::iftClob, "CLOB"},
    {TDBFieldType::iftDbClob, "DBCLOB"},
    {TDBFieldType::iftBinary, "BINARY"},
    {TDBFieldType::iftLongBinary, "LONGBINARY"},
    {TDBFieldType::iftNumeric, "NUMERIC"},
    {TDBFieldType::iftDecimal, "DECIMAL"},
    {TDBFieldType::iftText, "TEXT"},
    {TDBFieldType::iftNChar, "NCHAR"},
    {TDBFieldType::iftNVarChar, "NVARCHAR"},
    {TDBFieldType::iftNVarChar2, "NVARCHAR2"},
    {TDBFieldType::iftNText, "NTEXT"},
    {TDBFieldType::iftNClob, "NCLOB"},
    {TDBFieldType::iftSmallInt, "SMALLINT"},
    {TDBFieldType::iftQuad, "QUAD"},
    {TDBFieldType::iftCstring, "CSTRING"},
    {TDBFieldType::iftNationalChar, "NATIONAL CHAR"},
    {TDBFieldType::iftRaw, "RAW"},
    {TDBFieldType::iftRowID, "ROWID"},
    {TDBFieldType::iftURowID, "UROWID"},
    {TDBFieldType::iftMediumInt, "MEDIUMINT"},
    {TDBFieldType::iftYear, "YEAR"},
    {TDBFieldType::iftTinyBlob, "TINYBLOB"},
    {TDBFieldType::iftMediumBlob, "MEDIUMBLOB"},
    {TDBFieldType::iftLongBlob, "LONGBLOB"},
    {TDBFieldType::iftTinyText, "TINYTEXT"},
    {TDBFieldType::iftMediumText, "MEDIUMTEXT"},
    {TDBFieldType::iftLongText, "LONGTEXT"},
    {TDBFieldType::iftEnum, "ENUM"},
    {TDBFieldType::iftSet, "SET"},
    {TDBFieldType::iftBit, "BIT"},
    {TDBFieldType::iftVarBit, "VARBIT"},
    {TDBFieldType::iftMoney, "MONEY"},
    {TDBFieldType::iftSmallMoney, "SMALLMONEY"},
    {TDBFieldType::iftGuid, "GUID"},
    {TDBFieldType::iftVarBinary, "VARBINARY"},
    {TDBFieldType::iftImage, "IMAGE"},
    {TDBFieldType::iftBFile, "BFILE"},
    {TDBFieldType::iftUniqueIdent, "UNIQUEIDENTIFIER"},
    {TDBFieldType::iftSysName, "SYSNAME"},
    {TDBFieldType::iftSqlVariant, "SQLVARIANT"},
    {TDBFieldType::iftCursor, "CURSOR"},
    {TDBFieldType::iftCursorVarying, "CURSOR VARYING"},
    {TDBFieldType::iftTable, "TABLE"},
    {TDBFieldType::iftXml, "XML"},
    {TDBFieldType::iftIntervalYearToMonth, "INTERVAL YEAR TO MONTH"},
    {TDBFieldType::iftIntervalDayToSecond, "INTERVAL DAY TO SECOND"},
    {TDBFieldType::iftSerial, "SERIAL"},
    {TDBFieldType::iftBigSerial, "BIGSERIAL"},
    {TDBFieldType::iftByteA, "BYTEA"},
    {TDBFieldType::iftInterval, "INTERVAL"},
    {TDBFieldType::iftInt2, "INT2"},
    {TDBFieldType::iftInt4, "INT4"},
    {TDBFieldType::iftInt8, "INT8"},
    {TDBFieldType::iftOID, "OID"},
    {TDBFieldType::iftBoolean, "BOOLEAN"},
    {TDBFieldType::iftDomain, ""},
};

// Checked at compile time, so DBFieldTypeName can index by the enum value directly.
constexpr bool inEnumOrder() {
    for (std::size_t i = 0; i < std::size(kFieldTypeNames); ++i)
        if (static_cast<std::size_t>(kFieldTypeNames[i].type) != i) return false;
    return true;
}
static_assert(std::size(kFieldTypeNames) == kDBFieldTypeCount && inEnumOrder(),
              "kFieldTypeNames must list every TDBFieldType once, in the enum's order");

} // namespace

const std::string& DBFieldTypeName(TDBFieldType t) {
    // The string table is built once, on the first call; static local initialisation is
    // thread-safe.
    static const std::array<std::string, kDBFieldTypeCount> names = [] {
        std::array<std::string, kDBFieldTypeCount> r;
        for (std::size_t i = 0; i < r.size(); ++i)
            r[i] = kFieldTypeNames[i].name;
        return r;
    }();
    // at() throws std::out_of_range for a value outside the enum count.
    return names.at(static_cast<std::size_t>(t));
}

TFldData::TFldData(TCustomObjs* aObjs, TDbObj* aOwnObj) : TDbObj(aObjs), OwnObj(aOwnObj) {
    fObjType = TDbObject::dboField;
}

TFldData::~TFldData() = default;

void TFldData::SetDefSequence(std::string schema, std::string name) {
    // Example: ("", "s") gives key ".s"; the key is empty only when both parts are empty.
    std::string key = schema.empty() && name.empty() ? std::string() : schema + "." + name;
    setRare(&TFldRare::DefSequence, std::move(key));
    setRare(&TFldRare::DefSequenceSchema, std::move(schema));
    setRare(&TFldRare::DefSequenceName, std::move(name));
}

// Returns null for a non-domain type, or when the container is not a TObjs.
TDmnData* TFldData::GetDmnData() const {
    if (FieldType != TDBFieldType::iftDomain) return nullptr;
    auto* objs = dynamic_cast<TObjs*>(Objs());
    if (!objs) return nullptr;
    // Tried first by plain name; the qualified key below is the second try.
    if (TDmnData* d = objs->GetDomain(DomainName())) return d;
    // The container keys domains by schema "." name; a schema-qualified reference finds it.
    const std::string key = typeRefKey(TypeRef());
    return key.empty() ? nullptr : objs->GetDomain(key);
}

bool TFldData::IsCharType() const {
    switch (FieldType) {
    case TDBFieldType::iftVarchar:
    case TDBFieldType::iftChar:
    case TDBFieldType::iftNChar:
    case TDBFieldType::iftCstring:
        return true;
    case TDBFieldType::iftBlob:
        // Of blobs, only subtype 1 counts as character data.
        return Other().BlobSubType == 1;
    case TDBFieldType::iftDomain: {
        const TDmnData* d = GetDmnData();
        // Follows the domain one level only; a domain built on another domain gives false rather
        // than recursing.
        return d && d->fData && d->fData->FieldType != TDBFieldType::iftDomain && d->fData->IsCharType();
    }
    default:
        return false;
    }
}

void TFldData::AssignDataType(const TFldData& f) {
    FieldType = f.FieldType;
    NumericFieldType = f.NumericFieldType;
    FieldLength = f.FieldLength;
    CharLength = f.CharLength;
    FldType = f.FldType;
    Precision = f.Precision;
    Scale = f.Scale;
    SetDomainName(f.DomainName());
    SetBody(f.Body());
    SetCollation(f.Collation());
    // The other-family attributes are copied only when either side has written them; two columns
    // that never touched them are left as they were.
    if (f.m_other.Written() || m_other.Written()) {
        TFldOtherFamilies& o = Other();
        const TFldOtherFamilies& from = f.Other();
        o.CharSet = from.CharSet;
        o.CharSetID = from.CharSetID;
        o.CollationID = from.CollationID;
        o.BlobSubType = from.BlobSubType;
        o.BlobSubTypeIdent = from.BlobSubTypeIdent;
        o.BlobSegSize = from.BlobSegSize;
        o.TypeOf = from.TypeOf;
        o.TypeOfTbl = from.TypeOfTbl;
        o.TypeOfFld = from.TypeOfFld;
    }
    TypeText = f.TypeText;
    SetTypeRef(f.TypeRef());
    SetModifiedType(f.ModifiedType());
}

// Copies name, type and column attributes, but not OwnObj or OwnName, so a copy keeps its own
// owner.
void TFldData::Assign(const TFldData& f) {
    SetObjName(f.ObjName());
    AssignDataType(f);
    Nullable = f.Nullable;
    Position = f.Position;
    FDefValue = f.FDefValue;
    setRare(&TFldRare::DefSequence, f.DefSequence());
    setRare(&TFldRare::DefSequenceSchema, f.DefSequenceSchema());
    setRare(&TFldRare::DefSequenceName, f.DefSequenceName());
    Exists = f.Exists;
    Compare = f.Compare;
    SetCheckDef(f.CheckDef());
    SetCtrName(f.CtrName());
    SetDescription(f.Description());
    SetArrayBounds(f.ArrayBounds());
    InOut = f.InOut;
    IndexSortType = f.IndexSortType;
    SetEnumValues(f.EnumValues());
    Identity = f.Identity;
    AttIdentity = f.AttIdentity;
    AttGenerated = f.AttGenerated;

    if (f.m_other.Written() || m_other.Written()) {
        // The data-type attributes came with AssignDataType.
        TFldOtherFamilies& o = Other();
        const TFldOtherFamilies& from = f.Other();
        o.Unsigned = from.Unsigned;
        o.ZeroFill = from.ZeroFill;
        o.Binary = from.Binary;
        o.AutoInc = from.AutoInc;
        o.FncByValue = from.FncByValue;
        o.FncByDescriptor = from.FncByDescriptor;
        o.FncParameter = from.FncParameter;
        o.FncDeterministic = from.FncDeterministic;
        o.IdentitySeed = from.IdentitySeed;
        o.IdentityIncrement = from.IdentityIncrement;
        o.Generated = from.Generated;
        o.GeneratedAs = from.GeneratedAs;
        o.NotForReplication = from.NotForReplication;
        o.RowGuidCol = from.RowGuidCol;
        o.RuleName = from.RuleName;
        o.Persisted = from.Persisted;
        o.XmlBody = from.XmlBody;
        o.RefToType = from.RefToType;
        o.WithTimeZone = from.WithTimeZone;
        o.WithLocalTimeZone = from.WithLocalTimeZone;
        o.KeyName = from.KeyName;
        o.Logged = from.Logged;
        o.Compact = from.Compact;
        o.ForBitData = from.ForBitData;
        o.JavaLang = from.JavaLang;
        o.JavaLangType = from.JavaLangType;
    }
}

// ---- statement texts ----

std::string defaultAsLiteral(const std::string& value) {
    // Only a value wrapped in double quotes is rewritten. Example: "abc" in double quotes becomes
    // singleQuoted("abc"); a lone quote character or an unwrapped expression passes unchanged.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return value;
    return singleQuoted(std::string_view(value).substr(1, value.size() - 2));
}

std::string TFldData::GetDefValue() const {
    return defaultAsLiteral(FDefValue);
}

// The reader's reference wins. Otherwise "public.mood" and "double precision" stay as they are,
// while "Mood" or "My Type" (a capital letter disqualifies the lower-case-words rule) are quoted.
std::string TFldData::TypeReference() const {
    if (!TypeRef().empty()) return TypeRef();
    // Without the reader's reference: a name that already reads as a reference (qualified,
    // quoted, with a modifier, or a built-in name of several lower-case words) stays as it is.
    if (DomainName().find_first_of(".\"([") != std::string::npos) return DomainName();
    if (DomainName().find(' ') != std::string::npos &&
        DomainName().find_first_not_of("abcdefghijklmnopqrstuvwxyz ") == std::string::npos)
        return DomainName();
    return QuoteIdent(DomainName());
}

std::string TFldData::FieldTypeDef() const {
    // A modified type overrides every other rule below.
    if (!ModifiedType().empty()) return ModifiedType();
    if (FieldType == TDBFieldType::iftDomain) {
        const TFldOtherFamilies& o = Other();
        std::string r = o.TypeOf ? "TYPE OF " : "";
        // The TYPE OF COLUMN form needs both the table and the field; with either missing, the
        // plain reference is written.
        if (!o.TypeOfTbl.empty() && !o.TypeOfFld.empty())
            return r + "COLUMN " + QuoteIdent(o.TypeOfTbl) + "." + QuoteIdent(o.TypeOfFld);
        return r + TypeReference();
    }
    // A PostgreSQL generated column keeps its type; its expression is compared on its own.
    if (Computed() && DatabaseType() != TDatabaseType::dbPostgreSQL) return "COMPUTED BY " + Body();

    std::string r = lowerAscii(DBFieldTypeName(FieldType));
    switch (FieldType) {
    case TDBFieldType::iftTimeTZ:
    case TDBFieldType::iftTimeStampTZ:
        if (Precision != 0) r += "(" + std::to_string(Precision) + ")";
        r += " with time zone";
        break;
    case TDBFieldType::iftVarchar:
    case TDBFieldType::iftChar:
    case TDBFieldType::iftVarChar2:
    case TDBFieldType::iftBinary:
    case TDBFieldType::iftNChar:
    case TDBFieldType::iftNVarChar:
    case TDBFieldType::iftCstring:
    case TDBFieldType::iftVarBinary:
        // Example: CharLength 40 gives "varchar(40)"; 0 and 1 add nothing; -1 gives "(MAX)".
        if (CharLength > 1)
            r += "(" + std::to_string(CharLength) + ")";
        else if (CharLength == -1)
            r += "(MAX)";
        break;
    case TDBFieldType::iftBlob: {
        const TFldOtherFamilies& o = Other();
        if (o.BlobSubType != 0) r += " SUB_TYPE " + std::to_string(o.BlobSubType);
        const bool externalFunction = dynamic_cast<const TUdfData*>(OwnObj) != nullptr;
        // Segment sizes 0 and 80 are not written, and none is written for a field owned by an
        // external function.
        if (o.BlobSegSize != 0 && o.BlobSegSize != 80 && !externalFunction)
            r += " SEGMENT SIZE " + std::to_string(o.BlobSegSize);
        break;
    }
    case TDBFieldType::iftNumber:
    case TDBFieldType::iftNumeric:
    case TDBFieldType::iftDecimal:
        // Example: Precision 10, Scale 2 gives "numeric(10,2)"; a scale without a precision is
        // dropped.
        if (Precision != 0) {
            r += "(" + std::to_string(Precision);
            if (Scale != 0) r += "," + std::to_string(Scale);
            r += ")";
        }
        break;
    case TDBFieldType::iftDecFloat:
        // Precision 0 and 34 are not written.
        if (Precision != 0 && Precision != 34) r += "(" + std::to_string(Precision) + ")";
        break;
    default:
        break;
    }
    return r;
}

// The PostgreSQL column text. Unlike FieldTypeDef, varchar and char write any non-zero length,
// time-zone types get no precision, and a character set follows the name.
std::string TFldData::TypeDef() const {
    std::string r;
    if (!ModifiedType().empty()) {
        r = ModifiedType();
    } else if (FieldType == TDBFieldType::iftDomain) {
        r = TypeReference();
    } else {
        r = lowerAscii(DBFieldTypeName(FieldType));
        switch (FieldType) {
        case TDBFieldType::iftVarchar:
        case TDBFieldType::iftChar:
            if (CharLength != 0) r += "(" + std::to_string(CharLength) + ")";
            break;
        case TDBFieldType::iftNumeric:
        case TDBFieldType::iftDecimal:
            if (Precision != 0 && Scale != 0)
                r += "(" + std::to_string(Precision) + "," + std::to_string(Scale) + ")";
            else if (Precision != 0)
                r += "(" + std::to_string(Precision) + ")";
            break;
        case TDBFieldType::iftTimeTZ:
        case TDBFieldType::iftTimeStampTZ:
            r += " with time zone";
            break;
        default:
            break;
        }
        if (!Other().CharSet.empty()) r += " character set " + Other().CharSet;
    }
    // Example: bounds with Upper 3 and 0 give "[3][]".
    for (const TArrayBound& b : ArrayBounds())
        r += "[" + (b.Upper != 0 ? std::to_string(b.Upper) : std::string()) + "]";
    // The clauses follow in a fixed order: collation, not null, default, identity, generated
    // expression and check.
    r += CollateClause();
    if (!Nullable) r += " not null";
    const std::string def = GetDefValue();
    if (!def.empty()) r += " default " + def;
    // 'a' means generated always and 'd' means by default; any other value adds nothing.
    if (AttIdentity == 'a') r += " generated always as identity";
    if (AttIdentity == 'd') r += " generated by default as identity";
    if (Computed() && DatabaseType() == TDatabaseType::dbPostgreSQL)
        r += " generated always as (" + Body() + ") stored";
    if (!CheckDef().empty()) {
        if (!CtrName().empty()) r += " CONSTRAINT " + QuoteIdent(CtrName());
        r += " CHECK" + checkCondition(CheckDef());
    }
    return r;
}

std::string TFldData::CollateClause() const {
    // Example: de_DE is quoted, while pg_catalog."C" is written as it is.
    if (Collation().empty()) return {};
    // A name the reader printed qualified or quoted is written as it is.
    return " collate " +
           (Collation().find_first_of(".\"") != std::string::npos ? Collation() : QuoteIdent(Collation()));
}

std::string TFldData::Def() {
    std::string r;
    // A field owned by something other than a table or view is taken as a routine parameter, and
    // only then is a mode written.
    const bool routineParam = OwnObj && dynamic_cast<const TTblData*>(OwnObj) == nullptr &&
                              dynamic_cast<const TViwData*>(OwnObj) == nullptr;
    if (routineParam) {
        if (InOut == TParamInOutType::ioIn) r = "in ";
        if (InOut == TParamInOutType::ioOut) r = "out ";
        if (InOut == TParamInOutType::ioInout) r = "inout ";
    }
    // With an empty name only the type text is written, as in a type's ELEMENT option.
    if (!ObjName().empty()) r += ObjFullName() + " ";
    return r + TypeDef();
}

std::string TFldData::OwnerLocation() const {
    // Without an owner object the stored OwnName is used, unqualified.
    if (!OwnObj) return QuoteIdent(OwnName);
    if (OwnObj->Schema().empty()) return QuoteIdent(OwnObj->ObjName());
    return QuoteIdent(OwnObj->Schema()) + "." + QuoteIdent(OwnObj->ObjName());
}

std::string TFldData::CreateDef() {
    // An excluded column yields an empty statement.
    if (CompExclude) return {};
    return "ALTER TABLE " + OwnerLocation() + " ADD " + Def();
}

std::string TFldData::DropDef() {
    // Schema-qualified like the add text: a bare table name would act on whatever table of
    // that name the search path finds first.
    return "ALTER TABLE " + std::string(DropOnlyHere ? "ONLY " : "") + OwnerLocation() + " DROP " +
           QuoteIdent(ObjName());
}

// ---- owned and used sequences ----

bool TFldData::OwnsSequence() const {
    // A serial or bigserial type, or any identity marker, means the server made a sequence for the
    // column.
    return isSerialType(FieldType) || AttIdentity != '\0';
}

// A sequence named by the reader wins. Otherwise the key is the owner's schema plus the name
// pgOwnedSequenceName builds from table and column; it is unqualified when the schema is empty.
std::string TFldData::OwnedSequenceKey() const {
    if (!DefSequence().empty()) return DefSequence();
    const std::string schema = OwnedSequenceSchema();
    const std::string name = OwnedSequenceName();
    return schema.empty() ? name : schema + "." + name;
}

std::string TFldData::OwnedSequenceSchema() const {
    if (!DefSequence().empty()) return DefSequenceSchema();
    return OwnObj ? OwnObj->Schema() : std::string();
}

std::string TFldData::OwnedSequenceName() const {
    if (!DefSequence().empty()) return DefSequenceName();
    return pgOwnedSequenceName(OwnObj ? OwnObj->ObjName() : OwnName, ObjName());
}

void TFldData::MarkOwnedSequence(bool created) const {
    // Only PostgreSQL columns that own a sequence take part.
    if (!OwnsSequence() || DatabaseType() != TDatabaseType::dbPostgreSQL) return;
    auto* objs = dynamic_cast<TObjs*>(fObjs);
    if (!objs) return;
    TGnrData* seq = objs->GetGenerator(OwnedSequenceKey());
    if (!seq) return;
    // A sequence set free of the column earlier in the script outlives it.
    const auto* twin = dynamic_cast<const TGnrData*>(seq->RefObj());
    // Marking as created always applies. Marking as gone is skipped when the sequence or its twin
    // was detached, because it then survives the column.
    if (!created && (seq->Detached || (twin && twin->Detached))) return;
    seq->SetObjCreated(created);
}

void TFldData::CreateDefaultSequence() {
    // Only a column with a default that owns no sequence needs one created first.
    if (GetDefValue().empty() || OwnsSequence()) return;
    auto* master = dynamic_cast<TObjs*>(fObjs ? fObjs->ObjsMaster() : nullptr);
    // The named sequence is looked up in the master container; then every active sequence link is
    // followed and deactivated, so each is handled once.
    if (master && !DefSequence().empty())
        if (TGnrData* seq = master->GetGenerator(DefSequence()); seq && !seq->ObjCreated())
            seq->CreateDependDef();
    for (std::size_t i = 0; i < fUseOf.size(); ++i) {
        TDependObj* e = fUseOf[i].get();
        if (!e->Active || !dynamic_cast<TGnrData*>(e->Obj)) continue;
        e->Active = false;
        if (!e->Obj->ObjCreated()) e->Obj->CreateDependDef();
    }
}

// ---- dependency steps ----

void TFldData::DoBeforeCreate() {
    TDbObj::DoBeforeCreate();
    // The same two-step lookup as GetDmnData, run in the master container so the domain is created
    // before the column.
    if (FieldType == TDBFieldType::iftDomain) {
        if (auto* master = dynamic_cast<TObjs*>(fObjs ? fObjs->ObjsMaster() : nullptr)) {
            TDmnData* dmn = master->GetDomain(DomainName());
            if (!dmn) {
                const std::string key = typeRefKey(TypeRef());
                if (!key.empty()) dmn = master->GetDomain(key);
            }
            if (dmn && !dmn->ObjCreated()) dmn->CreateDependDef();
        }
    }
    // A computed column's functions must exist first; each link is deactivated after use.
    if (Computed()) {
        for (std::size_t i = 0; i < fUseOf.size(); ++i) {
            TDependObj* e = fUseOf[i].get();
            if (!e->Active || !dynamic_cast<TUdfData*>(e->Obj)) continue;
            e->Obj->CreateDependDef();
            e->Active = false;
        }
    }
    CreateDefaultSequence();
}

void TFldData::DoAfterCreate() {
    TDbObj::DoAfterCreate();
    // The server made the column's sequence along with it, so the sequence counts as created.
    MarkOwnedSequence(true);
}

void TFldData::DoBeforeDrop() {
    // A label such as orders(id) for the generated script comments.
    const std::string self = OwnName + "(" + ObjName() + ")";
    for (std::size_t i = 0; i < fUseIn.size(); ++i) {
        TDependObj* e = fUseIn[i].get();
        TDbObj* user = e->Obj;
        if (!e->Active || !user || user == this) continue;
        if (dynamic_cast<TPrcData*>(user) || dynamic_cast<TUdfData*>(user)) {
            // Routines are emptied so that they no longer read the column.
            if (!user->Body().empty()) {
                if (TCustomSQLExec* exec = SQLExec())
                    exec->AddComment(GenComment("Empty " + user->ObjName() + " for drop " + self));
                user->SetBody({});
            }
            e->Active = false;
        } else if (auto* fld = dynamic_cast<TFldData*>(user); fld && fld->Computed()) {
            if (TCustomSQLExec* exec = SQLExec())
                exec->AddComment(
                    GenComment("Drop " + fld->OwnName + "(" + fld->ObjName() + ") for drop " + self));
            user->DropDependDef();
            e->Active = false;
        } else if (dynamic_cast<TIdxData*>(user) || dynamic_cast<TCtrData*>(user) ||
                   dynamic_cast<TPblData*>(user)) {
            user->DropDependDef();
            e->Active = false;
        }
    }

    // Every view reading the column's table goes; the view steps create it again later.
    if (auto* target = fObjs ? fObjs->ObjsTarget() : nullptr) {
        for (const auto& entry : target->Viw) {
            TDbObj* viw = entry.Obj.get();
            for (std::size_t i = 0; i < viw->UseOf().size(); ++i) {
                TDependObj* e = viw->UseOf()[i].get();
                // A view's table link is matched by table name alone.
                if (!e->Active || !dynamic_cast<TTblData*>(e->Obj) || e->Obj->ObjName() != OwnName) continue;
                e->Active = false;
                viw->DropDependDef();
            }
        }
    }
    // The base step runs last, after the dependents are handled.
    TDbObj::DoBeforeDrop();
}

void TFldData::DoAfterDrop() {
    TDbObj::DoAfterDrop();
    // The owning table updates its field positions once the column is gone.
    if (auto* tbl = dynamic_cast<TTblData*>(OwnObj)) tbl->UpdateFieldPosition(true);
    // The server drops a serial or identity column's sequence with the column.
    MarkOwnedSequence(false);
}

} // namespace qav::structure
