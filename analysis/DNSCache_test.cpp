// The reverse-DNS cache files: what survives a close, the newest-N index,
// failed look-ups that expire, and damaged files that start an empty index.
#include "analysis/DNSCache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/ByteCoding.h"
#include "platform/net/ReverseLookup.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {

// The result is dereferenced unchecked, so text must be a valid dotted address.
uint32_t Address(const char* text) { return *qv::net::ParseDottedAddress(text); }

// Written in a cache line as 6553F100, the upper-case hexadecimal form of 1700000000.
uint32_t gNow = 1700000000;
// DNSCache::now is a plain function pointer, so the time it answers has to live in a global.
uint32_t FakeNow() { return gNow; }

class DNSCacheTest : public ::testing::Test {
protected:
    // Tests move gNow forward, so each one starts by setting it back.
    void SetUp() override {
        gNow = 1700000000;
        cache.now = &FakeNow;
    }

    std::string folder() const { return dir.path(); }
    std::string textPath() const { return dir / kDNSCacheTextFile; }
    std::string indexPath() const { return dir / kDNSCacheIndexFile; }
    bool Open(uint32_t entries = 0, uint32_t failedAge = 7 * 86400) { return cache.Open(folder(), entries, failedAge); }

    // The cache's answer for text: the name, "" on a miss.
    std::string Find(const char* text) {
        // Room for the longest name, 99 characters, and its terminator, so no stored name is cut
        // here.
        char buffer[100];
        std::snprintf(buffer, sizeof buffer, "%s", text);
        uint32_t address = 0;
        return cache.Lookup(&address, buffer, sizeof buffer) == kDNSCacheFound ? buffer : "";
    }

    // Declared before cache and so destroyed after it: the cache's destructor closes it and writes
    // both files into this folder.
    qvtest::TempDir dir;
    DNSCache cache;
};

TEST_F(DNSCacheTest, NamesSurviveCloseAndOpenInTheDocumentedLayout) {
    ASSERT_TRUE(Open(4));
    cache.Add(Address("192.0.2.1"), "one.example.net");
    cache.Add(Address("192.0.2.2"), "two.example.net");
    EXPECT_EQ("one.example.net", Find("192.0.2.1"));
    cache.Close();

    EXPECT_EQ("one.example.net 192.0.2.1 6553F100\r\ntwo.example.net 192.0.2.2 6553F100\r\n",
              qvtest::ReadFile(textPath()));
    std::string index = qvtest::ReadFile(indexPath());
    ASSERT_EQ(32u, index.size());  // 4 addresses, then 4 offsets
    const auto* bytes = reinterpret_cast<const uint8_t*>(index.data());
    EXPECT_EQ(Address("192.0.2.2"), DecodeFixed32(bytes));  // index 0: the newest
    EXPECT_EQ(Address("192.0.2.1"), DecodeFixed32(bytes + 4));
    EXPECT_EQ(0u, DecodeFixed32(bytes + 8));
    // The offsets start at byte 16, after 4 addresses. The older line is 15 + 1 + 9 + 1 + 8 + 2 =
    // 36 bytes long, counting blanks and CR LF.
    EXPECT_EQ(36u, DecodeFixed32(bytes + 16));  // its line follows the first
    EXPECT_EQ(0u, DecodeFixed32(bytes + 20));

    ASSERT_TRUE(Open(4));
    EXPECT_EQ("two.example.net", Find("192.0.2.2"));
    EXPECT_EQ("one.example.net", Find("192.0.2.1"));
    EXPECT_EQ("", Find("192.0.2.3"));
    char text[] = "www.example.net";
    // The null address is never written to, because the text fails to parse first.
    EXPECT_EQ(kDNSCacheNoAddress, cache.Lookup(nullptr, text, sizeof text));
}

