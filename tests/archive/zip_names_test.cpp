/*
 * Checks the archive's name helpers: matchesMask for Windows-style wildcard masks, isSafeEntryName
 * for which entry names may be extracted, and cp437ToUtf8 and normalizeSeparators for converting
 * stored names.
 */
#include <gtest/gtest.h>

#include "archive/entry_name.h"
#include "archive/name_mask.h"

namespace qav::archive {
namespace {

// "*.*" also matches names without a dot and folders; a mask with no folder part is compared with
// the last name segment in any case; "; " separates masks, "\\" counts as "/", "?" stands for
// exactly one character, and an empty mask matches everything.
TEST(ZipNames, MasksMatchLikeWindowsWildcards) {
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    };
    const Case cases[] = {
        {"postgreSQL17/bin/initdb", "*.*", true}, // "*.*" takes names without a dot
        {"chuan12.ZIP", "*.*", true},
        {"dir/", "*.*", true},
        {"chuan.sql", "chuan.sql", true},
        {"sub/CHUAN.SQL", "chuan.sql", true}, // mask without folder: last segment, any case
        {"chuan.sql.bak", "chuan.sql", false},
        {"x.txt", "*.sql", false},
        {"a.txt", "*.sql; *.txt", true},
        {"bin/x.sql", "bin/*.sql", true},
        {"lib/x.sql", "bin/*.sql", false},
        {"bin/x.sql", "bin\\*.sql", true}, // a mask may use "\\"
        {"abc", "a?c", true},
        {"abbc", "a?c", false},
        {"chuan", "chuan.*", true},
        {"anything", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesMask(c.name, c.mask), c.matches) << c.name << " / " << c.mask;
}

// A safe name is non-empty and relative, with no root, drive or UNC prefix, and no empty, "." or
// ".." segment under either separator; dots inside a segment, as in "..a/b..", are allowed.
TEST(ZipNames, OnlyRelativeNamesWithoutDotSegmentsAreSafe) {
    struct Case {
        const char* name;
        bool safe;
    };
    const Case cases[] = {
        {"a.txt", true},          {"dir/", true},       {"dir/sub/a.txt", true},
        {"..a/b..", true},        {"", false},          {"/etc/passwd", false},
        {"\\\\server\\x", false}, {"C:x.txt", false},   {"c:/x.txt", false},
        {"../x", false},          {"a/../../x", false}, {"a\\..\\x", false},
        {"a/./b", false},         {"a//b", false},      {"..", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSafeEntryName(c.name), c.safe) << c.name;
    // The name is built with an explicit length of 3, because a literal alone would end at the
    // NUL; an embedded NUL is refused.
    EXPECT_FALSE(isSafeEntryName(std::string("a\0b", 3)));
}

TEST(ZipNames, Cp437NamesBecomeUtf8) {
    // ASCII passes through unchanged, while each code page 437 byte above 0x7F becomes a two-byte
    // UTF-8 sequence.
    EXPECT_EQ(cp437ToUtf8("abc"), "abc");
    EXPECT_EQ(cp437ToUtf8("\x82t\x82"), "\xC3\xA9t\xC3\xA9"); // été
    EXPECT_EQ(cp437ToUtf8("\xE1"), "\xC3\x9F");               // ß
    EXPECT_EQ(normalizeSeparators("a\\b/c"), "a/b/c");
}

} // namespace
} // namespace qav::archive
