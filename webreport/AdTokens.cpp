/*
 * Turns one ad campaign word of a report into text in the caller's buffer. The word is looked up
 * as a code, the three ad tables are picked out of the analysis, and the code then leads to the
 * shared section renderer, to a total over the campaigns or to a value of a single campaign.
 * Campaigns are the rows of the ads table, while their views and clicks sit in two other tables
 * and are found by the campaign's name. Nothing is kept between calls.
 */
#include "webreport/AdTokens.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "webanalysis/AnalysisContext.h"
#include "analysis/ReportTableDescriptors.h"
#include "webanalysis/SummaryTableValues.h"
#include "foundation/KeywordLookup.h"
#include "foundation/ValueFormat.h"
#include "webreport/TableSection.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The TopAds_ words, their codes in word order.
enum AdWord : int32_t {
    kAdsBeginChapter = 239,
    kAdsBeginSection = 240,
    kAdsDebugElemCount = 241,
    kAdsDebugElemNameSize = 242,
    kAdsDebugElemSize = 243,
    kAdsDebugTableName = 244,
    kAdsDesc = 245,
    kAdsEndChapter = 246,
    kAdsEndSection = 247,
    kAdsClickThruHits = 248,
    kAdsClickThruTotalHits = 249,
    kAdsClickThruTotalUsers = 250,
    kAdsClickThruUsers = 251,
    kAdsClicksAsPercent = 252,
    kAdsClicksHits = 253,
    kAdsClicksTotalAsPercent = 254,
    kAdsClicksTotalHits = 255,
    kAdsClicksTotalUsers = 256,
    kAdsClicksUsers = 257,
    kAdsViewsAsPercent = 258,
    kAdsViewsHits = 259,
    kAdsViewsTotalAsPercent = 260,
    kAdsViewsTotalHits = 261,
    kAdsViewsTotalUsers = 262,
    kAdsViewsUsers = 263,
};

// The rows are in byte order, where '_' comes after the capital letters, so TopAdsEndSection
// stands before TopAds_ClickThru_Hits. The codes rise in step with the rows; a new word has to
// keep both orders.
constexpr KeywordEntry kAdWords[] = {
    {"TopAdsBeginChapter", kAdsBeginChapter},
    {"TopAdsBeginSection", kAdsBeginSection},
    {"TopAdsDebugElemCount", kAdsDebugElemCount},
    {"TopAdsDebugElemNameSize", kAdsDebugElemNameSize},
    {"TopAdsDebugElemSize", kAdsDebugElemSize},
    {"TopAdsDebugTableName", kAdsDebugTableName},
    {"TopAdsDesc", kAdsDesc},
    {"TopAdsEndChapter", kAdsEndChapter},
    {"TopAdsEndSection", kAdsEndSection},
    {"TopAds_ClickThru_Hits", kAdsClickThruHits},
    {"TopAds_ClickThru_TotalHits", kAdsClickThruTotalHits},
    {"TopAds_ClickThru_TotalUsers", kAdsClickThruTotalUsers},
    {"TopAds_ClickThru_Users", kAdsClickThruUsers},
    {"TopAds_Clicks_AsPercent", kAdsClicksAsPercent},
    {"TopAds_Clicks_Hits", kAdsClicksHits},
    {"TopAds_Clicks_TotalAsPercent", kAdsClicksTotalAsPercent},
    {"TopAds_Clicks_TotalHits", kAdsClicksTotalHits},
    {"TopAds_Clicks_TotalUsers", kAdsClicksTotalUsers},
    {"TopAds_Clicks_Users", kAdsClicksUsers},
    {"TopAds_Views_AsPercent", kAdsViewsAsPercent},
    {"TopAds_Views_Hits", kAdsViewsHits},
    {"TopAds_Views_TotalAsPercent", kAdsViewsTotalAsPercent},
    {"TopAds_Views_TotalHits", kAdsViewsTotalHits},
    {"TopAds_Views_TotalUsers", kAdsViewsTotalUsers},
    {"TopAds_Views_Users", kAdsViewsUsers},
};

