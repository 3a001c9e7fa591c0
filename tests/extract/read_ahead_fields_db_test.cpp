// The columns read in bulk for all relations of a kind (one statement for all tables, views or
// composite types) are exactly the columns that the statement for one relation reads: every
// field the reader sets, in column order, for every relation.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "access/connection.h"
#include "extract/dbc_pq_connection.h"
#include "extract/pg_extract.h"
#include "structure/db_structure.h"
#include "structure/kinds/fld_data.h"
#include "structure/kinds/tbl_data.h"
#include "tests/support/test_database.h"

using namespace qav;

namespace {

const char* const kFixture = R"sql(
create schema "Kế Toán";
create schema s2;
create domain s2.pos as integer check (value > 0);
create type s2.pair as (a integer, "B c" varchar(10)[], d s2.pos, n numeric(12,4));
create type s2.gone as (a integer, z text, b char(2));
alter type s2.gone drop attribute z;
create type s2.mood as enum ('a', 'b');
create sequence public.shared_seq;
create table public.empty_tbl ();
create table public.dropped (a int, b text, c numeric(10,3) default 1.5, d int);
alter table public.dropped drop column b;
alter table public.dropped add column e varchar(12) default 'x''y';
comment on column public.dropped.c is 'Số lượng';
create table "Kế Toán"."Bảng" (id serial primary key, big bigserial, n int default nextval('public.shared_seq'),
  ident int generated always as identity, g int generated always as (id * 2) stored, arr int[][],
  m s2.mood, p s2.pair, bits bit varying(5), t timestamptz default now(), d date default current_date,
  ch char(3), tz time with time zone, num numeric, num2 numeric(18,2) not null default 0,
  vc varchar(40)[] default '{}', "Mixed Col" text not null default '');
comment on column "Kế Toán"."Bảng"."Mixed Col" is 'Cột tên hoa';
create view "Kế Toán".v1 as select id, arr, m, num2, vc from "Kế Toán"."Bảng";
comment on column "Kế Toán".v1.num2 is 'Tiền';
create view public.v_empty as select;
create table s2.child (extra int) inherits (public.dropped);
create table s2.part (id int, k int) partition by range (k);
create table s2.part_1 partition of s2.part for values from (0) to (10);
create unlogged table s2.unl (a int);
)sql";

/// Every field the column reader sets, as one line per column.
std::string describeColumns(const structure::TTblData& owner) {
    std::ostringstream out;
    for (const auto& e : owner.Flds) {
        const structure::TFldData& f = *e.Obj;
        out << e.Name << '|' << f.ObjName() << '|' << f.OwnName << '|' << f.Description() << '|' << f.Nullable
            << '|' << f.TypeText << '|' << static_cast<int>(f.AttIdentity) << '|'
            << static_cast<int>(f.AttGenerated) << '|' << f.Body() << '|' << f.DefValue() << '|'
            << static_cast<int>(f.FieldType) << '|' << f.TypeRef() << '|' << f.DomainName() << '|'
            << f.CharLength << '|' << f.Precision << '|' << f.Scale << '|' << f.ArrayBounds().size() << '|'
            << f.DefSequence() << '\n';
    }
    return out.str();
}

struct Relation {
    std::string name;
    long long oid = 0;
};

class ReadAheadFields : public ::testing::Test {
protected:
    void SetUp() override {
        db.exec(kFixture);
        session = std::make_unique<access::Connection>(db.conninfo());
        cnn.SetDatabase(session.get());
        st.PGSQLServerOptions()->SetSQLServerVersion(structure::TPGSQLServerVersionType::st_PostgreSQL_14x);
        x.SetDBCConnection(&cnn);
        x.SetDBStructure(&st);
        cnn.SetConnected(true);
        // As in an extraction: names printed schema-qualified.
        session->execute("select pg_catalog.set_config('search_path', '', false)");
        x.PGClassOID = std::stoi(db.scalar("select cast('pg_catalog.pg_class'::regclass as oid)"));
    }

