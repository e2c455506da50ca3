// The streaming-media engine's filter test of one record, and the exports
// that keep a filter's client lists in step.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "analysis/HitFilters.h"
#include "zanthor/Filters.h"
#include "zanthor/StreamFilters.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_filters_test {

// Both dates stand at midnight UTC, so adding n * kHour puts a record at hour n of that day.
constexpr uint32_t kWednesday = 1772582400;  // 2026-03-04 00:00:00 UTC
constexpr uint32_t kSunday = 1772323200;     // 2026-03-01 00:00:00 UTC
constexpr uint32_t kHour = 3600;

// Ties FreeOneFilter to the unique_ptr, so a filter is released even when a failed ASSERT leaves
// the test early.
struct FilterDeleter {
    void operator()(ProfileFilter* filter) const { FreeOneFilter(filter); }
};
using Filter = std::unique_ptr<ProfileFilter, FilterDeleter>;

// An include filter with just the given flags raised, so the answer of a match comes from the
// criterion under test.
Filter NewFilter(uint32_t flags) {
    Filter filter(AllocateBlankFilter());
    filter->FilterType = FILTER_TYPE_INCLUDE;
    filter->EnabledFlags = flags;
    return filter;
}

// ASSERT_EQ needs a function returning void, and its failure leaves this helper, not the test that
// called it.
void SetList(FilterString** field, const char* text) { ASSERT_EQ(SetFilterValue(field, text, 1), 1); }

// A record as the parsers leave it.
struct Record {
    ZanRecord r{};
    // The record borrows its strings: url and host must outlive it. The casts drop const because
    // the fields are plain char pointers.
    explicit Record(const char* url = "/index.html", uint32_t time = kWednesday + 10 * kHour,
                    const char* host = "10.0.0.1") {
        std::memset(&r, 0, sizeof r);
        r.lpszURL = const_cast<char*>(url);
        r.tTime = time;
        r.lpszClientHost = const_cast<char*>(host);
        r.dwStatus = 200;
        r.lpszUser = const_cast<char*>("");
        r.lpszAgent = const_cast<char*>("NSPlayer/7.1");
    }
};

// The first argument is null throughout these tests, so the answer has to come from the filter and
// the record alone.
int Match(const Filter& filter, const Record& record) { return FilterRecord(nullptr, filter.get(), &record.r); }

TEST(StreamFilterRecord, DayMaskReadsTheWeekdayAsUtc) {
    Filter filter = NewFilter(kFilterDayMaskEnabled);
    // Bit 0 is Sunday and bit 6 Saturday: 0x41 is 1 + 64. Wednesday would be bit 3 (8), which the
    // mask lacks, so that record fails.
    filter->Days = 0x41;  // Sunday and Saturday
    EXPECT_EQ(Match(filter, Record("/a", kWednesday + 12 * kHour)), 0);
    EXPECT_EQ(Match(filter, Record("/a", kSunday + 12 * kHour)), 1);
    // Both ends of the mask mean no limit: 0 chooses no day and 127 has the seven day bits set,
    // and either lets the Wednesday record through.
    for (uint32_t every : {0u, 127u}) {
        filter->Days = every;
        EXPECT_EQ(Match(filter, Record("/a", kWednesday)), 1) << every;
    }
}

// The begin hour belongs to the window and the end hour does not: with 8 to 17, 08:00:00 and
// 16:59:59 match but 17:00:00 fails. When begin is greater than end the window runs over midnight,
// so 22 to 6 takes 23:00 and 05:59 but not 12:00.
TEST(StreamFilterRecord, HourWindowMayWrapPastMidnight) {
    struct Case {
        int begin, end;
        uint32_t seconds;
        int match;
    } cases[] = {
        {22, 6, 23 * kHour, 1},          {22, 6, 5 * kHour + 59 * 60, 1}, {22, 6, 12 * kHour, 0},
        {8, 17, 17 * kHour, 0},          {8, 17, 8 * kHour, 1},           {8, 17, 16 * kHour + 3599, 1},
    };
    Filter filter = NewFilter(kFilterHourWindowEnabled);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.begin) + "-" + std::to_string(c.end) + " at " + std::to_string(c.seconds));
        // The cases share one filter, and the round before left this flag at 1, which would lift
        // the window.
        filter->HourAllNone = 0;
        filter->HourBegin = c.begin;
        filter->HourEnd = c.end;
        EXPECT_EQ(Match(filter, Record("/a", kWednesday + c.seconds)), c.match);
        // With the flag raised the window no longer counts, so even the cases expected to fail
        // above must match.
        filter->HourAllNone = 1;
        EXPECT_EQ(Match(filter, Record("/a", kWednesday + c.seconds)), 1);
    }
}

