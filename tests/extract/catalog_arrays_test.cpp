// The catalog's number arrays as the server prints them, read back as numbers.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "extract/catalog_arrays.h"

using namespace qav;

namespace {

TEST(CatalogArraysTest, VectorsAndArraysReadAsNumbers) {
    struct Case {
        const char* text;
        std::vector<std::int64_t> numbers;
    };
    const std::vector<Case> cases = {
        {"", {}},                       // NULL reads as empty text
        {"{}", {}},                     // an empty array
        {"1", {1}},                     // int2vector of one column
        {"3 0 12", {3, 0, 12}},         // with an expression key (0)
        {"{2,1}", {2, 1}},              // conkey as int2[]
        {"{-6,3}", {-6, 3}},            // a system column in a check's key
        {"1978 3126", {1978, 3126}},    // oidvector of operator classes
        {"4294967295", {4294967295LL}}, // the largest oid
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(extract::catalogNumbers(c.text), c.numbers);
    }
    for (const char* bad : {"{a,b}", "1 -", "[0:1]={1,2}", "NULL"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(extract::catalogNumbers(bad), std::invalid_argument);
    }
}

TEST(CatalogArraysTest, ElementsPastTheEndReadAsNone) {
    const std::vector<std::int64_t> v{5, 7};
    EXPECT_EQ(extract::elementOr0(v, 1), 7);
    EXPECT_EQ(extract::elementOr0(v, 2), 0);
    EXPECT_EQ(extract::elementOr0({}, 0), 0);
}

TEST(CatalogArraysTest, ReplacedTextReplacesEveryOccurrence) {
    EXPECT_EQ(extract::replacedText("a.x, b.x", ".x", ".y"), "a.y, b.y");
    // A replacement holding the text it replaces does not loop.
    EXPECT_EQ(extract::replacedText("i.n, i.n", "i.n", "i.n as n"), "i.n as n, i.n as n");
    EXPECT_EQ(extract::replacedText("and c.p = 0 and", " and c.p = 0", ""), "and c.p = 0 and");
    EXPECT_EQ(extract::replacedText("x and c.p = 0", " and c.p = 0", ""), "x");
}

} // namespace
