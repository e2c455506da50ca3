/*
 * Checks that distinct texts get indexes in the order they are first seen, and that indexes and
 * text pointers survive the pool's growth. The first three tests build a pool of their own and so
 * can name exact indexes; the last goes through the free functions to the shared pool.
 */
#include "foundation/StringPool.h"

#include <gtest/gtest.h>

#include <string>

namespace zan {
namespace {

TEST(StringPool, SameTextSameIndexCaseMatters) {
    StringPool pool;
    EXPECT_EQ(0u, pool.Intern("abc"));
    EXPECT_EQ(1u, pool.Intern("ABC"));
    // A known text gets its old index back and uses up no new one, so the empty text below gets 2.
    EXPECT_EQ(0u, pool.Intern("abc"));
    EXPECT_EQ(2u, pool.Intern(""));
    EXPECT_EQ(3u, pool.Intern("abc "));
    EXPECT_EQ(4u, pool.Count());
    EXPECT_STREQ("abc", pool.GetString(0));
    EXPECT_STREQ("ABC", pool.GetString(1));
    EXPECT_STREQ("", pool.GetString(2));
}

TEST(StringPool, IndexOutOfRangeGivesEmptyText) {
    StringPool pool;
    EXPECT_STREQ("", pool.GetString(0));
    pool.Intern("x");
    EXPECT_STREQ("", pool.GetString(static_cast<uint32_t>(pool.Count())));
    EXPECT_STREQ("", pool.GetString(StringPool::kNoIndex));
    EXPECT_STREQ("", pool.GetString(static_cast<uint32_t>(-1)));
}

TEST(StringPool, TextsAndIndexesStayPutAsPoolGrows) {
    StringPool pool;
    const char* first = pool.GetString(pool.Intern("Red"));
    for (int i = 0; i < 20000; ++i) {
        // "Red" holds index 0, so the text numbered i gets i + 1.
        ASSERT_EQ(static_cast<uint32_t>(i + 1), pool.Intern("value" + std::to_string(i)));
    }
    // Compares addresses, not characters: growth may move the list of owners but not the texts
    // they own.
    EXPECT_EQ(first, pool.GetString(0));
    EXPECT_STREQ("Red", first);
    EXPECT_EQ(12346u, pool.Intern("value12345"));
    EXPECT_STREQ("value19999", pool.GetString(20000));
}

TEST(StringPool, LibraryPoolIsSharedByTheFreeFunctions) {
    // Other tests in this process may have used the library's pool, so only
    // relations between indexes are checked.
    const uint32_t red = StringPool_Intern("StringPoolTest Red");
    const uint32_t lower = StringPool_Intern("StringPoolTest red");
    EXPECT_NE(red, lower);
    EXPECT_EQ(red, StringPool_Intern("StringPoolTest Red"));
    EXPECT_EQ(red, TheStringPool().Intern("StringPoolTest Red"));
    EXPECT_STREQ("StringPoolTest red", StringPool_GetString(lower));
    // The count is the first index not yet given out.
    EXPECT_STREQ("", StringPool_GetString(static_cast<uint32_t>(TheStringPool().Count())));
    // A null text is the empty text.
    EXPECT_EQ(StringPool_Intern(""), StringPool_Intern(nullptr));
}

}  // namespace
}  // namespace zan
