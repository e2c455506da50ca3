/*
 * Checks a campaign's period, matching, cost and settings texts. Read is the usual way in: it puts
 * the given keys into a temporary settings file, loads that and returns the campaign, while the
 * span and match tests fill the fields directly. Tests of dates choose a time zone through
 * UseZone, which changes the whole process, and ZoneTest restores it afterwards. Expected times
 * come from Utc, which shares no conversion with the code being tested.
 */
#include "commerce/AdCampaignProfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "foundation/qvConfig.h"
#include "profile/FilterString.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace ad_campaign_profile_test {

// A zone for the test, the previous one back afterwards.
class ZoneTest : public ::testing::Test {
protected:
    // Only remembers the zone; a test has to call UseZone before it reads or computes a date.
    void SetUp() override {
        const char* old = std::getenv("TZ");
        // An unset TZ means the system's zone and an empty one means UTC, so the two must be told
        // apart when restoring.
        hadZone_ = old != nullptr;
        // Copied because a later setenv may invalidate the pointer getenv returned.
        if (old) oldZone_ = old;
    }
    void TearDown() override {
        if (hadZone_)
            setenv("TZ", oldZone_.c_str(), 1);
        else
            unsetenv("TZ");
        // Makes the C library take up the restored variable at once; localtime_r, for one, need
        // not look at TZ again by itself.
        tzset();
    }
    static void UseZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    bool hadZone_ = false;
    std::string oldZone_;
};

// Five hours behind UTC all year; one hour ahead in winter and two in summer
// (from the last Sunday of March, 02:00, to the last Sunday of October,
// 03:00).
constexpr const char* kNoSummerTime = "EST5";
// POSIX zone texts count hours west of UTC, so the sign is the reverse of the usual one: EST5 lies
// behind UTC and CET-1 ahead.
constexpr const char* kSummerTime = "CET-1CEST,M3.5.0,M10.5.0/3";

// Uses timegm, which ignores TZ, so the result is the same in whichever zone a test has chosen.
// struct tm counts years from 1900 and months from 0, hence the two subtractions.
int64_t Utc(int year, int month, int day, int hour, int minute, int second) {
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return static_cast<int64_t>(timegm(&fields));
}

qvTime At(int64_t seconds) { return qvTime(seconds, 1); }

// A campaign read from its section text as a settings file holds it.
qvROIAdCampaignProfile Read(const std::string& keys, bool* read = nullptr) {
    qvtest::TempDir dir;
    // The version line is added only when the keys bring none, so a test can supply version 0
    // itself. The header lines are always present, because a campaign with an empty name would be
    // skipped.
    const bool versioned = keys.find("ProfileVersion") != std::string::npos;
    qvtest::WriteFile(dir / "Default.ini", "[AdCampaignProfile0]\r\nProfileID=aaaaaaaaaa1\r\nProfileName=Spring\r\n" +
                                               std::string(versioned ? "" : "ProfileVersion=1\r\n") + keys);
    qvConfig config;
    // An ASSERT cannot be used in a function that returns a value, so a failed load is recorded
    // and the reading goes on.
    EXPECT_EQ(1, config.Load((dir / "Default.ini").c_str()));
    qvROIAdCampaignProfile campaign;
    const bool ok = campaign.ReadINI(&config, "AdCampaignProfile0");
    if (read) *read = ok;
    return campaign;
}

using CampaignDates = ZoneTest;

TEST_F(CampaignDates, APeriodRunsFromMidnightOfItsFirstDayToTheLastSecondOfItsLast) {
    for (const char* zone : {kNoSummerTime, kSummerTime}) {
        SCOPED_TRACE(zone);
        UseZone(zone);
        // The seconds to add to a local clock time taken as UTC: midnight EST is 05:00 UTC
        // (+18000), midnight CET is 23:00 UTC of the day before (-3600). Both dates lie in winter,
        // so one offset serves start and end.
        const int64_t offset = std::string(zone) == kNoSummerTime ? 5 * 3600 : -3600;
        qvROIAdCampaignProfile c = Read("StartTime=1/31/2000\nEndTime=2/1/2000\nEntryPage=/promo\n");
        EXPECT_EQ(Utc(2000, 1, 31, 0, 0, 0) + offset, c.StartTime.Value());
        EXPECT_EQ(Utc(2000, 2, 1, 23, 59, 59) + offset, c.EndTime.Value());
        // This and the next three checks stand one second apart on either side of each end, which
        // shows that both ends belong to the period. The referrer may be null because the entry
        // page identifies the campaign here.
        EXPECT_TRUE(c.MatchesVisit(At(Utc(2000, 2, 1, 23, 59, 59) + offset), "/promo", nullptr));
        EXPECT_FALSE(c.MatchesVisit(At(Utc(2000, 2, 2, 0, 0, 0) + offset), "/promo", nullptr));
        EXPECT_TRUE(c.MatchesVisit(At(Utc(2000, 1, 31, 0, 0, 0) + offset), "/promo", nullptr));
        EXPECT_FALSE(c.MatchesVisit(At(Utc(2000, 1, 30, 23, 59, 59) + offset), "/promo", nullptr));
    }
}