TEST_F(DNSCacheTest, TheIndexKeepsTheNewestEntriesAndTheTextFileOnlyTheirLines) {
    ASSERT_TRUE(Open(3));
    const char* addresses[] = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"};
    for (const char* address : addresses) cache.Add(Address(address), (std::string("h") + address[7] + ".example").c_str());
    EXPECT_EQ(3u, cache.Count());
    EXPECT_EQ("", Find("10.0.0.1"));
    EXPECT_EQ("", Find("10.0.0.2"));
    EXPECT_EQ("h3.example", Find("10.0.0.3"));
    cache.Close();
    std::string text = qvtest::ReadFile(textPath());
    EXPECT_EQ(std::string::npos, text.find("h1.example"));  // compacted on close
    EXPECT_NE(std::string::npos, text.find("h5.example"));
    ASSERT_TRUE(Open(3));
    EXPECT_EQ("h4.example", Find("10.0.0.4"));
    EXPECT_EQ(3u, cache.Count());
}

TEST_F(DNSCacheTest, AnAddressLearnedAgainAnswersItsNewestName) {
    ASSERT_TRUE(Open(10));
    cache.Add(Address("10.0.0.1"), "old.example");
    cache.Add(Address("10.0.0.1"), "new.example");
    EXPECT_EQ("new.example", Find("10.0.0.1"));
    cache.Close();
    // Both entries were in the deque at Close, but the hash pointed only at the second, so the
    // first line is not kept.
    EXPECT_EQ("new.example 10.0.0.1 6553F100\r\n", qvtest::ReadFile(textPath()));
}

TEST_F(DNSCacheTest, FailedLookupsAreRememberedUntilTheyExpire) {
    ASSERT_TRUE(Open(10, 7 * 86400));
    // A name equal to the address is what marks a failed look-up.
    cache.Add(Address("198.51.100.7"), "198.51.100.7");
    cache.Add(Address("198.51.100.8"), "eight.example");
    gNow += 86400;
    EXPECT_EQ("198.51.100.7", Find("198.51.100.7"));  // the next run finds the failure at once
    cache.Close();
    // The age counts from the time stored in the line, so reopening does not renew the failure.
    ASSERT_TRUE(Open(10, 7 * 86400));
    EXPECT_EQ("198.51.100.7", Find("198.51.100.7"));
    // The failure is now 8 days old, 691200 seconds, past the limit of 604800.
    gNow += 7 * 86400;
    EXPECT_EQ("", Find("198.51.100.7"));  // a week later it is looked up again
    EXPECT_EQ("eight.example", Find("198.51.100.8"));  // names stay
    cache.Close();
    // The searched text is how the failure's own line would begin; Close left it out as expired.
    EXPECT_EQ(std::string::npos, qvtest::ReadFile(textPath()).find("198.51.100.7 198"));
}

TEST_F(DNSCacheTest, AnAnswerThatIsNoHostNameIsKeptAsAFailure) {
    ASSERT_TRUE(Open(10));
    // The blank, the comma and the line break each rule the name out. Written as it is, it would
    // split the line and shift its fields.
    cache.Add(Address("10.1.1.1"), "evil name,with\r\nbreaks");
    EXPECT_EQ("10.1.1.1", Find("10.1.1.1"));
    cache.Close();
    EXPECT_EQ("10.1.1.1 10.1.1.1 6553F100\r\n", qvtest::ReadFile(textPath()));

    struct Case {
        const char* name;
        bool storable;
    };
    // The limit from both sides: 99 characters pass, 100 do not.
    const std::string longest(99, 'a');
    const std::string tooLong(100, 'a');
    const Case cases[] = {{"www.example.com", true}, {"a-b_c.d9", true},     {longest.c_str(), true},
                          {tooLong.c_str(), false},  {"", false},             {"with blank", false},
                          {"comma,name", false},     {"line\nbreak", false},  {"caf\xc3\xa9.example", false}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.storable, IsStorableHostName(row.name));
    }
}

