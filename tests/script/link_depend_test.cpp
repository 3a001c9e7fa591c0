// The parser's linking pass: indexes, constraints, foreign keys to keys, operator classes,
// conversions and sequence-drawing column defaults.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/pg_sql_parser.h"
#include "structure/depend_obj.h"
#include "structure/kinds/all_kinds.h"
#include "structure/objs.h"

namespace qav::script {
namespace {

using structure::TConstraintType;
using structure::TCtrData;
using structure::TDbObj;
using structure::TFldData;
using structure::TIdxData;
using structure::TTblData;

// True only when the link is recorded on both ends: used appears in user's UseOf and user in
// used's UseIn. A pass that filled only one side fails this check.
bool uses(const TDbObj* user, const TDbObj* used) {
    bool there = false;
    for (const auto& e : user->UseOf())
        if (e->Obj == used) there = true;
    bool back = false;
    for (const auto& e : used->UseIn())
        if (e->Obj == user) back = true;
    return there && back;
}

class LinkPass : public ::testing::Test {
protected:
    // public.customers and sales.customers share a name in different schemas, which the foreign
    // key tests use to check that the referenced key is looked up by schema as well as by table
    // name.
    LinkPass() {
        customers = addTable("public", "customers", {"id", "name"});
        orders = addTable("public", "orders", {"id", "customer_id", "code", "voucher_no", "ref_no"});
        salesCustomers = addTable("sales", "customers", {"id"});
    }

    // Builds a table whose fields carry the table name in OwnName, hands ownership to objs and
    // returns the stored object, which the tests then use as a link target.
    TTblData* addTable(const std::string& schema, const std::string& name,
                       const std::vector<std::string>& cols) {
        auto t = std::make_unique<TTblData>(&objs);
        t->SetSchema(schema);
        t->SetObjName(name);
        for (const auto& c : cols) {
            auto f = std::make_unique<TFldData>(&objs, t.get());
            f->SetObjName(c);
            f->OwnName = name;
            t->AddFld(std::move(f));
        }
        return static_cast<TTblData*>(objs.AddObj(std::move(t)));
    }

    // The reference arguments default to empty and stay so for every kind but a foreign key.
    TCtrData* addConstraint(TConstraintType type, const std::string& schema, const std::string& table,
                            const std::string& name, const std::vector<std::string>& cols,
                            const std::string& refSchema = {}, const std::string& refTable = {},
                            const std::vector<std::string>& refCols = {}) {
        auto c = std::make_unique<TCtrData>(&objs);
        c->SetctType(type);
        c->SetSchema(schema);
        c->SetTblName(table);
        c->SetObjName(name);
        for (const auto& f : cols)
            c->Flds.Add(f);
        c->SetRefSchema(refSchema);
        c->SetRefTblName(refTable);
        for (const auto& f : refCols)
            c->RefFlds.Add(f);
        return static_cast<TCtrData*>(objs.AddObj(std::move(c)));
    }

    TFldData* col(TTblData* t, const std::string& name) { return t->Flds.Find(name); }