TEST(StreamFilterRecord, UsersAreWholePatternsAndRangesTakeDottedHostsOnly) {
    Filter filter = NewFilter(FilterFlag_UsersEnabled);
    SetList(&filter->Users, "10.1.* 192.168.5.10-192.168.5.20");
    // The range was entered as an ordinary entry of Users. This call builds AddressRange from the
    // list, and it has to come before the matches, which need both the pattern "10.1.*" and the
    // range.
    AddressFilterStringToStruct(&filter->Users, &filter->AddressRange, &filter->Subnet);
    ASSERT_NE(filter->AddressRange, nullptr);
    struct Case {
        const char* host;
        int match;
    } cases[] = {
        {"10.1.2.3", 1},       {"110.1.2.3", 0} /* contains the prefix, does not begin with it */,
        {"192.168.5.10", 1},   {"192.168.5.20", 1}, {"192.168.5.15", 1}, {"192.168.5.21", 0},
        {"192.168.5.9", 0},    {"host.example", 0},
    };
    // Both ends of the range belong to it: .10 and .20 match, .9 and .21 do not. A host name that
    // is no dotted address lies in no range and has to match a pattern instead.
    for (const Case& c : cases) EXPECT_EQ(Match(filter, Record("/a", kWednesday, c.host)), c.match) << c.host;
}

TEST(StreamFilterRecord, SearchKeywordsAreWholePatterns) {
    Filter filter = NewFilter(FilterFlag_SearchKeywordsEnabled);
    // Without asterisks the entry must equal the URL from its first character to its last, query
    // included. One more digit at the end or a directory in front is enough to fail.
    SetList(&filter->SearchKeywords, "/news/evening.asf?live=1");
    EXPECT_EQ(Match(filter, Record("/news/evening.asf?live=1")), 1);
    EXPECT_EQ(Match(filter, Record("/news/evening.asf?live=10")), 0);
    EXPECT_EQ(Match(filter, Record("/archive/news/evening.asf?live=1")), 0);
    SetList(&filter->SearchKeywords, "*evening*");
    EXPECT_EQ(Match(filter, Record("/archive/news/evening.asf")), 1);
    EXPECT_EQ(Match(filter, Record("/archive/news/morning.asf")), 0);
}

// MatchFilterURL with a directory list (subdirectories off) and no files.
int MatchDirectory(const char* directories, const char* url, int includeSubDirs = 0) {
    // The list lives for one call: it starts as null, is built from the text, and is freed after
    // the answer has been taken.
    FilterString* list = nullptr;
    FilterStringToStruct(directories, &list, 1);
    int match = MatchFilterURL(list, includeSubDirs, 0, nullptr, 0, 0, url, FilterFlag_DirectoryEnabled);
    FreeFilterStrings(list);
    return match;
}

