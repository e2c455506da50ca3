/*
 * Checks that filter lists keep their meaning when they go from profile text to memory and back.
 * Most cases write a small profile to a temporary directory, read it through ReadProfileFilters
 * with both path and text, and look at the result code, the list and the enabled bits. Many then
 * pass the list to FilterSectionsText and read that text again, so SameFilter or a text comparison
 * shows what a round trip keeps. The filters/ fixtures must be readable on disk.
 */
#include "profile/FilterSections.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/WeekSchedule.h"
#include "profile/FilterCriteria.h"
#include "profile/FilterString.h"
#include "profile/ProfileFilter.h"
#include "tests/support/TempDir.h"
#include "zanthor/AnalysisProfile.h"

namespace zan {
namespace {
namespace filter_sections_test {

// Reads the filters of a profile file as the profile reader does.
struct Read {
    // Neither documented answer (0 or 1), so a Read that was never filled in cannot pass for a
    // finished one.
    int result = -1;
    FilterList filters;
};

Read ReadFile(const std::string& path) {
    Read read;
    std::string text = qvtest::ReadFile(path);
    ProfileFilter* list = nullptr;
    // Path and text must belong to the same file: the sections are taken from the text, the
    // schedules from the path.
    read.result = ReadProfileFilters(path.c_str(), &list, text.c_str());
    // The list is taken over whatever the result is, because a refused section leaves the earlier
    // filters in it and they still have to be freed.
    read.filters.reset(list);
    return read;
}

// Each call reuses the name p.wlp, so a test can read several texts through one dir. The returned
// filters no longer need the file.
Read ReadText(qvtest::TempDir& dir, const std::string& text) {
    std::string path = dir / "p.wlp";
    qvtest::WriteFile(path, text);
    return ReadFile(path);
}

// Turns the chain into pointers that can be indexed and counted; an empty list gives an empty
// vector. The pointers are borrowed, so the Read that holds the list must outlive them.
std::vector<const ProfileFilter*> Items(const FilterList& list) {
    std::vector<const ProfileFilter*> items;
    for (const ProfileFilter* f = list.get(); f; f = f->Next) items.push_back(f);
    return items;
}

// The 400 is a buffer size. FilterStructToString stops at the first entry that does not fit, so a
// longer expected text would compare as cut off. An entry with a blank or comma comes back in
// quotes.
std::string Words(FilterString* list) { return FilterStringsToText(list, 400); }

// "[Profile]\r\n..." from lines joined with CR LF.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    // The last line gets its CR LF too, so text added behind the result starts on a line of its
    // own.
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

TEST(FilterSections, NewIncludeAllFilterIsWrittenByteForByte) {
    FilterList filter(CreateNewIncludeFilter());
    ASSERT_TRUE(filter);
    // The name is part of the schedule header as well as the Name line, so it has to be set before
    // the text can match the fixture.
    std::strcpy(filter->Name, "Include All");
    // A plain byte comparison: a change in key order, number format or line ends fails here even
    // if the file would still read the same.
    EXPECT_EQ(qvtest::ReadFile(qvtest::FixturePath("filters/include-all.wlp")), FilterSectionsText(filter.get()));
}

TEST(FilterSections, FixtureFiltersSurviveWritingAndReadingAgain) {
    for (const char* name : {"sample.wlp", "include-all.wlp", "old-hourday.wlp", "filter2-copy.wlp"}) {
        SCOPED_TRACE(name);
        Read first = ReadFile(qvtest::FixturePath(std::string("filters/") + name));
        ASSERT_EQ(1, first.result);
        ASSERT_TRUE(first.filters);

        qvtest::TempDir dir;
        std::string written = dir / "rewritten.wlp";
        // Binary mode keeps the CR LF pairs as they are on platforms that translate line ends in
        // text mode.
        std::FILE* file = std::fopen(written.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        // The writer adds only filter sections, so the profile header is put in by hand and the
        // filters start in the middle of the file, as in a full profile.
        std::fputs("[Profile]\r\nVersion=5\r\n", file);
        EXPECT_EQ(1, WriteProfileFilters(written.c_str(), first.filters.get(), file));
        // Closing flushes the buffered text. Reading the path before this could find an incomplete
        // file.
        std::fclose(file);

        Read second = ReadFile(written);
        ASSERT_EQ(1, second.result);
        auto a = Items(first.filters);
        auto b = Items(second.filters);
        // Equal sizes are required before the loop, which indexes both vectors with the same i.
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(SameFilter(*a[i], *b[i])) << a[i]->Name;
        // Writing the second reading gives the same bytes again.
        EXPECT_EQ(FilterSectionsText(first.filters.get()), FilterSectionsText(second.filters.get()));
    }
}

TEST(FilterSections, SampleProfileReadsEveryCriterion) {
    Read read = ReadFile(qvtest::FixturePath("filters/sample.wlp"));
    ASSERT_EQ(1, read.result);
    auto filters = Items(read.filters);
    ASSERT_EQ(3u, filters.size());

    const ProfileFilter& shop = *filters[0];
    EXPECT_STREQ("Shop pages", shop.Name);
    EXPECT_EQ(FILTER_TYPE_INCLUDE, shop.FilterType);
    // The whole bit set is compared, so a bit that is on by mistake fails as surely as one that is
    // missing.
    EXPECT_EQ(0x1u | 0x2 | 0x4 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x20000000,
              shop.EnabledFlags);
    EXPECT_EQ(200, shop.ReturnCodes[0]);
    EXPECT_EQ(304, shop.ReturnCodes[1]);
    // A 0 ends the list of codes, so this shows that nothing was read after 304.
    EXPECT_EQ(0, shop.ReturnCodes[2]);
    // "lab host" is one entry. It is printed in quotes because of its blank, while *.example.com
    // needs none.
    EXPECT_EQ("*.example.com \"lab host\"", Words(shop.Users));
    EXPECT_EQ("10.0.0.0-10.0.0.255 192.168.1.10-192.168.1.20", AddressRangesToText(shop.AddressRange, 400));
    EXPECT_EQ("172.16.0.0/12", SubnetsToText(shop.Subnet, 400));
    EXPECT_EQ("/shop /cart", Words(shop.Directory));
    EXPECT_EQ(1, shop.IncludeSubDirs);
    EXPECT_EQ("*.htm* index", Words(shop.Files));
    EXPECT_EQ(1, shop.IncludeDefaultPages);
    EXPECT_EQ("*google.* *bing.*", Words(shop.Referrer));
    ASSERT_NE(nullptr, shop.EntryPage);
    EXPECT_STREQ("/shop/*", shop.EntryPage->Dir);
    EXPECT_EQ("/ads/click", Words(shop.AdClick));
    EXPECT_EQ("\"/ads/view banner\"", Words(shop.AdView));  // one entry, whole text
    EXPECT_EQ("sale offer", Words(shop.SearchKeywords));
    EXPECT_EQ("alice bob", Words(shop.Username));
    EXPECT_EQ(1, shop.UsernameCaseSensitive);
    EXPECT_EQ(0, shop.UsernameAll);
    ASSERT_NE(nullptr, shop.Browser);
    // Text holds the entry with its own double quotes. Printed as a list it would be wrapped in
    // single quotes instead, since it has a blank and already uses the double ones.
    EXPECT_STREQ("Big \"Bot\"", shop.Browser->Next->Text);
    ASSERT_NE(nullptr, shop.DayTime);
    // Day 0 is Sunday, so days 1 to 5 are Monday to Friday. Hours 8 and 17 are both inside, which
    // makes ten hours a day. All 168 cells are checked, so an hour that is on outside the range
    // fails too.
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h)
            EXPECT_EQ(d >= 1 && d <= 5 && h >= 8 && h <= 17, shop.DayTime->contains(d, h)) << d << " " << h;

    const ProfileFilter& robots = *filters[1];
    EXPECT_STREQ("Robots", robots.Name);
    EXPECT_EQ(FILTER_TYPE_EXCLUDE, robots.FilterType);
    EXPECT_EQ(0x20u | 0x100 | 0x800, robots.EnabledFlags);
    ASSERT_NE(nullptr, robots.Referrer);
    EXPECT_STREQ("(No Referrer)", robots.Referrer->Text);
    // One entry in spite of the blank: splitting at blanks would have given "(No" and "Referrer)".
    EXPECT_EQ(nullptr, robots.Referrer->Next);
    EXPECT_EQ(nullptr, robots.Files);

    const ProfileFilter& errors = *filters[2];
    EXPECT_EQ(404, errors.ReturnCodes[0]);
    EXPECT_EQ(500, errors.ReturnCodes[1]);
    // Only the return code criterion may be on. The cast gives both sides of the comparison the
    // same unsigned type.
    EXPECT_EQ(static_cast<uint32_t>(FilterFlag_ReturnCodesEnabled), errors.EnabledFlags);
}

TEST(FilterSections, OldHourDayFormBecomesASchedule) {
    Read read = ReadFile(qvtest::FixturePath("filters/old-hourday.wlp"));
    ASSERT_EQ(1, read.result);
    auto filters = Items(read.filters);
    ASSERT_EQ(2u, filters.size());
    const ProfileFilter& office = *filters[0];
    EXPECT_TRUE(office.EnabledFlags & FilterFlag_DayTimeEnabled);
    EXPECT_EQ(0, office.HourAllNone);
    EXPECT_EQ(9, office.HourBegin);
    EXPECT_EQ(17, office.HourEnd);
    // Days is a bit mask with bit n for day n: 2 + 4 + 8 + 16 + 32 = 62 is days 1 to 5.
    EXPECT_EQ(62u, office.Days);
    // The old end hour is inclusive: with HourBegin 9 and HourEnd 17, hour 17 is still on and hour
    // 18 is off.
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h)
            EXPECT_EQ(d >= 1 && d <= 5 && h >= 9 && h <= 17, office.DayTime->contains(d, h)) << d << " " << h;

