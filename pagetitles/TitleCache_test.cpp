#include "pagetitles/TitleCache.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

TEST(TitleCacheTest, StoreChoosesSameUrlThenExpiredThenFreeThenFirstToExpire) {
    struct Case {
        const char* name;
        uint32_t now;          // when the third URL is stored
        std::string replaced;  // the URL it takes the place of, or "" for a free entry
    };
    // Two entries: "a" expires at 110, "b" at 100.
    const Case cases[] = {
        {"the first expired entry is reused", 112, "http://h/a"},
        {"else the one that expires first", 95, "http://h/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TitleCache cache;
        qvtest::TempDir dir;
        cache.Load(dir / "none.wdb", 2, 10);
        cache.Store("http://h/a", std::string("A"), 100);
        cache.Store("http://h/b", std::nullopt, 80);
        cache.Store("HTTP://H/B", std::nullopt, 90);  // the same URL keeps its entry
        cache.Store("http://h/c", std::string("C"), c.now);
        EXPECT_EQ(cache.Lookup("http://h/c", c.now), "C");
        EXPECT_FALSE(cache.Lookup(c.replaced, 0).has_value());
    }
    TitleCache cache;
    cache.Load("/nonexistent/title.wdb", 2, 10);
    cache.Store("http://h/a", std::string("A"), 100);
    cache.Store("http://h/c", std::string("C"), 100);
    EXPECT_EQ(cache.entries()[1].url, "http://h/c");  // a free entry before any other
}

// A page without a title is remembered for the lifespan; a fetch that
// failed only briefly, as it says nothing about the page.
TEST(TitleCacheTest, AFailedFetchIsRememberedBriefly) {
    TitleCache cache;
    cache.Load("/nonexistent/title.wdb", 4, 86400);
    cache.Store("http://h/untitled", std::nullopt, 1000);
    cache.StoreFailure("http://down/a", 1000);
    EXPECT_EQ(cache.Lookup("http://h/untitled", 1000 + 86399), "");
    EXPECT_EQ(cache.Lookup("http://down/a", 1000 + TitleCache::kFailureLifespan - 1), "");
    EXPECT_FALSE(cache.Lookup("http://down/a", 1000 + TitleCache::kFailureLifespan).has_value());
    // A page that answered before keeps nothing of it once its server fails.
    cache.Store("http://h/b", std::string("B"), 1000);
    cache.StoreFailure("http://h/b", 2000);
    EXPECT_EQ(cache.Lookup("http://h/b", 2001), "");
    EXPECT_FALSE(cache.Lookup("http://h/b", 2000 + TitleCache::kFailureLifespan).has_value());
    // A lifespan shorter than the failure's is kept.
    TitleCache brief;
    brief.Load("/nonexistent/title.wdb", 1, 10);
    brief.StoreFailure("http://down/a", 1000);
    EXPECT_FALSE(brief.Lookup("http://down/a", 1010).has_value());
}

TEST(TitleCacheTest, FileIsReadBackByTheNextRun) {
    qvtest::TempDir dir;
    TitleCache first;
    first.Load(dir / "title.wdb", 5, 86400);
    first.Store("http://h/index.html", std::string("Home page"), 1000);
    first.Store("http://h/down.html", std::nullopt, 1000);  // a failed fetch is remembered
    ASSERT_TRUE(first.Save(dir / "title.wdb"));
    EXPECT_EQ(qvtest::ReadFile(dir / "title.wdb"),
              "http://h/index.html\r\r\nHome page\r\r\n87400\r\r\nhttp://h/down.html\r\r\n\r\r\n87400\r\r\n");

    TitleCache next;
    next.Load(dir / "title.wdb", 5, 86400);
    EXPECT_EQ(next.Lookup("http://h/index.html", 2000), "Home page");
    EXPECT_EQ(next.Lookup("http://h/down.html", 2000), "");  // cached without a title
    EXPECT_FALSE(next.Lookup("http://h/down.html", 87400).has_value());  // expired
    ASSERT_EQ(next.entries().size(), 5u);
    EXPECT_EQ(next.entries()[1].expires, 87400u);
    EXPECT_FALSE(next.entries()[1].title.has_value());

    // A last entry without its expiry line does not count; size 0 keeps none.
    qvtest::WriteFile(dir / "cut.wdb", "http://h/a\r\r\nA\r\r\n5000\r\r\nhttp://h/b\r\r\nB\r\r\n");
    TitleCache cut;
    cut.Load(dir / "cut.wdb", 5, 10);
    EXPECT_TRUE(cut.entries()[0].inUse);
    EXPECT_FALSE(cut.entries()[1].inUse);
    TitleCache none;
    none.Load(dir / "cut.wdb", 0, 10);
    EXPECT_FALSE(none.HasTable());
}

}  // namespace
ZAN_NAMESPACE_END