    structure::TObjs objs;
    // Declared after objs, so objs is already constructed when the parser receives its address;
    // members are initialised in declaration order.
    TPGSQLParser parser{&objs};
    TTblData* customers = nullptr;
    TTblData* orders = nullptr;
    TTblData* salesCustomers = nullptr;
};

TEST_F(LinkPass, IndexesLinkToTheirTableAndTheColumnsTheyName) {
    auto plain = std::make_unique<TIdxData>(&objs);
    plain->SetSchema("public");
    plain->TblName = "orders";
    plain->SetObjName("ix_orders_customer");
    plain->Flds.Add("customer_id");
    // A column the table lacks: linking must pass over it without making a link.
    plain->Flds.Add("no_such_column");
    auto* ixPlain = static_cast<TIdxData*>(objs.AddObj(std::move(plain)));

    auto expr = std::make_unique<TIdxData>(&objs);
    expr->SetSchema("public");
    expr->TblName = "orders";
    expr->SetObjName("ix_orders_code");
    // A key given only as expression text, so its columns come from reading that text and the
    // predicate: code from lower((code)::text) and customer_id from (customer_id > 0).
    expr->Keys.push_back({{}, "lower((code)::text)", false, false, {}, {}});
    expr->Predicate = "(customer_id > 0)";
    auto* ixExpr = static_cast<TIdxData*>(objs.AddObj(std::move(expr)));

    parser.Link_Depend();

    EXPECT_TRUE(uses(ixPlain, orders));
    EXPECT_TRUE(uses(ixPlain, col(orders, "customer_id")));
    EXPECT_EQ(ixPlain->UseOf().size(), 2u); // the missing column makes no link
    EXPECT_TRUE(uses(ixExpr, orders));
    EXPECT_TRUE(uses(ixExpr, col(orders, "code")));
    EXPECT_TRUE(uses(ixExpr, col(orders, "customer_id")));
    EXPECT_EQ(ixExpr->UseOf().size(), 3u); // neither "lower" nor the type "text"
}

TEST_F(LinkPass, ConstraintsLinkToTablesColumnsAndTheReferencedKey) {
    // Both primary keys are named customers_pkey; only the schema tells them apart.
    TCtrData* pk = addConstraint(TConstraintType::ctPKey, "public", "customers", "customers_pkey", {"id"});
    TCtrData* salesPk =
        addConstraint(TConstraintType::ctPKey, "sales", "customers", "customers_pkey", {"id"});
    TCtrData* uq =
        addConstraint(TConstraintType::ctUnique, "public", "customers", "customers_name_key", {"name"});
    TCtrData* fk = addConstraint(TConstraintType::ctFKey, "public", "orders", "orders_customer_fk",
                                 {"customer_id"}, "public", "customers", {"id"});
    // No referenced schema: the constraint's own schema is meant.
    TCtrData* fkOwn = addConstraint(TConstraintType::ctFKey, "sales", "orders_s", "fk_s", {"customer_id"}, "",
                                    "customers", {"id"});
    TCtrData* chk =
        addConstraint(TConstraintType::ctCheck, "public", "orders", "orders_code_check", {"code"});

    parser.Link_Depend();

    EXPECT_TRUE(uses(pk, customers));
    EXPECT_TRUE(uses(pk, col(customers, "id")));
    EXPECT_TRUE(uses(uq, col(customers, "name")));
    EXPECT_TRUE(uses(chk, orders));
    EXPECT_TRUE(uses(chk, col(orders, "code")));

    // The foreign key links to its own table and column, to the referenced table and column, and
    // to the key whose columns match the referenced list: pk with {id}, not uq with {name}, and
    // not salesPk, which lives in the sales schema.
    EXPECT_TRUE(uses(fk, orders));
    EXPECT_TRUE(uses(fk, col(orders, "customer_id")));
    EXPECT_TRUE(uses(fk, customers));
    EXPECT_TRUE(uses(fk, col(customers, "id")));
    EXPECT_TRUE(uses(fk, pk));
    EXPECT_FALSE(uses(fk, uq));      // other columns
    EXPECT_FALSE(uses(fk, salesPk)); // same table name in another schema

    // With no referenced schema the reference resolves in the constraint's own schema, sales, so
    // fkOwn reaches sales.customers and salesPk rather than the public ones.
    EXPECT_TRUE(uses(fkOwn, salesCustomers));
    EXPECT_TRUE(uses(fkOwn, salesPk));
    EXPECT_FALSE(uses(fkOwn, pk));
}

TEST_F(LinkPass, ColumnDrawingFromAnotherSequenceUsesIt) {
    // Each sequence is added in public; the column defaults below name them through nextval.
    auto addSeq = [&](const std::string& name) {
        auto s = std::make_unique<structure::TGnrData>(&objs);
        s->SetSchema("public");
        s->SetObjName(name);
        return objs.AddObj(std::move(s));
    };
    TDbObj* voucher = addSeq("voucher_seq");
    TDbObj* quoted = addSeq("Ref Seq");
    // Unqualified, so the name resolves in the public schema.
    col(orders, "voucher_no")->SetDefValue("nextval('voucher_seq'::regclass)");
    // The name sits inside a concatenation, schema-qualified and double-quoted, and still resolves
    // to the sequence named Ref Seq.
    col(orders, "ref_no")->SetDefValue("('R'::text || nextval('public.\"Ref Seq\"'::regclass))");
    // Names a sequence that does not exist.
    col(orders, "code")->SetDefValue("nextval('public.missing_seq'::regclass)");

    parser.Link_Depend();

    EXPECT_TRUE(uses(col(orders, "voucher_no"), voucher));
    EXPECT_TRUE(uses(col(orders, "ref_no"), quoted));
    // A default naming a missing sequence gets no link and, as the next check shows, adds no
    // message.
    EXPECT_TRUE(col(orders, "code")->UseOf().empty());
    EXPECT_EQ(parser.MsgMngr().MsgCount(), 0);
}

TEST_F(LinkPass, OperatorClassesAndConversionsLinkToWhatTheyName) {
    auto opr = std::make_unique<structure::TOprData>(&objs);
    opr->SetSchema("public");
    opr->SetObjName("===");
    opr->LeftArg = "int4";
    opr->RightArg = "int4";
    opr->Proc = "int4_eq_fn";
    TDbObj* oper = objs.AddObj(std::move(opr));

    auto fn = std::make_unique<structure::TPrcData>(&objs);
    fn->SetSchema("public");
    fn->SetObjName("int4_eq_fn");
    TDbObj* func = objs.AddObj(std::move(fn));
    auto conv = std::make_unique<structure::TPrcData>(&objs);
    conv->SetSchema("public");
    conv->SetObjName("my_conv_fn");
    TDbObj* convFunc = objs.AddObj(std::move(conv));

    auto opc = std::make_unique<structure::TOpcData>(&objs);
    opc->SetSchema("public");
    opc->SetObjName("int4_ops2");
    opc->IdxMethod = "btree";
    // The member is built with opc as its owner before opc moves into objs; moving the unique_ptr
    // keeps the object at the same address, so that owner pointer stays valid.
    auto member = std::make_unique<structure::TOpcOprData>(opc.get());
    // The member is matched by operator name and both argument types, which together point at the
    // === operator over int4.
    member->ObjName = "===";
    member->lArg = "int4";
    member->rArg = "int4";
    opc->Opr.push_back(std::move(member));
    TDbObj* opclass = objs.AddObj(std::move(opc));

    auto cnv = std::make_unique<structure::TCnvData>(&objs);
    cnv->SetSchema("public");
    cnv->SetObjName("my_conv");
    cnv->ConvFunc = "my_conv_fn";
    TDbObj* conversion = objs.AddObj(std::move(cnv));

    parser.Link_Depend();

    // Each object links to what it names: the operator class to its member operator, the operator
    // to its Proc, the conversion to its ConvFunc.
    EXPECT_TRUE(uses(opclass, oper));
    EXPECT_TRUE(uses(oper, func));
    EXPECT_TRUE(uses(conversion, convFunc));
}

TEST_F(LinkPass, RunningTwiceMakesNoSecondPair) {
    TCtrData* pk = addConstraint(TConstraintType::ctPKey, "public", "customers", "customers_pkey", {"id"});
    // A second pass must find the links already there and add none.
    parser.Link_Depend();
    parser.Link_Depend();
    EXPECT_EQ(pk->UseOf().size(), 2u); // the table and its column
    // customers is used only by the key; the key's link to the id column is recorded on the
    // column, not on the table.
    EXPECT_EQ(customers->UseIn().size(), 1u);
}

} // namespace
} // namespace qav::script