    // Days only (hours absent: all hours) on Sunday and Saturday.
    const ProfileFilter& weekend = *filters[1];
    EXPECT_TRUE(weekend.EnabledFlags & FilterFlag_DayTimeEnabled);
    EXPECT_TRUE(weekend.EnabledFlags & FilterFlag_UsersEnabled);  // one address, no UsersEnabled key
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h) EXPECT_EQ(d == 0 || d == 6, weekend.DayTime->contains(d, h));

    // Written in the current form, the converted schedule is kept.
    qvtest::TempDir dir;
    // No [Profile] section is put in front here, so the first filter header stands at the very
    // start of the file.
    Read again = ReadText(dir, FilterSectionsText(read.filters.get()));
    ASSERT_EQ(2u, Items(again.filters).size());
    // The list pointer is its first filter, so this compares the office filter; the weekend filter
    // is covered only by the count above.
    EXPECT_TRUE(SameFilter(office, *again.filters));
}

TEST(FilterSections, ANameHoldingFilter2DoesNotHideTheSecondFilter) {
    // The first filter is named "Filter2 copy": its Name line and its schedule
    // header both hold "Filter2" before the real [Filter2] section.
    Read read = ReadFile(qvtest::FixturePath("filters/filter2-copy.wlp"));
    ASSERT_EQ(1, read.result);
    auto filters = Items(read.filters);
    ASSERT_EQ(3u, filters.size());
    EXPECT_STREQ("Filter2 copy", filters[0]->Name);
    EXPECT_STREQ("Second", filters[1]->Name);
    EXPECT_EQ("10.9.8.7", Words(filters[1]->Users));
    EXPECT_STREQ("Third", filters[2]->Name);  // "[filter3]": the header compares without case

    // And nothing is lost when the profile is written again.
    qvtest::TempDir dir;
    // The first schedule header is written as "[Filter2 copy_Filter1_WEEK_BOOL_SCHED_T]". It
    // begins a line and starts like the section header, so the closing bracket right after the
    // number is what tells the two apart.
    Read again = ReadText(dir, "[Profile]\r\nVersion=5\r\n" + FilterSectionsText(read.filters.get()));
    EXPECT_EQ(3u, Items(again.filters).size());
}

TEST(FilterSections, AValueHoldingFilter2IsNoSection) {
    qvtest::TempDir dir;
    // The word stands once before the first section and once inside it. Neither place has the
    // bracket at the start of its line, so the search has to go on to the real header.
    Read read = ReadText(dir, Lines({"[Profile]", "Description=see Filter2", "[Filter1]", "Name=One",
                                     "FilterType=include", "Comment=Filter2", "[Filter2]", "Name=Two",
                                     "FilterType=exclude"}));
    EXPECT_EQ(1, read.result);
    auto filters = Items(read.filters);
    ASSERT_EQ(2u, filters.size());
    EXPECT_STREQ("Two", filters[1]->Name);
}

// 800 filters, each with its day-and-time schedule, read in time linear in
// the file; out of order, the first header of a number counts, and one
// written with a leading zero is no filter header.
TEST(FilterSections, ManyFiltersReadInOnePass) {
    constexpr int kFilters = 800;
    // The section with the leading zero has a name and a valid type, so taking it for number 1
    // would show as a wrong first name and not as a read error.
    std::string text = "[Profile]\r\nVersion=5\r\n[Filter01]\r\nName=Not a filter\r\nFilterType=include\r\n";
    // The numbers run downwards, so [Filter1] is the last of the 800 and the order in the list has
    // to come from the numbers, not from the place in the file.
    for (int n = kFilters; n >= 1; --n) {
        std::string name = "F" + std::to_string(n);
        text += "[Filter" + std::to_string(n) + "]\r\nName=" + name +
                "\r\nFilterType=include\r\nReturnCodes=200\r\nReturnCodesEnabled=1\r\nDayTimeEnabled=1\r\n[" + name +
                "_Filter" + std::to_string(n) + "_WEEK_BOOL_SCHED_T]\r\n";
        // Seven lines for each of 800 filters make 5600 schedule lines, enough for a search that
        // starts over for each filter to be felt.
        for (int day = 0; day < 7; ++day)
            text += "day" + std::to_string(day) + "=BOOL_SCHED_T:000000001111111111000000\r\n";
    }
    // A second section 7 with another name and type: the check for "F7" below fails if the later
    // header replaces the earlier one.
    text += "[filter7]\r\nName=Second header\r\nFilterType=exclude\r\n";
    qvtest::TempDir dir;
    Read read = ReadText(dir, text);
    ASSERT_EQ(1, read.result);
    auto filters = Items(read.filters);
    ASSERT_EQ(static_cast<size_t>(kFilters), filters.size());
    for (int n = 1; n <= kFilters; ++n) {
        SCOPED_TRACE(n);
        // Section numbers start at 1 and vector positions at 0, so filter n is found at n - 1.
        EXPECT_EQ("F" + std::to_string(n), std::string(filters[static_cast<size_t>(n - 1)]->Name));
        EXPECT_NE(filters[static_cast<size_t>(n - 1)]->EnabledFlags & FilterFlag_DayTimeEnabled, 0u);
    }
}

TEST(FilterSections, SectionsOfIncompleteOrBadFiles) {
    qvtest::TempDir dir;
    // Reading stops at the first missing number.
    Read gap = ReadText(dir, Lines({"[Filter1]", "Name=A", "FilterType=include", "[Filter3]", "Name=C",
                                    "FilterType=include"}));
    EXPECT_EQ(1, gap.result);
    EXPECT_EQ(1u, Items(gap.filters).size());

    // A bad type refuses, keeping what was read before it.
    Read bad = ReadText(dir, Lines({"[Filter1]", "Name=A", "FilterType=Include", "[Filter2]", "Name=B",
                                    "FilterType=maybe", "[Filter3]", "Name=C", "FilterType=include"}));
    EXPECT_EQ(0, bad.result);
    ASSERT_EQ(1u, Items(bad.filters).size());
    EXPECT_STREQ("A", bad.filters->Name);

    // An empty name ends reading normally.
    Read unnamed = ReadText(dir, Lines({"[Filter1]", "Name=", "FilterType=exclude", "[Filter2]", "Name=B",
                                        "FilterType=include"}));
    EXPECT_EQ(1, unnamed.result);
    EXPECT_EQ(nullptr, unnamed.filters);

    // No filter sections at all, and no text.
    EXPECT_EQ(1, ReadText(dir, "[Profile]\r\nVersion=5\r\n").result);
    // The list starts with a filter in it, so the null text has to clear something. The null path
    // does no harm here, as there is no section whose schedule is needed.
    ProfileFilter* list = CreateNewIncludeFilter();
    EXPECT_EQ(1, ReadProfileFilters(nullptr, &list, nullptr));
    EXPECT_EQ(nullptr, list);  // the old list was freed

    // The last section runs to the end of a file without a final line end;
    // LF-only line ends read too.
    Read lf = ReadText(dir, "[Filter1]\nName=A\nFilterType=exclude\nBrowser=bot");
    ASSERT_EQ(1u, Items(lf.filters).size());
    EXPECT_EQ("bot", Words(lf.filters->Browser));
}

TEST(FilterSections, KeysMissingFromASectionTakeTheirDefaults) {
    qvtest::TempDir dir;
    Read include = ReadText(dir, Lines({"[Filter1]", "Name=Bare", "FilterType=include"}));
    ASSERT_TRUE(include.filters);
    const ProfileFilter& f = *include.filters;
    EXPECT_EQ(nullptr, f.Files);  // applied even when absent
    // Files is the one criterion that is on in a bare include section; the defaults checked below
    // leave their bits off.
    EXPECT_EQ(static_cast<uint32_t>(FilterFlag_FilesEnabled), f.EnabledFlags);
    EXPECT_EQ("*", Words(f.Users));
    EXPECT_EQ("/", Words(f.Directory));
    EXPECT_EQ(0, f.IncludeSubDirs);
    EXPECT_EQ(0, f.UsernameAll);
    // -1 in the first place stands for every code, which is different from 0, the empty list.
    EXPECT_EQ(-1, f.ReturnCodes[0]);

    // There is no UsersEnabled key: the address alone turns the criterion on. The absent Files key
    // adds no bit here, unlike in the include filter above.
    Read exclude = ReadText(dir, Lines({"[Filter1]", "Name=Host", "FilterType=exclude", "Users=10.0.0.1"}));
    ASSERT_TRUE(exclude.filters);
    EXPECT_EQ(static_cast<uint32_t>(FilterFlag_UsersEnabled), exclude.filters->EnabledFlags);

    // A filter on which no criterion is on matches everything.
    Read none = ReadText(dir, Lines({"[Filter1]", "Name=None", "FilterType=exclude", "FilesEnabled=0"}));
    ASSERT_TRUE(none.filters);
    EXPECT_EQ(static_cast<uint32_t>(FilterFlag_DefaultOveride), none.filters->EnabledFlags);

    // Absent enabled keys follow each criterion's rule.
    Read rules = ReadText(dir, Lines({"[Filter1]", "Name=Rules", "FilterType=include", "Files=*.*",
                                      "AdView=*", "AdClick=/click", "SearchKeywords=*", "Referrer=(No Referrer)",
                                      "EntryPage=/start.html", "ReturnCodes=*"}));
    ASSERT_TRUE(rules.filters);
    // Files=*.*, SearchKeywords=* and ReturnCodes=* leave their bits off. AdClick=/click turns the
    // ads bit on although AdView is "*", and the referrer text turns on its own bit.
    EXPECT_EQ(static_cast<uint32_t>(FilterFlag_AdsEnabled | FilterFlag_ReferrerEnabled), rules.filters->EnabledFlags);
    EXPECT_EQ("\"(No Referrer)\"", Words(rules.filters->Referrer));
    EXPECT_NE(nullptr, rules.filters->EntryPage);  // read, but off without EntryPageEnabled=1
}

TEST(FilterSections, IncludeFilterOnAddressesOnlyKeepsItsAddresses) {
    // The host moves typed ranges out of Users; the section then has no
    // Users key. Reading it back must not turn the filter into "every client".
    FilterList filter(CreateNewIncludeFilter());
    ASSERT_TRUE(filter);
    std::strcpy(filter->Name, "LAN");
    SetFilterValue(&filter->Users, "10.0.0.0-10.0.0.255", 1);
    // Users held only the range, so moving it out leaves the list null, which the next check makes
    // sure of before the filter is written.
    UpdateAddressFilters(&filter->Users, &filter->AddressRange, &filter->Subnet);
    ASSERT_EQ(nullptr, filter->Users);
    filter->EnabledFlags = FilterFlag_UsersEnabled;

    std::string text = FilterSectionsText(filter.get());
    EXPECT_EQ(std::string::npos, text.find("Users=*"));
    qvtest::TempDir dir;
    Read read = ReadText(dir, text);
    ASSERT_TRUE(read.filters);
    // A bare include section gets "*" for Users. Here the address range in the same section must
    // hold that default back, or the filter would match every client.
    EXPECT_EQ(nullptr, read.filters->Users);
    EXPECT_TRUE(SameFilter(*filter, *read.filters));
}

TEST(FilterSections, IncludeFilterWithoutAnyReturnCodeKeepsItsEmptyList) {
    // A list that a word which is no number ended holds no code: the enabled
    // include filter passes no hit. Written and read again it must not become
    // "every code", which a missing key means.
    qvtest::TempDir dir;
    Read read = ReadText(dir, Lines({"[Profile]", "Version=5", "[Filter1]", "Name=Codes", "FilterType=include",
                                     "ReturnCodes=abc 304", "ReturnCodesEnabled=1"}));
    ASSERT_TRUE(read.filters);
    // "abc" ends the list before 304 is reached, so the first code is already the closing 0.
    ASSERT_EQ(0, read.filters->ReturnCodes[0]);
    std::string text = FilterSectionsText(read.filters.get());
    // The empty list is written out as an explicit 0, since leaving the key out would read back as
    // -1, every code.
    EXPECT_NE(std::string::npos, text.find("ReturnCodes=0\r\n")) << text;
    Read again = ReadText(dir, "[Profile]\r\nVersion=5\r\n" + text);
    ASSERT_TRUE(again.filters);
    EXPECT_EQ(0, again.filters->ReturnCodes[0]);
    EXPECT_TRUE(SameFilter(*read.filters, *again.filters));

    // An exclude filter's missing key is the empty list already.
    Read exclude = ReadText(dir, Lines({"[Profile]", "Version=5", "[Filter1]", "Name=Codes", "FilterType=exclude",
                                        "ReturnCodes=abc", "ReturnCodesEnabled=1"}));
    ASSERT_TRUE(exclude.filters);
    EXPECT_EQ(std::string::npos, FilterSectionsText(exclude.filters.get()).find("ReturnCodes="));
}

TEST(FilterSections, IncludeFilterListsThatHoldNoWordStayEmpty) {
    // A value of quotes or separators only gives a list without words; a
    // missing key gives an include filter's default. Written and read again
    // the list stays empty, and a second writing gives the same text.
    struct Case {
        const char* line;
        // A pointer to member lets one loop check a different list of the filter in each case.
        FilterString* ProfileFilter::*field;
    };
    // A lone quote or an empty pair of quotes gives FilterStringToStruct no entry in either mode.
    // A comma gives none only in split mode; taken whole it would be an entry of its own.
    const Case cases[] = {
        {"AdView=\"", &ProfileFilter::AdView},
        {"AdClick=''", &ProfileFilter::AdClick},
        {"Users=\"\"", &ProfileFilter::Users},
        {"MultiHomeDomain=,", &ProfileFilter::MultiHomeDomain},
        {"Directory=\"\"", &ProfileFilter::Directory},
        {"Referrer=,", &ProfileFilter::Referrer},
        {"SearchKeywords=''", &ProfileFilter::SearchKeywords},
        {"Username=\"", &ProfileFilter::Username},
        {"Browser=,", &ProfileFilter::Browser},
    };
    qvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Read read = ReadText(dir, Lines({"[Profile]", "Version=5", "[Filter1]", "Name=Empty", "FilterType=include",
                                         c.line}));
        ASSERT_TRUE(read.filters);
        // Has to hold before the round trip means anything: the first reading must already give a
        // list without words.
        ASSERT_EQ("", Words((*read.filters).*c.field));
        std::string text = FilterSectionsText(read.filters.get());
        Read again = ReadText(dir, "[Profile]\r\nVersion=5\r\n" + text);
        ASSERT_TRUE(again.filters);
        EXPECT_EQ("", Words((*again.filters).*c.field));
        EXPECT_TRUE(SameFilter(*read.filters, *again.filters));
        // Catches a value that reads as empty but is written differently the second time, so that
        // saving a profile again would keep changing it.
        EXPECT_EQ(text, FilterSectionsText(again.filters.get()));
    }
    // An exclude filter's missing key is the empty list already: no key.
    Read exclude = ReadText(dir, Lines({"[Profile]", "Version=5", "[Filter1]", "Name=Empty", "FilterType=exclude",
                                        "AdView=\"", "Users=,"}));
    ASSERT_TRUE(exclude.filters);
    std::string text = FilterSectionsText(exclude.filters.get());
    EXPECT_EQ(std::string::npos, text.find("AdView=")) << text;
    EXPECT_EQ(std::string::npos, text.find("Users=")) << text;
}

