#include "structure/kinds/fld_data.h"

#include <array>

#include "structure/custom_objs.h"
#include "structure/kinds/dmn_data.h"
#include "structure/kinds/gnr_data.h"
#include "structure/kinds/tbl_data.h"
#include "structure/objs.h"

namespace qav::structure {

const std::string& DBFieldTypeName(TDBFieldType t) {
    static const std::array<std::string, kDBFieldTypeCount> names = {
        "",
        "INTEGER",
        "BIGINT",
        "FLOAT",
        "DOUBLE PRECISION",
        "FLOAT4",
        "FLOAT8",
        "DECFLOAT",
        "TINYINT",
        "REAL",
        "DOUBLE",
        "NUMBER",
        "LONG",
        "LONG RAW",
        "VARCHAR",
        "CHAR",
        "LONG VARCHAR",
        "VARCHAR2",
        "DATE",
        "TIME",
        "TIMESTAMP",
        "TIME",
        "TIMESTAMP",
        "DATETIME",
        "DATETIME2",
        "SMALLDATETIME",
        "DATETIMEOFFSET",
        "GRAPHIC",
        "VARGRAPHIC",
        "GEOMETRY",
        "POINT",
        "CURVE",
        "LINESTRING",
        "SURFACE",
        "POLYGON",
        "GEOMETRYCOLLECTION",
        "MULTIPOINT",
        "MULTICURVE",
        "MULTILINESTRING",
        "MULTISURFACE",
        "MULTIPOLYGON",
        "BLOB",
        "CLOB",
        "DBCLOB",
        "BINARY",
        "LONGBINARY",
        "NUMERIC",
        "DECIMAL",
        "TEXT",
        "NCHAR",
        "NVARCHAR",
        "NVARCHAR2",
        "NTEXT",
        "NCLOB",
        "SMALLINT",
        "QUAD",
        "CSTRING",
        "NATIONAL CHAR",
        "RAW",
        "ROWID",
        "UROWID",
        "MEDIUMINT",
        "YEAR",
        "TINYBLOB",
        "MEDIUMBLOB",
        "LONGBLOB",
        "TINYTEXT",
        "MEDIUMTEXT",
        "LONGTEXT",
        "ENUM",
        "SET",
        "BIT",
        "VARBIT",
        "MONEY",
        "SMALLMONEY",
        "GUID",
        "VARBINARY",
        "IMAGE",
        "BFILE",
        "UNIQUEIDENTIFIER",
        "SYSNAME",
        "SQLVARIANT",
        "CURSOR",
        "CURSOR VARYING",
        "TABLE",
        "XML",
        "INTERVAL YEAR TO MONTH",
        "INTERVAL DAY TO SECOND",
        "SERIAL",
        "BIGSERIAL",
        "BYTEA",
        "INTERVAL",
        "INT2",
        "INT4",
        "INT8",
        "OID",
        "BOOLEAN",
        "",
    };
    return names.at(static_cast<std::size_t>(t));
}

TFldData::TFldData(TCustomObjs* aObjs, TDbObj* aOwnObj) : TDbObj(aObjs), OwnObj(aOwnObj) {
    fObjType = TDbObject::dboField;
    if (dynamic_cast<TTblData*>(aOwnObj) != nullptr) SeqData = std::make_unique<TGnrData>(aObjs, this);
}

TFldData::~TFldData() = default;

TDmnData* TFldData::GetDmnData() const {
    if (FieldType != TDBFieldType::iftDomain) return nullptr;
    auto* objs = dynamic_cast<TObjs*>(Objs());
    return objs ? objs->GetDomain(DomainName) : nullptr;
}

bool TFldData::IsCharType() const {
    switch (FieldType) {
    case TDBFieldType::iftVarchar:
    case TDBFieldType::iftChar:
    case TDBFieldType::iftNChar:
    case TDBFieldType::iftCstring:
        return true;
    case TDBFieldType::iftBlob:
        return BlobSubType == 1;
    case TDBFieldType::iftDomain: {
        const TDmnData* d = GetDmnData();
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
    DomainName = f.DomainName;
    DomainSchema = f.DomainSchema;
    CharSet = f.CharSet;
    CharSetID = f.CharSetID;
    SetBody(f.Body());
    Collation = f.Collation;
    CollationID = f.CollationID;
    BlobSubType = f.BlobSubType;
    BlobSubTypeIdent = f.BlobSubTypeIdent;
    BlobSegSize = f.BlobSegSize;
    TypeOf = f.TypeOf;
    TypeOfTbl = f.TypeOfTbl;
    TypeOfFld = f.TypeOfFld;
    TypeText = f.TypeText;
    TypeRef = f.TypeRef;
}

void TFldData::Assign(const TFldData& f) {
    SetObjName(f.ObjName());
    AssignDataType(f);
    Nullable = f.Nullable;
    Position = f.Position;
    FDefValue = f.FDefValue;
    DefSequence = f.DefSequence;
    Exists = f.Exists;
    Compare = f.Compare;
    CheckDef = f.CheckDef;
    CtrName = f.CtrName;
    SetDescription(f.Description());
    Unsigned = f.Unsigned;
    ZeroFill = f.ZeroFill;
    Binary = f.Binary;
    AutoInc = f.AutoInc;
    ArrayBounds = f.ArrayBounds;
    InOut = f.InOut;
    FncByValue = f.FncByValue;
    FncByDescriptor = f.FncByDescriptor;
    FncParameter = f.FncParameter;
    FncDeterministic = f.FncDeterministic;
    IndexSortType = f.IndexSortType;
    EnumValues = f.EnumValues;
    Identity = f.Identity;
    IdentitySeed = f.IdentitySeed;
    IdentityIncrement = f.IdentityIncrement;
    Generated = f.Generated;
    GeneratedAs = f.GeneratedAs;
    NotForReplication = f.NotForReplication;
    RowGuidCol = f.RowGuidCol;
    RuleName = f.RuleName;
    Persisted = f.Persisted;
    XmlBody = f.XmlBody;
    RefToType = f.RefToType;
    WithTimeZone = f.WithTimeZone;
    WithLocalTimeZone = f.WithLocalTimeZone;
    KeyName = f.KeyName;
    Logged = f.Logged;
    Compact = f.Compact;
    ForBitData = f.ForBitData;
    JavaLang = f.JavaLang;
    JavaLangType = f.JavaLangType;
    AttIdentity = f.AttIdentity;
    AttGenerated = f.AttGenerated;
}

} // namespace qav::structure
