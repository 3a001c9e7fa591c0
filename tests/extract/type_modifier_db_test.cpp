// The reader decodes length, precision and scale from the type modifier on the client; the
// decoded values must be those of the server's information_schema functions for every type the
// type mapping knows, with and without modifier, as arrays and under domains.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/type_modifier.h"
#include "tests/support/test_database.h"

using namespace qav;

namespace {

const char* const kColumns = R"sql(
create domain d_vc as varchar(12);
create domain d_num as numeric(9,3);
create domain d_arr as numeric(5,1)[];
create table t (
  c1 varchar(40), c2 varchar, c3 char(3), c4 char, c5 "char", c6 bit(7), c7 bit varying(5), c8 bit varying,
  c9 numeric(18,2), c10 numeric(1000,0), c11 numeric(5,-2), c12 numeric(3,5), c13 numeric, c14 smallint,
  c15 integer, c16 bigint, c17 real, c18 double precision, c19 text, c20 bytea, c21 date,
  c22 time(3), c23 timestamp(0), c24 timestamptz, c25 timetz(2), c26 boolean, c27 money, c28 oid,
  c30 interval(2), c31 uuid, c32 json,
  a1 varchar(9)[], a2 numeric(12,4)[][], a3 bit(2)[], a4 integer[], a5 char(1)[], a6 text[],
  d1 d_vc, d2 d_num, d3 d_arr, d4 d_vc[]
);
)sql";

TEST(TypeModifierDbTest, DecodesAsTheInformationSchemaFunctions) {
    test::TestDatabase db;
    db.exec(kColumns);
    // The column's type, or its element type for an array, with the column's modifier: what
    // the column reader decodes.
    const auto rows = db.rows(R"sql(
select a.attname, x.typ, a.atttypmod,
coalesce(information_schema._pg_char_max_length(x.typ, a.atttypmod), 0),
coalesce(information_schema._pg_numeric_precision(x.typ, a.atttypmod), 0),
coalesce(information_schema._pg_numeric_scale(x.typ, a.atttypmod), 0)
from pg_catalog.pg_attribute a
join pg_catalog.pg_type t on t.oid = a.atttypid
cross join lateral (select case when t.typcategory = 'A' then t.typelem else a.atttypid end as typ) x
where a.attrelid = 't'::regclass and a.attnum > 0
union all
select 'domain ' || t.typname, t.typbasetype, t.typtypmod,
coalesce(information_schema._pg_char_max_length(t.typbasetype, t.typtypmod), 0),
coalesce(information_schema._pg_numeric_precision(t.typbasetype, t.typtypmod), 0),
coalesce(information_schema._pg_numeric_scale(t.typbasetype, t.typtypmod), 0)
from pg_catalog.pg_type t where t.typtype = 'd' and t.typname like 'd\_%'
order by 1)sql");
    ASSERT_EQ(rows.size(), 44U);
    int modified = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r[0]);
        const long long typ = std::stoll(r[1]);
        const int typmod = std::stoi(r[2]);
        if (typmod != -1) ++modified;
        EXPECT_EQ(extract::typeCharLength(typ, typmod), std::stoi(r[3]));
        EXPECT_EQ(extract::typeNumericPrecision(typ, typmod), std::stoi(r[4]));
        EXPECT_EQ(extract::typeNumericScale(typ, typmod), std::stoi(r[5]));
    }
    // The fixture exercises the modifiers, not only their absence.
    EXPECT_GT(modified, 15);
}

} // namespace