TEST(FilterSections, ValuesCannotStartNewLines) {
    FilterList filter(CreateNewExcludeFilter());
    ASSERT_TRUE(filter);
    // Each control character becomes one blank, so the CR LF turns into two blanks and the bracket
    // text stays inside the name.
    std::strcpy(filter->Name, "Evil\r\n[Filter2]");
    // The filter is an exclude filter so that a FilterType line escaping from this value would
    // show as a changed type.
    SetFilterValue(&filter->Browser, "bot\r\nFilterType=include", 0);
    std::string text = FilterSectionsText(filter.get());
    qvtest::TempDir dir;
    Read read = ReadText(dir, text);
    EXPECT_EQ(1, read.result);
    ASSERT_EQ(1u, Items(read.filters).size());
    EXPECT_STREQ("Evil  [Filter2]", read.filters->Name);
    EXPECT_EQ(FILTER_TYPE_EXCLUDE, read.filters->FilterType);
}

TEST(FilterSections, ShortWriteFails) {
    // On Linux this device accepts an open but refuses every write for lack of space. Where it
    // does not exist the test is skipped.
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    // Without a buffer the failure reaches the write call itself. With one, a short text could be
    // accepted and fail only at fclose.
    std::setvbuf(full, nullptr, _IONBF, 0);
    FilterList filter(CreateNewIncludeFilter());
    std::strcpy(filter->Name, "A");
    EXPECT_EQ(0, WriteProfileFilters("x.wlp", filter.get(), full));
    std::fclose(full);
    EXPECT_EQ(0, WriteProfileFilters("x.wlp", filter.get(), nullptr));
}