TEST_F(CampaignDates, EachDateTakesTheDaylightSavingRuleOfItsOwnDay) {
    UseZone(kSummerTime);
    // Summer time began on Sunday 26 March 2000: the period lost an hour.
    qvROIAdCampaignProfile c = Read("StartTime=3/25/2000\nEndTime=3/27/2000\n");
    // The two ends use different offsets: midnight of the 25th is one hour ahead of UTC, the last
    // second of the 27th two hours.
    EXPECT_EQ(Utc(2000, 3, 24, 23, 0, 0), c.StartTime.Value());
    EXPECT_EQ(Utc(2000, 3, 27, 21, 59, 59), c.EndTime.Value());
    // Three calendar days less the skipped hour and the final second: 259200 - 3600 - 1 = 255599.
    EXPECT_EQ(3 * 86400 - 3600 - 1, c.EndTime.Value() - c.StartTime.Value());
}

TEST_F(CampaignDates, MissingOrUnrepresentableDatesAreMinusOne) {
    UseZone(kNoSummerTime);
    const int64_t day = Utc(2000, 7, 4, 5, 0, 0);
    struct Case {
        const char* keys;
        int64_t start;
        int64_t end;
    };
    // A number that is not read stays 0 for the start, and 0 is out of range for month, day and
    // year alike. "July 4, 2000" yields no number at all and "7-4-2000" only the month. With
    // "7/4/00" the year is 0, yet the end is valid because its text gives all three numbers.
    const Case cases[] = {
        // Without an end the campaign lasts its first day.
        {"StartTime=7/4/2000\n", day, day + 86399},
        {"StartTime=07/04/2000\nEndTime=\n", day, day + 86399},
        // The end's missing numbers come from the start.
        {"StartTime=7/4/2000\nEndTime=7/5\n", day, day + 86400 + 86399},
        {"", -1, -1},
        {"EndTime=7/4/2000\n", -1, day + 86399},
        {"StartTime=7/4/00\nEndTime=7/4/2000\n", -1, day + 86399},
        {"StartTime=13/1/2000\n", -1, -1},
        {"StartTime=7/0/2000\n", -1, -1},
        {"StartTime=July 4, 2000\n", -1, -1},
        {"StartTime=7-4-2000\n", -1, -1},
        {"StartTime= 7/ 4/ 2000\n", day, day + 86399},
        {"StartTime=1/1/1969\n", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        bool read = false;
        qvROIAdCampaignProfile campaign = Read(c.keys, &read);
        // A bad date does not make ReadINI skip the campaign; it only leaves that time at -1.
        EXPECT_TRUE(read);
        EXPECT_EQ(c.start, campaign.StartTime.Value());
        EXPECT_EQ(c.end, campaign.EndTime.Value());
    }
}

TEST_F(CampaignDates, DatesAreWrittenAsMonthDayYearOfTheLocalDay) {
    UseZone(kSummerTime);
    qvROIAdCampaignProfile c = Read("StartTime=7/4/2000\nEndTime=12/31/2001\n");
    qvConfig config;
    ASSERT_TRUE(c.WriteINI(&config, "AdCampaignProfile0"));
    // In this zone the start is 22:00 UTC on 3 July, so a text made from UTC fields would say
    // 07/03/2000.
    EXPECT_EQ("07/04/2000", config.GetString(std::string_view("StartTime"), std::string("?"), "AdCampaignProfile0"));
    EXPECT_EQ("12/31/2001", config.GetString(std::string_view("EndTime"), std::string("?"), "AdCampaignProfile0"));
    // A date that could not be read is written as a day that reads back as
    // one, at either end.
    for (const char* keys : {"EndTime=7/4/2000\n", "StartTime=7/4/2000\nEndTime=13/1\n"}) {
        SCOPED_TRACE(keys);
        qvROIAdCampaignProfile first = Read(keys);
        ASSERT_TRUE(first.WriteINI(&config, "AdCampaignProfile1"));
        const std::string start = config.GetString(std::string_view("StartTime"), std::string("?"), "AdCampaignProfile1");
        const std::string end = config.GetString(std::string_view("EndTime"), std::string("?"), "AdCampaignProfile1");
        // In the second case 13/1/2000 is stored as 00/00/0000. That text gives all three numbers,
        // so none is taken from the start and the end is -1 again.
        qvROIAdCampaignProfile back = Read("StartTime=" + start + "\nEndTime=" + end + "\n");
        EXPECT_EQ(first.StartTime.Value(), back.StartTime.Value()) << start;
        EXPECT_EQ(first.EndTime.Value(), back.EndTime.Value()) << end;
    }
}

TEST(CampaignSpans, CostAndSpansFollowTheOverlapWithTheRange) {
    qvROIAdCampaignProfile c;
    const int64_t start = 1000000000;
    const int64_t end = start + 10 * 86400;  // ten days
    c.StartTime = At(start);
    c.EndTime = At(end);
    c.Cost = qvMoney(1000);
    EXPECT_NEAR(100.0, c.CostInRange(At(start + 86400), At(start + 2 * 86400)).Amount(), 0.001);
    // 0.1 as a float is slightly above a tenth, so the exact comparison fails if the ratio is ever
    // computed in double; the looser check above would not notice.
    EXPECT_EQ(1000.0 * static_cast<double>(86400.0f / 864000.0f),
              c.CostInRange(At(start + 86400), At(start + 2 * 86400)).Amount())
        << "the ratio is single precision";
    EXPECT_EQ(0, c.CostInRange(At(end + 1), At(end + 86400)).Amount());
    EXPECT_EQ(1000, c.CostInRange(At(start - 5), At(end + 5)).Amount());

    struct Span {
        int64_t from, to, active;
    };
    // Each range is cut to the period before it is measured: start - 100 to start + 100 leaves 100
    // seconds. A range that begins exactly at the end shares one instant with the period and
    // counts as 0.
    const Span spans[] = {
        {start - 100, start + 100, 100},
        {start + 10, start + 20, 10},
        {end - 50, end + 50, 50},
        {start - 100, start - 1, 0},
        {end, end + 10, 0},
        {start + 20, start + 10, 0},
        {start + 10, start + 10, 0},
    };
    for (const Span& s : spans) {
        SCOPED_TRACE(s.from - start);
        EXPECT_EQ(s.active, c.ActiveSpanInRange(At(s.from), At(s.to)));
    }
    EXPECT_EQ(end - start, c.RemainingSpan(At(start - 1)));
    EXPECT_EQ(end - start - 86400, c.RemainingSpan(At(start + 86400)));
    EXPECT_EQ(0, c.RemainingSpan(At(end)));

    // A period whose start is not before its end is empty.
    c.EndTime = c.StartTime;
    // The cost check below also guards a division: the length of this period would be the divisor.
    EXPECT_EQ(0, c.ActiveSpanInRange(At(start - 100), At(start + 100)));
    EXPECT_EQ(0, c.CostInRange(At(start - 100), At(start + 100)).Amount());
}

TEST(CampaignMatch, AVisitIsRecognisedByItsIdentificationExactly) {
    qvROIAdCampaignProfile c;
    c.StartTime = At(100);
    c.EndTime = At(200);
    ASSERT_TRUE(c.SetReferrer("http://ads.example/spring"));
    ASSERT_TRUE(c.SetEntryPage("/promo/start.asp"));
    EXPECT_TRUE(c.MatchesVisit(At(150), "/promo/start.asp", "elsewhere"));
    EXPECT_FALSE(c.MatchesVisit(At(150), "/Promo/start.asp", nullptr)) << "case counts";
    EXPECT_FALSE(c.MatchesVisit(At(150), nullptr, "http://ads.example/spring"));
    c.IDMethod = qvROIAdCampaignProfile::kByReferrer;
    EXPECT_TRUE(c.MatchesVisit(At(150), nullptr, "http://ads.example/spring"));
    // The trailing slash alone makes the referrer different; no prefix is accepted.
    EXPECT_FALSE(c.MatchesVisit(At(150), "/promo/start.asp", "http://ads.example/spring/"));
    // The referrer is right here, but 250 lies after the end at 200.
    EXPECT_FALSE(c.MatchesVisit(At(250), nullptr, "http://ads.example/spring"));
    c.IDMethod = 3;
    EXPECT_FALSE(c.MatchesVisit(At(150), "/promo/start.asp", "http://ads.example/spring"));
}

TEST(CampaignKeys, IdentificationCostAndTextsReadAsTheFileHasThem) {
    struct Case {
        const char* keys;
        int32_t method;
    };
    // Only the exact word "Referrer" gives 1; a missing key, other spelling or number falls back
    // to 2.
    const Case methods[] = {
        {"IDMethod=Referrer\n", 1},    {"IDMethod=referrer\n", 2}, {"IDMethod=EntryPage\n", 2},
        {"", 2},                       {"IDMethod=3\n", 2},
    };
    for (const Case& m : methods) {
        SCOPED_TRACE(m.keys);
        EXPECT_EQ(m.method, Read(m.keys).IDMethod);
    }

    // 256 characters leave no room for the terminator in the referrer's 256 bytes, while 259 fill
    // the page's 260 exactly.
    qvROIAdCampaignProfile c = Read("Cost=$1,500.00\nReferrer=" + std::string(256, 'r') + "\nEntryPage=" +
                                    std::string(259, 'e') + "\nImagePath=/img/spring.gif\n");
    EXPECT_EQ(1500, c.Cost.Amount());
    EXPECT_STREQ("", c.Referrer()) << "a text as long as its field is ignored";
    EXPECT_EQ(std::string(259, 'e'), c.EntryPage());
    EXPECT_STREQ("/img/spring.gif", c.ImagePath());
    EXPECT_EQ(0, Read("Cost=free\n").Cost.Amount());

    // Starts as true, so the false expected below can only come from ReadINI.
    bool read = true;
    Read("ProfileVersion=0\n", &read);
    EXPECT_FALSE(read) << "version 0 skips the campaign";

    qvConfig config;
    // The same config is written three times, so the empty text for 7 shows that "EntryPage" from
    // the round before was replaced. The default "?" would reveal a missing key.
    for (int32_t method : {1, 2, 7}) {
        c.IDMethod = method;
        ASSERT_TRUE(c.WriteINI(&config, "AdCampaignProfile0"));
        EXPECT_EQ(method == 1 ? "Referrer" : method == 2 ? "EntryPage" : "",
                  config.GetString(std::string_view("IDMethod"), std::string("?"), "AdCampaignProfile0"));
    }
}

TEST(CampaignEntryPage, ADefaultDocumentIsCutOnlyForIdentificationByEntryPage) {
    FilterString* defaults = nullptr;
    ASSERT_TRUE(FilterStringToStruct("index.html, Default.asp", &defaults, 1));
    FilterStringList owned(defaults);
    struct Case {
        const char* page;
        const char* trimmed;
    };
    // Only a whole listed name at the end is cut: "index.htm" is not in the list, and in
    // "/index.html/x" the name is not last. A page that is nothing but a default document becomes
    // empty.
    const Case cases[] = {
        {"/shop/index.html", "/shop/"}, {"/shop/DEFAULT.ASP", "/shop/"}, {"index.html", ""},
        {"/shop/", "/shop/"},           {"/shop/index.htm", "/shop/index.htm"}, {"/index.html/x", "/index.html/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        qvROIAdCampaignProfile byPage;
        ASSERT_TRUE(byPage.SetEntryPage(c.page));
        byPage.TrimEntryPage(defaults);
        EXPECT_STREQ(c.trimmed, byPage.EntryPage());

        qvROIAdCampaignProfile byReferrer;
        byReferrer.IDMethod = qvROIAdCampaignProfile::kByReferrer;
        ASSERT_TRUE(byReferrer.SetEntryPage(c.page));
        byReferrer.TrimEntryPage(defaults);
        EXPECT_STREQ(c.page, byReferrer.EntryPage());
    }
}

}  // namespace ad_campaign_profile_test
}  // namespace
ZAN_NAMESPACE_END