int32_t AdWordCode(const char* token) {
    // The lookup is given the index of the last row, not the number of rows: 24 for the 25 words.
    return KeywordTable_Lookup(token, kAdWords, static_cast<int>(std::size(kAdWords)) - 1, 0, 1);
}

void Put(char* buffer, size_t size, const std::string& text) {
    // Text that doesn't fit is cut to size - 1 characters and still ends in a zero. Going through
    // "%s" keeps a percent sign in a value or a campaign name from being read as a format.
    if (buffer && size) std::snprintf(buffer, size, "%s", text.c_str());
}

std::string Thousands(uint64_t value) {
    // The largest 64-bit value has 20 digits and 6 separators, so 27 bytes with the closing zero
    // are enough.
    char text[32];
    FormatThousandsU64(text, sizeof text, value);
    return text;
}

std::string Percent(uint64_t part, uint64_t total) {
    char text[32];
    FormatPercent64(text, sizeof text, part, total);
    return text;
}

// The three tables of the section.
struct AdTables {
    // The pointers lead into the context's own tables and aren't owned here; they are good only as
    // long as those tables are.
    SummaryTable* ads = nullptr;
    SummaryTable* views = nullptr;
    SummaryTable* clicks = nullptr;
    uint32_t shown = 0;  // the campaigns the report shows: the first rows of ads
};

AdTables TablesOf(const AnalysisContext* context) {
    AdTables t;
    const TemplateTables& totals = context->templateTables;
    // Gives null when the tables aren't allocated or the number lies past the end, so a missing
    // table never becomes a wild pointer.
    auto table = [&](uint32_t n) { return totals.tables && n < totals.tableCount ? &totals.tables[n] : nullptr; };
    t.ads = table(TopAds);
    t.views = table(TopAdViews);
    t.clicks = table(TopAdClicks);
    // The smaller of the report's row limit and the rows present: a limit of 10 with 4 campaigns
    // gives 4.
    t.shown = std::min<uint32_t>(TheReportTableDescriptors()[TopAds].rowLimit, SummaryTable_RowCount(t.ads));
    return t;
}

// The sums of the campaigns' views (clicks): over the shown campaigns, and
// over all of them for the percentages.
std::string SectionTotal(const AdTables& t, int32_t code) {
    // Stands in for t.shown as the row limit, so that the sum runs over all campaigns.
    constexpr uint32_t kAll = UINT32_MAX;
    switch (code) {
        case kAdsViewsTotalHits: return Thousands(SummaryTable_SumHitsByName(t.ads, t.shown, 0, t.views));
        case kAdsClicksTotalHits: return Thousands(SummaryTable_SumHitsByName(t.ads, t.shown, 0, t.clicks));
        case kAdsViewsTotalUsers: return Thousands(SummaryTable_SumUsersByName(t.ads, t.shown, 0, t.views));
        case kAdsClicksTotalUsers: return Thousands(SummaryTable_SumUsersByName(t.ads, t.shown, 0, t.clicks));
        // The share of the shown campaigns in all of them: 300 views out of 400 give 75 percent.
        // It reaches 100 when no campaign with views is left out of the report.
        case kAdsViewsTotalAsPercent:
            return Percent(SummaryTable_SumHitsByName(t.ads, t.shown, 0, t.views),
                           SummaryTable_SumHitsByName(t.ads, kAll, 0, t.views));
        case kAdsClicksTotalAsPercent:
            return Percent(SummaryTable_SumHitsByName(t.ads, t.shown, 0, t.clicks),
                           SummaryTable_SumHitsByName(t.ads, kAll, 0, t.clicks));
        // Clicks per view, with both sums taken over the same shown campaigns: 5 clicks on 200
        // views are 2.5 percent.
        case kAdsClickThruTotalHits:
            return Percent(SummaryTable_SumHitsByName(t.ads, t.shown, 0, t.clicks),
                           SummaryTable_SumHitsByName(t.ads, t.shown, 0, t.views));
        case kAdsClickThruTotalUsers:
            return Percent(SummaryTable_SumUsersByName(t.ads, t.shown, 0, t.clicks),
                           SummaryTable_SumUsersByName(t.ads, t.shown, 0, t.views));
    }
    // Not reached from the renderer, which passes just the total codes handled above.
    return {};
}

