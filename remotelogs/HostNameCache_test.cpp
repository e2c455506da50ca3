/*
 * Checks the cache against a counting resolver, so that a hit, a miss and an eviction can be told
 * apart by how often a name was asked for. The last test goes through GetHostByName and the
 * engine's own cache instead, with input that needs no resolver.
 */
#include "remotelogs/HostNameCache.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <map>

#include "zanthor/Network.h"

ZAN_NAMESPACE_BEGIN
namespace {

// A cache on a resolver of the test's own, which counts its look-ups and
// fails the names it is told to.
class HostNameCacheTest : public ::testing::Test {
protected:
    HostNameCache cache{[this](const std::string& name) -> std::optional<uint32_t> {
        ++lookups[name];
        if (failing.count(name)) return std::nullopt;
        // Clearing the top bit keeps a made-up address from ever equalling kUnresolvedAddress,
        // which has all 32 bits set.
        return static_cast<uint32_t>(std::hash<std::string>()(name) & 0x7FFFFFFF);
    }};
    std::map<std::string, int> lookups;
    std::map<std::string, bool> failing;
};

TEST_F(HostNameCacheTest, CachedNamesAreNotLookedUpAgain) {
    uint32_t first = cache.Lookup("www.example.test");
    EXPECT_NE(first, kUnresolvedAddress);
    EXPECT_EQ(cache.Lookup("www.example.test"), first);
    EXPECT_EQ(lookups["www.example.test"], 1);
    EXPECT_EQ(cache.Lookup("WWW.example.test") != kUnresolvedAddress, true);  // names compare exactly
    EXPECT_EQ(lookups["WWW.example.test"], 1);
}

TEST_F(HostNameCacheTest, TheTwentyFirstNameReplacesTheLeastRecentlyUsed) {
    // Fills all 20 entries, with use counts 1 for host0 up to 20 for host19.
    for (int i = 0; i < 20; ++i) cache.Lookup(("host" + std::to_string(i)).c_str());
    cache.Lookup("host0");  // host1 is now the one used longest ago
    // The hit on host0 raised its count to 21, so host1 with count 2 is the smallest and gives its
    // entry to host20. The Holds calls below do not count as uses and leave this order alone.
    cache.Lookup("host20");
    EXPECT_TRUE(cache.Holds("host0"));
    EXPECT_FALSE(cache.Holds("host1"));
    EXPECT_TRUE(cache.Holds("host2"));
    EXPECT_TRUE(cache.Holds("host20"));
    // host1 was evicted and is resolved a second time; it now pushes out host2, whose count of 3
    // is the lowest left.
    cache.Lookup("host1");
    EXPECT_EQ(lookups["host1"], 2);
    EXPECT_FALSE(cache.Holds("host2"));
}

TEST_F(HostNameCacheTest, AFailedNameIsAskedAgainNextTime) {
    failing["flaky.test"] = true;
    EXPECT_EQ(cache.Lookup("flaky.test"), kUnresolvedAddress);
    EXPECT_FALSE(cache.Holds("flaky.test"));
    failing.clear();
    EXPECT_NE(cache.Lookup("flaky.test"), kUnresolvedAddress);
    EXPECT_EQ(lookups["flaky.test"], 2);
    EXPECT_TRUE(cache.Holds("flaky.test"));
}

TEST_F(HostNameCacheTest, AddressesAndOverlongNamesAreNotCached) {
    in_addr expected{};
    ::inet_pton(AF_INET, "192.0.2.7", &expected);
    EXPECT_EQ(cache.Lookup("192.0.2.7"), expected.s_addr);
    EXPECT_TRUE(lookups.empty());
    EXPECT_EQ(cache.Lookup(""), kUnresolvedAddress);
    EXPECT_EQ(cache.Lookup(nullptr), kUnresolvedAddress);
    // 120 characters exceed kMaxNameChars (99), so both calls reach the resolver.
    std::string longName(120, 'a');
    cache.Lookup(longName.c_str());
    cache.Lookup(longName.c_str());
    EXPECT_EQ(lookups[longName], 2);
    EXPECT_FALSE(cache.Holds(longName));
}

TEST(GetHostByName, DottedAddressesAnswerWithoutALookUp) {
    uint32_t address = 0;
    EXPECT_EQ(GetHostByName("127.0.0.1", &address), 0);
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    // A null name still returns 0; the failure is visible only in the address.
    EXPECT_EQ(GetHostByName(nullptr, &address), 0);
    EXPECT_EQ(address, kUnresolvedAddress);
}

}  // namespace
ZAN_NAMESPACE_END