TEST_F(DNSCacheTest, DamagedFilesStartAnEmptyIndexWithAMessage) {
    // A good pair of files first.
    ASSERT_TRUE(Open(2));
    cache.Add(Address("10.0.0.1"), "one.example");
    cache.Add(Address("10.0.0.2"), "two.example");
    cache.Close();
    const std::string goodText = qvtest::ReadFile(textPath());
    const std::string goodIndex = qvtest::ReadFile(indexPath());

    struct Case {
        const char* what;
        std::string text;
        std::string index;
        size_t found;  // addresses still answered
    };
    std::string pastEnd = goodIndex;
    // With 2 entries the offsets start at byte 8. This sets the low byte of the newest entry's
    // offset from 31 to 200, while the text file has only 62 bytes.
    pastEnd[8] = static_cast<char>(200);  // index 0's offset past the end of the text file
    std::string otherLine = goodText;
    // Both addresses have 8 characters, so the other line keeps its offset and is still found.
    otherLine.replace(otherLine.find("10.0.0.1"), 8, "10.0.0.9");  // its line names another address
    const Case cases[] = {
        {"size no multiple of 8", goodText, goodIndex.substr(0, 13), 0},
        {"offset past the text file", goodText, pastEnd, 0},
        {"truncated text file", goodText.substr(0, 10), goodIndex, 0},
        {"line of another address", otherLine, goodIndex, 1},
        {"truncated index, whole entries", goodText, goodIndex.substr(0, 8), 0},
        {"empty index", goodText, "", 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // The cache is closed at this point in every round; an open one would overwrite these
        // files at its next Close.
        qvtest::WriteFile(textPath(), row.text);
        qvtest::WriteFile(indexPath(), row.index);
        ASSERT_TRUE(Open(2));
        size_t found = (Find("10.0.0.1").empty() ? 0 : 1) + (Find("10.0.0.2").empty() ? 0 : 1);
        EXPECT_EQ(row.found, found);
        // An empty index is what a new cache has, so it leaves no message.
        if (row.found < 2 && !row.index.empty()) {
            EXPECT_FALSE(cache.problem().empty());
        }
        cache.Add(Address("10.0.0.3"), "three.example");  // still usable
        EXPECT_EQ("three.example", Find("10.0.0.3"));
        cache.Close();
    }
}

TEST_F(DNSCacheTest, TheIndexSizeFollowsALargerIndexFile) {
    // All addresses are 0, so no entry is in use, yet the file size still counts as 60000 entries.
    std::string index(8 * 60000, '\0');
    qvtest::WriteFile(indexPath(), index);
    ASSERT_TRUE(Open(0));
    EXPECT_EQ(60000u, cache.Capacity());
    cache.Close();
    // Close has just written 60000 empty entries again, so the file is emptied to get the default
    // size.
    qvtest::WriteFile(indexPath(), "");
    ASSERT_TRUE(Open(0));
    EXPECT_EQ(kDefaultDNSCacheEntries, cache.Capacity());
}

TEST_F(DNSCacheTest, FlushDeletesBothFilesAndOpensAnEmptyCache) {
    ASSERT_TRUE(Open(4));
    cache.Add(Address("10.0.0.1"), "one.example");
    ASSERT_TRUE(cache.Flush(folder(), 4, 86400));
    EXPECT_TRUE(cache.IsOpen());
    EXPECT_EQ("", Find("10.0.0.1"));
    // Read while the cache is open: Flush has already created the new, empty text file.
    EXPECT_EQ("", qvtest::ReadFile(textPath()));
    cache.Close();
    ASSERT_TRUE(Open(4));
    EXPECT_EQ(0u, cache.Count());
}

TEST_F(DNSCacheTest, AFolderThatCannotHoldTheFilesLeavesTheCacheOff) {
    // Opening with O_CREAT creates a file but not its folder, so the first open fails.
    EXPECT_FALSE(cache.Open(dir / "missing/", 4, 86400));
    EXPECT_FALSE(cache.IsOpen());
    char text[] = "10.0.0.1";
    EXPECT_EQ(kDNSCacheMiss, cache.Lookup(nullptr, text, sizeof text));
    cache.Add(Address("10.0.0.1"), "one.example");  // ignored
    cache.Close();
}

}  // namespace
ZAN_NAMESPACE_END