// A word of one campaign, named name.
std::string CampaignValue(const AdTables& t, int32_t code, const char* name) {
    constexpr uint32_t kAll = UINT32_MAX;
    switch (code) {
        case kAdsViewsHits: return Thousands(SummaryTable_HitsByName(t.views, name));
        case kAdsClicksHits: return Thousands(SummaryTable_HitsByName(t.clicks, name));
        case kAdsViewsUsers: return Thousands(SummaryTable_UsersByName(t.views, name));
        case kAdsClicksUsers: return Thousands(SummaryTable_UsersByName(t.clicks, name));
        // The total covers all campaigns, not just the shown ones, so the percentages of the shown
        // rows add up to the section's TotalAsPercent word rather than to 100.
        case kAdsViewsAsPercent:
            return Percent(SummaryTable_HitsByName(t.views, name), SummaryTable_SumHitsByName(t.ads, kAll, 0, t.views));
        case kAdsClicksAsPercent:
            return Percent(SummaryTable_HitsByName(t.clicks, name),
                           SummaryTable_SumHitsByName(t.ads, kAll, 0, t.clicks));
        // Here the total is the campaign's own views, so the result doesn't depend on the other
        // campaigns.
        case kAdsClickThruHits:
            return Percent(SummaryTable_HitsByName(t.clicks, name), SummaryTable_HitsByName(t.views, name));
        case kAdsClickThruUsers:
            return Percent(SummaryTable_UsersByName(t.clicks, name), SummaryTable_UsersByName(t.views, name));
    }
    // The section and total words are answered before this function is called, so what ends up
    // here is a word the table doesn't list; it yields the campaign's name.
    return name;
}

}  // namespace

void AdsTokenRenderer(ReportRun* run, const char* token, char* buffer, size_t size, int32_t index) {
    // Emptied before the checks, so each early return below leaves an empty string and not the
    // caller's old text. Put itself copes with a null buffer or a zero size.
    Put(buffer, size, "");
    if (!buffer || size == 0 || !run || !run->analysis || !token) return;
    const AdTables t = TablesOf(run->analysis);
    int32_t code = AdWordCode(token);
    switch (code) {
        case kAdsBeginChapter: case kAdsBeginSection: case kAdsDebugElemCount: case kAdsDebugElemNameSize:
        case kAdsDebugElemSize: case kAdsDebugTableName: case kAdsDesc: case kAdsEndChapter: case kAdsEndSection:
            // The shared renderer gets the word itself, not the code, together with the row index.
            TableSection_Render(run, buffer, size, token, "TopAds", t.ads, TopAds, 0, index,
                               "");
            return;
        case kAdsViewsTotalHits: case kAdsClicksTotalHits: case kAdsViewsTotalUsers: case kAdsClicksTotalUsers:
        case kAdsViewsTotalAsPercent: case kAdsClicksTotalAsPercent: case kAdsClickThruTotalHits:
        case kAdsClickThruTotalUsers:
            // Totals don't use index, so they are answered before it is checked and work with any
            // value of it.
            Put(buffer, size, SectionTotal(t, code));
            return;
        default: break;
    }
    // A campaign: only a row the table has.
    if (index < 0 || static_cast<uint32_t>(index) >= SummaryTable_RowCount(t.ads)) return;
    // The name is fetched by rendering the row's own TopAdsDesc word, and then serves as the key
    // into the views and clicks tables. The row was checked against the full row count, not
    // t.shown, so a campaign beyond the report's limit still gets its values.
    char name[1024] = "";
    TableSection_Render(run, name, sizeof name, "TopAdsDesc", "TopAds", t.ads, TopAds, 0,
                       index, "");
    // Without a name there is no key to look up, and the buffer stays empty.
    if (!name[0]) return;
    Put(buffer, size, CampaignValue(t, code, name));
}

ZAN_NAMESPACE_END