TEST(FilterSections, ProfileFilterListIsReplacedAndWritten) {
    AnalysisProfile* profile = AnalysisProfile_New();
    ASSERT_NE(nullptr, profile);
    // The profile starts with one filter, so the count of 3 below proves that reading replaces the
    // list; adding to it would give 4.
    AddFilterToProfile(CreateNewExcludeFilter(), profile, -1);
    std::string path = qvtest::FixturePath("filters/sample.wlp");
    // The temporary string lives until the end of the whole expression, so its c_str() stays valid
    // during the call.
    EXPECT_EQ(1, ReadProfileFilters(path.c_str(), profile, qvtest::ReadFile(path).c_str()));
    ProfileFilter* filters = profile->Filters;
    EXPECT_EQ(3u, FilterCount(filters));
    qvtest::TempDir dir;
    std::string written = dir / "w.wlp";
    std::FILE* file = std::fopen(written.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(1, WriteProfileFilters(written.c_str(), profile, file));
    std::fclose(file);
    // filters still belongs to the profile, so this comparison has to come before
    // AnalysisProfile_Free.
    EXPECT_EQ(FilterSectionsText(filters), qvtest::ReadFile(written));
    AnalysisProfile_Free(profile);
}

TEST(FilterSections, ExportReadsAFileByPath) {
    // A pointer that must not be followed or freed: the function has to treat *list as output only
    // and set it to null even when the file is missing.
    ProfileFilter* list = reinterpret_cast<ProfileFilter*>(0x1);
    qvtest::TempDir dir;
    EXPECT_EQ(-1, ZAN_ReadFilterFile((dir / "missing.wlp").c_str(), &list));
    EXPECT_EQ(nullptr, list);
    EXPECT_EQ(1, ZAN_ReadFilterFile(qvtest::FixturePath("filters/sample.wlp").c_str(), &list));
    EXPECT_EQ(3u, FilterCount(list));
    // The list is held by a plain pointer here, so the test frees it itself.
    FreeFilters(list);
}

}  // namespace filter_sections_test
}  // namespace
}  // namespace zan