    std::vector<Relation> relations(char relKind) {
        auto r =
            session->execute(std::string("select c.relname, cast(c.oid as bigint) from pg_catalog.pg_class c "
                                         "join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
                                         "where n.nspname in ('public', 's2', 'Kế Toán') and c.relkind = '") +
                             relKind + "' order by 1");
        std::vector<Relation> out;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            out.push_back({PQgetvalue(r.get(), i, 0), std::stoll(PQgetvalue(r.get(), i, 1))});
        return out;
    }

    /// The columns of @p rel read through ExtractFields, as the readers pass the oid: the
    /// signed 32-bit form of "cast(oid as integer)", here the wrapped one when @p wrapped.
    std::string readColumns(const Relation& rel, bool wrapped = false) {
        structure::TTblData owner(st.Objs());
        owner.SetObjName(rel.name);
        x.ExtractFields(&owner, wrapped ? rel.oid - 4294967296LL : rel.oid);
        return describeColumns(owner);
    }

    /// The columns of every relation of @p rels read by one bulk read of the kinds
    /// @p relKinds, in the order of @p rels.
    std::vector<std::string> readInBulk(const std::vector<Relation>& rels, const std::string& relKinds) {
        std::vector<std::unique_ptr<structure::TTblData>> owners;
        extract::TPGDBExtract::FieldOwners byOid;
        for (const Relation& rel : rels) {
            owners.push_back(std::make_unique<structure::TTblData>(st.Objs()));
            owners.back()->SetObjName(rel.name);
            byOid.emplace(rel.oid, owners.back().get());
        }
        x.ExtractFields(byOid, relKinds);
        std::vector<std::string> out;
        for (const auto& owner : owners)
            out.push_back(describeColumns(*owner));
        return out;
    }

    Relation find(char relKind, const std::string& name) {
        for (const Relation& r : relations(relKind))
            if (r.name == name) return r;
        return Relation{};
    }

    test::TestDatabase db;
    std::unique_ptr<access::Connection> session;
    extract::TDBCConnectionPq cnn;
    structure::TDBStructure st;
    extract::TPGDBExtract x;
};

TEST_F(ReadAheadFields, GivesTheColumnsOfOneStatementPerRelation) {
    for (const auto& [kind, kinds] : {std::pair{'r', "{r,p}"}, {'v', "{v,m}"}, {'c', "{c}"}}) {
        SCOPED_TRACE(std::string("relation kind ") + kind);
        const std::vector<Relation> rels = relations(kind);
        ASSERT_FALSE(rels.empty());
        std::vector<std::string> oneByOne;
        for (const Relation& rel : rels) {
            oneByOne.push_back(readColumns(rel));
            EXPECT_EQ(readColumns(rel, true), oneByOne.back()) << rel.name << " (oid as a negative integer)";
        }
        EXPECT_EQ(readInBulk(rels, kinds), oneByOne);
    }
}

TEST_F(ReadAheadFields, CoversTheColumnKindsOfTheFixture) {
    const std::string table = readInBulk({find('r', "Bảng")}, "{r,p}").front();
    EXPECT_NE(table.find("id|id|Bảng||0|integer|0|0|||" +
                         std::to_string(static_cast<int>(structure::TDBFieldType::iftSerial))),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("|nextval('public.shared_seq'::regclass)|"), std::string::npos) << table;
    EXPECT_NE(table.find("Mixed Col|Mixed Col|Bảng|Cột tên hoa|0|text|"), std::string::npos) << table;
    // Dropped columns stay out; a relation without columns reads none.
    EXPECT_EQ(readInBulk({find('r', "dropped")}, "{r,p}").front().find("|b|"), std::string::npos);
    EXPECT_EQ(readInBulk({find('r', "empty_tbl")}, "{r,p}").front(), "");
    // A relation of another kind than the ones read gets no columns.
    EXPECT_EQ(readInBulk({find('r', "Bảng")}, "{v,m}").front(), "");
}

} // namespace
