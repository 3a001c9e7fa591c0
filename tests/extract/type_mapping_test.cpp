// The catalog type mapping: type names as format_type prints them become field types, lengths,
// precisions, array bounds and, for any other type, a domain name and type reference.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/pg_extract.h"
#include "structure/kinds/fld_data.h"

namespace {

using qav::extract::TPGDBExtract;
using qav::structure::TArrayBound;
using qav::structure::TDBFieldType;
using qav::structure::TFldData;

struct MapCase {
    const char* name;
    TDBFieldType type;
};

// Each mapped name is passed with zero length, precision and scale, so only the field type is
// under test. The other checks show that none of these names gives a domain name, a type reference
// or array bounds.
TEST(TypeMapping, EveryMappedNameGivesItsFieldType) {
    // Several spellings share one type. "int", "int4" and "integer" all give iftInteger, and
    // "bpchar" and "character" both give iftChar. "float4" gives iftReal and "float8" gives
    // iftDoublePrecision, while "float" and "double" keep field types of their own.
    const std::vector<MapCase> cases = {
        {"bigint", TDBFieldType::iftBigInt},
        {"char", TDBFieldType::iftChar},
        {"bpchar", TDBFieldType::iftChar},
        {"cstring", TDBFieldType::iftCstring},
        {"decimal", TDBFieldType::iftDecimal},
        {"double", TDBFieldType::iftDouble},
        {"float", TDBFieldType::iftFloat},
        {"float4", TDBFieldType::iftReal},
        {"float8", TDBFieldType::iftDoublePrecision},
        {"int", TDBFieldType::iftInteger},
        {"int2", TDBFieldType::iftSmallInt},
        {"int4", TDBFieldType::iftInteger},
        {"int8", TDBFieldType::iftBigInt},
        {"integer", TDBFieldType::iftInteger},
        {"bit", TDBFieldType::iftBit},
        {"money", TDBFieldType::iftMoney},
        {"numeric", TDBFieldType::iftNumeric},
        {"real", TDBFieldType::iftReal},
        {"smallint", TDBFieldType::iftSmallInt},
        {"time", TDBFieldType::iftTime},
        {"timestamp", TDBFieldType::iftTimeStamp},
        {"varchar", TDBFieldType::iftVarchar},
        {"varbit", TDBFieldType::iftVarBit},
        {"clob", TDBFieldType::iftClob},
        {"dbclob", TDBFieldType::iftDbClob},
        {"blob", TDBFieldType::iftBlob},
        {"vargraphic", TDBFieldType::iftVarGraphic},
        {"graphic", TDBFieldType::iftGraphic},
        {"date", TDBFieldType::iftDate},
        {"bytea", TDBFieldType::iftByteA},
        {"text", TDBFieldType::iftText},
        {"double precision", TDBFieldType::iftDoublePrecision},
        {"character varying", TDBFieldType::iftVarchar},
        {"character", TDBFieldType::iftChar},
        {"bool", TDBFieldType::iftBoolean},
        {"boolean", TDBFieldType::iftBoolean},
        {"timestamp without time zone", TDBFieldType::iftTimeStamp},
        {"time without time zone", TDBFieldType::iftTime},
        {"timestamptz", TDBFieldType::iftTimeStampTZ},
        {"timestamp with time zone", TDBFieldType::iftTimeStampTZ},
        {"time with time zone", TDBFieldType::iftTimeTZ},
        {"oid", TDBFieldType::iftOID},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE adds the name to any failure, since the checks below read the same for
        // every case.
        SCOPED_TRACE(c.name);
        // A fresh field for each case, so nothing set for an earlier name carries over into the
        // next.
        TFldData f(nullptr, nullptr);
        TPGDBExtract::ApplyTypeMapping(f, c.name, 0, 0, 0);
        EXPECT_EQ(f.FieldType, c.type);
        EXPECT_TRUE(f.DomainName.empty());
        EXPECT_TRUE(f.TypeRef.empty());
        EXPECT_TRUE(f.ArrayBounds.empty());
    }
}

// The domain name and the type reference differ only where quotes around the whole name are
// removed.
struct OtherCase {
    const char* name;
    const char* domainName;
    const char* typeRef;
};

TEST(TypeMapping, OtherNamesBecomeDomainsWithTheirTypeReference) {
    // The array suffix is removed from both fields: "ketoan.ma_tk[]" gives "ketoan.ma_tk" as
    // domain name and as type reference.
    const std::vector<OtherCase> cases = {
        {"uuid", "uuid", "uuid"},
        {"interval", "interval", "interval"},
        {"bit varying", "bit varying", "bit varying"},
        {"ketoan.ma_tk", "ketoan.ma_tk", "ketoan.ma_tk"},
        // Quotes are removed only when they enclose the whole name.
        {"\"Status\"", "Status", "\"Status\""},
        {"public.\"Status\"", "public.\"Status\"", "public.\"Status\""},
        // Case-sensitive lookup: an upper-case spelling is no mapped name.
        {"INTEGER", "INTEGER", "INTEGER"},
        {"ketoan.ma_tk[]", "ketoan.ma_tk", "ketoan.ma_tk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFldData f(nullptr, nullptr);
        // Nonzero length 12, precision 5 and scale 2 are passed, so a domain that kept any length
        // or precision would fail the zero checks below.
        TPGDBExtract::ApplyTypeMapping(f, c.name, 12, 5, 2);
        EXPECT_EQ(f.FieldType, TDBFieldType::iftDomain);
        EXPECT_EQ(f.DomainName, c.domainName);
        EXPECT_EQ(f.TypeRef, c.typeRef);
        EXPECT_EQ(f.CharLength, 0);
        EXPECT_EQ(f.Precision, 0);
    }
}

TEST(TypeMapping, LengthsGoOnlyToTheTypesThatTakeThem) {
    struct Case {
        const char* name;
        int charLength, precision, scale;
    };
    // Every case gets the same 40, 18 and 2. Character, varbit, blob, clob and graphic types keep
    // the length 40 alone. Numeric and decimal keep precision 18 and scale 2. Integer, text, bit
    // and the unmapped uuid keep none of them; note that bit drops the length that varbit keeps.
    const std::vector<Case> cases = {
        {"character varying", 40, 0, 0},
        {"character", 40, 0, 0},
        {"varbit", 40, 0, 0},
        {"blob", 40, 0, 0},
        {"clob", 40, 0, 0},
        {"graphic", 40, 0, 0},
        {"numeric", 0, 18, 2},
        {"decimal", 0, 18, 2},
        {"integer", 0, 0, 0},
        {"text", 0, 0, 0},
        {"bit", 0, 0, 0},
        {"uuid", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFldData f(nullptr, nullptr);
        TPGDBExtract::ApplyTypeMapping(f, c.name, 40, 18, 2);
        EXPECT_EQ(f.CharLength, c.charLength);
        EXPECT_EQ(f.Precision, c.precision);
        EXPECT_EQ(f.Scale, c.scale);
    }
}

TEST(TypeMapping, ArraySuffixesBecomeBoundsAndReplaceOldOnes) {
    TFldData f(nullptr, nullptr);
    // Three preset bounds, so that keeping or appending to them would give a different list from
    // the one expected.
    f.ArrayBounds = {TArrayBound{0, 9}, TArrayBound{0, 9}, TArrayBound{0, 9}};
    TPGDBExtract::ApplyTypeMapping(f, "integer[]", 0, 0, 0);
    EXPECT_EQ(f.FieldType, TDBFieldType::iftInteger);
    // One "[]" gives one bound {1, 0}, and the element type maps as it would without the suffix.
    EXPECT_EQ(f.ArrayBounds, (std::vector<TArrayBound>{{1, 0}}));

    // The same field again: two suffixes give two bounds, and these replace the single bound left
    // by "integer[]".
    TPGDBExtract::ApplyTypeMapping(f, "text[][]", 0, 0, 0);
    EXPECT_EQ(f.FieldType, TDBFieldType::iftText);
    EXPECT_EQ(f.ArrayBounds, (std::vector<TArrayBound>{{1, 0}, {1, 0}}));

    TFldData g(nullptr, nullptr);
    // The length 20 survives the suffix, so the length rule sees the element type "character
    // varying".
    TPGDBExtract::ApplyTypeMapping(g, "character varying[]", 20, 0, 0);
    EXPECT_EQ(g.FieldType, TDBFieldType::iftVarchar);
    EXPECT_EQ(g.CharLength, 20);
    EXPECT_EQ(g.ArrayBounds.size(), 1U);
}

} // namespace
