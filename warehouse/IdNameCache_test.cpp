/*
 * Checks which entry a full name cache drops, then the escaping of reply values and the bounds of
 * a reply buffer. In both tests later expectations rest on the state left by earlier calls, so
 * their order matters.
 */
#include "warehouse/IdNameCache.h"

#include <gtest/gtest.h>

#include "warehouse/ReplyText.h"

namespace {

using warehouse::IdNameCache;

TEST(IdNameCacheTest, AFullCacheDropsTheEntryStampedFirst) {
    IdNameCache cache;
    for (uint32_t id = 1; id <= warehouse::kIdNameCacheSize; ++id) cache.Insert(id, "n" + std::to_string(id));
    EXPECT_EQ(warehouse::kIdNameCacheSize, cache.size());
    // The 10,001st id drops id 1.
    cache.Insert(10001, "new");
    EXPECT_EQ(warehouse::kIdNameCacheSize, cache.size());
    // Has does not stamp, so this check leaves the drop order as it was.
    EXPECT_FALSE(cache.Has(1));
    ASSERT_NE(nullptr, cache.Find(10001));
    // A hit stamps anew: id 2 stays, id 3 goes next.
    ASSERT_NE(nullptr, cache.Find(2));
    EXPECT_EQ("n2", *cache.Find(2));
    cache.Insert(10002, "newer");
    EXPECT_TRUE(cache.Has(2));
    EXPECT_FALSE(cache.Has(3));
    // Renaming keeps one entry.
    cache.Insert(2, "two");
    EXPECT_EQ("two", *cache.Find(2));
    EXPECT_EQ(warehouse::kIdNameCacheSize, cache.size());
    cache.Clear();
    EXPECT_EQ(nullptr, cache.Find(2));
}

TEST(ReplyTextTest, ValuesAreEncodedAndPairsFitWhole) {
    EXPECT_EQ("a%26b%3Dc%25d e;", warehouse::EncodeReplyValue("a&b=c%d e;"));
    EXPECT_EQ("a&b=c%d e;", warehouse::DecodeReplyValue("a%26b%3Dc%25d e;"));
    // A percent sign without two hex digits after it is kept as it stands.
    EXPECT_EQ("100%", warehouse::DecodeReplyValue("100%"));
    EXPECT_EQ("%zz", warehouse::DecodeReplyValue("%zz"));
    char buffer[12];
    warehouse::ReplyBuffer reply(buffer, sizeof buffer);
    EXPECT_TRUE(reply.AppendPair("k1", "a&b"));  // "k1=a%26b&" is 9
    EXPECT_FALSE(reply.AppendPair("k2", "c"));   // 5 more do not fit
    EXPECT_STREQ("k1=a%26b&", buffer);
    // The refused pair left 9 characters in place; two more and the terminating null fill the 12
    // bytes exactly.
    EXPECT_TRUE(reply.Append("xy"));
    EXPECT_STREQ("k1=a%26b&xy", buffer);
    warehouse::ReplyBuffer none(nullptr, 10);
    EXPECT_FALSE(none.Append("a"));
}

}  // namespace