// For an mms URL, in either case, the entry "news" is compared with the path after the host. An
// entry such as "media.example/news" holds a dot, so the host stays and is compared as the leading
// segment.
TEST(StreamMatchFilterURL, MediaSchemeLosesItsHostUnlessTheFirstEntryHoldsADot) {
    struct Case {
        const char* directories;
        const char* url;
        int match;
    } cases[] = {
        {"news", "mms://media.example/news/evening.asf", 1},
        {"news", "mms://media.example/news/archive/evening.asf", 0},
        {"news", "MMS://media.example/news/evening.asf", 1},
        {"news", "http://media.example/news/evening.asf", 0},  // the host is the first segment
        {"news", "/news/evening.asf", 1},
        {"media.example", "mms://media.example/evening.asf", 1},
        {"media.example/news", "mms://media.example/news/evening.asf", 1},
        {"media.example", "mms://other.example/evening.asf", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchDirectory(c.directories, c.url), c.match) << c.directories << " " << c.url;
    // The same URL fails in the table above, where "news" has to be the file's own directory. With
    // subdirectories on, "news/archive" counts as well.
    EXPECT_EQ(MatchDirectory("news", "mms://media.example/news/archive/evening.asf", 1), 1);
}

TEST(StreamMatchFilterURL, LongURLsAreMatchedWhole) {
    // Far beyond any fixed copy: the file name stands at the very end.
    std::string deep = "/" + std::string(2000, 'd') + "/clip.WMV?" + std::string(3000, 'q');
    FilterString* files = nullptr;
    FilterStringToStruct("*.wmv", &files, 1);
    // The URL has 5011 characters. A match needs the query left out, since "*.wmv" must end where
    // the "?" begins, and the case ignored, since the name is "clip.WMV".
    EXPECT_EQ(MatchFilterURL(nullptr, 0, 0, files, 0, 0, deep.c_str(), FilterFlag_FilesEnabled), 1);
    FreeFilterStrings(files);
    std::string dir = std::string(2000, 'd');
    EXPECT_EQ(MatchDirectory(dir.c_str(), deep.c_str()), 1);
    // One character more than the directory's 2000 must fail, which catches a comparison that
    // stops at a shortened copy.
    EXPECT_EQ(MatchDirectory((dir + "x").c_str(), deep.c_str()), 0);
}

// A URL ending in a slash has no file name. "*.asf" takes it when default pages are on, while
// "*.*" and "*" take it even when they are off. The case flag decides whether "*.asf" finds
// "EVENING.ASF".
TEST(StreamMatchFilterURL, FileEntriesAndDefaultPages) {
    struct Case {
        const char* files;
        int defaultPages, caseSensitive;
        const char* url;
        int match;
    } cases[] = {
        {"*.asf", 0, 0, "/news/EVENING.ASF", 1},
        {"*.asf", 0, 1, "/news/EVENING.ASF", 0},
        {"*.asf", 0, 1, "/news/evening.asf", 1},
        {"evening.*", 0, 0, "/news/evening.wmv", 1},
        {"even*.asf", 0, 0, "/news/evening.asf", 1},
        {"*.asf", 1, 0, "/news/", 1},
        {"*.asf", 0, 0, "/news/", 0},
        {"*.*", 0, 0, "/news/", 1},
        {"*", 0, 0, "/news/", 1},
    };
    for (const Case& c : cases) {
        FilterString* files = nullptr;
        FilterStringToStruct(c.files, &files, 1);
        EXPECT_EQ(MatchFilterURL(nullptr, 0, 0, files, c.defaultPages, c.caseSensitive, c.url, FilterFlag_FilesEnabled),
                  c.match)
            << c.files << " " << c.url << " default pages " << c.defaultPages << " case " << c.caseSensitive;
        FreeFilterStrings(files);
    }
}

TEST(StreamUserFilterExports, UsersRangesAndSubnetsStayInStep) {
    Filter filter = NewFilter(FilterFlag_UsersEnabled);
    // One entry of each kind: a plain pattern, an address range and a subnet. UpdateUserFilters
    // has to fill AddressRange and Subnet from this one text.
    SetList(&filter->Users, "* 10.0.0.1-10.0.0.9 192.168.0.0/16");
    UpdateUserFilters(filter.get());
    ASSERT_NE(filter->AddressRange, nullptr);
    ASSERT_NE(filter->Subnet, nullptr);
    char text[200];
    UserFiltersStructsToString(filter.get(), text, sizeof text);
    std::string shown = text;
    // rfind with position 0 looks at the start of the text alone, so this checks that the text
    // begins with "* ".
    EXPECT_EQ(shown.rfind("* ", 0), 0u) << shown << ": \"*\" is written too";
    EXPECT_NE(shown.find("10.0.0.1-10.0.0.9"), std::string::npos) << shown;
    EXPECT_NE(shown.find("192.168."), std::string::npos) << shown;
    // Far too small for the text: at most three characters and the terminator may be written.
    char small[4];
    UserFiltersStructsToString(filter.get(), small, sizeof small);
    EXPECT_LT(std::strlen(small), sizeof small);

    // Users without addresses: both lists are emptied.
    SetList(&filter->Users, "host.example");
    // The second call works on a filter that already has both lists, so entries of the earlier
    // text must not stay behind.
    UpdateUserFilters(filter.get());
    EXPECT_EQ(filter->AddressRange, nullptr);
    EXPECT_EQ(filter->Subnet, nullptr);
    UpdateUserFilters(nullptr);
    // The buffer still holds the text written before, so the empty string shows that a null filter
    // clears it.
    UserFiltersStructsToString(nullptr, text, sizeof text);
    EXPECT_STREQ(text, "");
}

}  // namespace stream_filters_test
}  // namespace
ZAN_NAMESPACE_END
