// How qav-schema prints a structure: field escaping, line layout, columns under their owner.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "apps/qav-schema/schema_output.h"
#include "structure/db_structure.h"
#include "structure/kinds/fld_data.h"
#include "structure/kinds/sch_data.h"
#include "structure/kinds/tbl_data.h"
#include "structure/objs.h"

using namespace qav;

TEST(SchemaOutput, FieldsAreEscapedSoThatEachObjectIsOneLine) {
    struct Case {
        const char* in;
        const char* text;
        const char* json;
    };
    const Case cases[] = {
        {"plain", "plain", "\"plain\""},
        {"a\r\nb\nc\rd", "a\\nb\\nc\\nd", "\"a\\nb\\nc\\nd\""},
        {"tab\there", "tab\\there", "\"tab\\there\""},
        {"back\\slash", "back\\\\slash", "\"back\\\\slash\""},
        {"\"Status\"", "\"Status\"", "\"\\\"Status\\\"\""},
        {"\x01", "\x01", "\"\\u0001\""},
        {"Tài khoản", "Tài khoản", "\"Tài khoản\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(schema::escapeTextField(c.in), c.text) << c.in;
        EXPECT_EQ(schema::jsonString(c.in), c.json) << c.in;
    }
}

// The tables are added zeta first and the schema last, yet the text starts with the schema, then
// alpha, then zeta, so the order comes from the container and not from insertion.
TEST(SchemaOutput, ObjectsInContainerOrderWithColumnsIndentedUnderTheirTable) {
    structure::TDBStructure st;
    st.SetDatabaseType(structure::TDatabaseType::dbPostgreSQL);
    auto* objs = st.Objs();
    for (const char* name : {"zeta", "alpha"}) {
        auto t = std::make_unique<structure::TTblData>(objs);
        t->SetObjName(name);
        t->SetSchema("public");
        for (const char* col : {"id", "ten"}) {
            // Each column is built with its table as owner and added before the table is moved
            // into objs, so the table goes in whole.
            auto f = std::make_unique<structure::TFldData>(objs, t.get());
            f->SetObjName(col);
            t->AddFld(std::move(f));
        }
        objs->AddObj(std::move(t));
    }
    auto s = std::make_unique<structure::TSchData>(objs);
    s->SetObjName("public");
    objs->AddObj(std::move(s));

    std::ostringstream text;
    schema::writeStructureText(text, *objs);
    std::istringstream lines(text.str());
    std::vector<std::string> heads;
    for (std::string line; std::getline(lines, line);) {
        // kind, key and the start of the Def field
        const auto second = line.find('\t', line.find('\t') + 1);
        // If a line had no second tab, substr would take the whole line, so the test stops here
        // instead.
        ASSERT_NE(second, std::string::npos) << line;
        heads.push_back(line.substr(0, second));
    }
    EXPECT_EQ(heads, (std::vector<std::string>{"schema\tpublic", "table\tpublic.alpha", "  column\tid",
                                               "  column\tten", "table\tpublic.zeta", "  column\tid",
                                               "  column\tten"}));

    std::ostringstream json;
    schema::writeStructureJson(json, *objs);
    const std::string doc = json.str();
    // rfind with start position 0 can only match at 0, so this checks that the document begins
    // with the objects array.
    EXPECT_EQ(doc.rfind("{\"objects\":[", 0), 0U);
    EXPECT_NE(doc.find("{\"kind\":\"table\",\"key\":\"public.alpha\",\"def\":"), std::string::npos);
    // The columns appear nested under their table as a "columns" array of objects with the same
    // kind, key and def layout.
    EXPECT_NE(doc.find("\"columns\":[{\"kind\":\"column\",\"key\":\"id\",\"def\":"), std::string::npos);
    // The JSON keeps the same container order as the text: alpha's first mention comes before
    // zeta's.
    EXPECT_LT(doc.find("public.alpha"), doc.find("public.zeta"));
}
