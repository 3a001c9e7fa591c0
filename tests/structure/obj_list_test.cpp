// The keyed object list against a plain ordered map: additions in any order, interleaved with
// lookups, duplicates, reads by position, removals and iteration give what sorted insertion
// gives, in both key comparisons.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "structure/db_obj.h"
#include "structure/obj_list.h"

namespace qav::structure {
namespace {

/// Key order of the list: byte order, or ASCII case-folded.
struct KeyLess {
    bool caseSensitive = true;
    // Upper-cases ASCII letters only in case-insensitive mode, casting through unsigned char so
    // bytes above 127 are valid toupper arguments.
    std::string fold(const std::string& s) const {
        std::string r = s;
        if (!caseSensitive)
            for (char& c : r)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return r;
    }
    // Keys equal after folding compare equal, so the model treats them as duplicates, as the list
    // does when case-insensitive.
    bool operator()(const std::string& a, const std::string& b) const { return fold(a) < fold(b); }
};

// Compares the list with the model position by position, key and object, then checks that
// iteration yields as many entries.
void expectSame(const TObjList& list, const std::map<std::string, TDbObj*, KeyLess>& model) {
    ASSERT_EQ(list.Count(), static_cast<int>(model.size()));
    int i = 0;
    for (const auto& [key, obj] : model) {
        EXPECT_EQ(list.Keys(i), key);
        EXPECT_EQ(list.Objects(i), obj);
        ++i;
    }
    std::vector<std::string> iterated;
    for (const auto& e : list)
        iterated.push_back(e.Key);
    ASSERT_EQ(iterated.size(), model.size());
}

TEST(ObjList, BehavesAsSortedInsertionUnderRandomOperations) {
    for (const bool caseSensitive : {true, false}) {
        SCOPED_TRACE(caseSensitive ? "case-sensitive" : "case-insensitive");
        // A fixed seed per mode makes each failure repeat.
        std::mt19937 rng(caseSensitive ? 7u : 11u);
        TObjList list;
        list.SetCaseSensitive(caseSensitive);
        std::map<std::string, TDbObj*, KeyLess> model(KeyLess{caseSensitive});
        const auto randomKey = [&rng] {
            // Seven characters and keys of one to four of them give frequent duplicates and, in
            // the case-insensitive mode, keys that differ only in case.
            static const std::string letters = "abAB_z.";
            std::string k;
            for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n)
                k += letters[rng() % letters.size()];
            return k;
        };
        for (int step = 0; step < 4000; ++step) {
            // Six in ten steps add, two look up, one removes by position, and the rest, including
            // removals on an empty model, compare in full.
            const auto op = rng() % 10;
            if (op < 6) {
                // Runs of additions, in and out of key order, with duplicates.
                const std::string key = randomKey();
                auto obj = std::make_unique<TDbObj>(nullptr);
                TDbObj* raw = obj.get();
                // Add takes the pointer by reference: on success it takes ownership and leaves obj
                // null; on a duplicate it returns false and leaves obj with the caller.
                const bool added = list.Add(key, obj);
                const bool expected = model.find(key) == model.end();
                ASSERT_EQ(added, expected) << key;
                if (added) {
                    model.emplace(key, raw);
                    EXPECT_EQ(obj, nullptr);
                } else {
                    EXPECT_EQ(obj.get(), raw); // stays with the caller
                }
            } else if (op < 8) {
                const std::string key = randomKey();
                const auto it = model.find(key);
                EXPECT_EQ(list.Find(key), it == model.end() ? nullptr : it->second) << key;
                EXPECT_EQ(list.IndexOf(key) >= 0, it != model.end()) << key;
                EXPECT_EQ(list.Count(), static_cast<int>(model.size()));
            } else if (op == 8 && !model.empty()) {
                // Position i in the sorted model is position i in the list, so Extract and Delete
                // must remove the same entry; Extract hands the object back.
                const auto i = static_cast<int>(rng() % model.size());
                auto it = std::next(model.begin(), i);
                if (rng() % 2) {
                    std::unique_ptr<TDbObj> out = list.Extract(i);
                    EXPECT_EQ(out.get(), it->second);
                } else {
                    list.Delete(i);
                }
                model.erase(it);
            } else {
                expectSame(list, model);
            }
        }
        expectSame(list, model);
        list.Clear();
        EXPECT_TRUE(list.Empty());
    }
}

// Keys added out of order must be found and counted at once, and a duplicate rejected. Positions
// then follow sorted order: public.k sits at 1, between public.a and public.m.
TEST(ObjList, AdditionsWaitingForTheMergeAreFoundAndCounted) {
    TObjList list;
    for (const char* key : {"public.m", "public.z", "public.a", "public.k"}) {
        auto obj = std::make_unique<TDbObj>(nullptr);
        TDbObj* raw = obj.get();
        ASSERT_TRUE(list.Add(key, obj));
        EXPECT_EQ(list.Find(key), raw);
    }
    auto dup = std::make_unique<TDbObj>(nullptr);
    EXPECT_FALSE(list.Add("public.a", dup));
    EXPECT_NE(dup, nullptr);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Keys(0), "public.a");
    EXPECT_EQ(list.Keys(3), "public.z");
    EXPECT_EQ(list.IndexOf("public.k"), 1);
}

} // namespace
} // namespace qav::structure
