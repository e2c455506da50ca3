/*
 * Translates the words of report tokens into numeric codes, and main codes back into words. The
 * tables are constants sorted without regard to ASCII case, and one binary search, Lookup, serves
 * all of them. Main words can be matched whole or by the longest table word that begins the given
 * text; column and detail words are matched whole only. The way back from a main code uses an
 * array indexed by code that is built at compile time. Nothing here changes at run time, so the
 * functions need no set-up and may be called in any order. The sorting is what everything rests
 * on: a word in the wrong place may not be found.
 */
#include "report/TokenKeywords.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Each table sorted by its word, ignoring ASCII case, as the longest-prefix
// lookup needs.
constexpr KeywordEntry kMainWords[] = {
    {"AgentLogTopBrowsers", kTokAgentLogTopBrowsers},
    {"AgentLogTopExplorer", kTokAgentLogTopExplorer},
    {"AgentLogTopNetscape", kTokAgentLogTopNetscape},
    {"AgentLogTopPlatforms", kTokAgentLogTopPlatforms},
    {"AgentLogTopSpiders", kTokAgentLogTopSpiders},
    {"BeginColumn_", kTokBeginColumn_},
    {"BeginLongDescription", kTokBeginLongDescription},
    {"BeginShortDescription", kTokBeginShortDescription},
    {"Column_N", kTokColumn_N},
    {"ColumnCount_", kTokColumnCount_},
    {"Count", kTokCount},
    {"DebugTable", kTokDebugTable},
    {"EndColumn_", kTokEndColumn_},
    {"EndLongDescription", kTokEndLongDescription},
    {"EndShortDescription", kTokEndShortDescription},
    {"FormsSubmittedFailed", kTokFormsSubmittedFailed},
    {"FormsSubmittedFailedAsPercent", kTokFormsSubmittedFailedAsPercent},
    {"FormsSubmittedSuccess", kTokFormsSubmittedSuccess},
    {"GeneralStatsHeaderSearchEnginesHits", kTokGeneralStatsHeaderSearchEnginesHits},
    {"GeneralStatsSearchKeyPhrasesHits", kTokGeneralStatsSearchKeyPhrasesHits},
    {"GeneralStatsSearchKeywordsHits", kTokGeneralStatsSearchKeywordsHits},
    {"HeaderAverageHitsPerDay", kTokHeaderAverageHitsPerDay},
    {"HeaderAveragePageImprPerDay", kTokHeaderAveragePageImprPerDay},
    {"HeaderAverageUsersPerDay", kTokHeaderAverageUsersPerDay},
    {"HeaderAverageUsersTime", kTokHeaderAverageUsersTime},
    {"HeaderCountry", kTokHeaderCountry},
    {"HeaderGeneratedOn", kTokHeaderGeneratedOn},
    {"HeaderHomePageHits", kTokHeaderHomePageHits},
    {"HeaderHomePagePath", kTokHeaderHomePagePath},
    {"HeaderInternationalUsersPercent", kTokHeaderInternationalUsersPercent},
    {"HeaderIntervalHits", kTokHeaderIntervalHits},
    {"HeaderIntervalUsers", kTokHeaderIntervalUsers},
    {"HeaderMultiTimeUserCount", kTokHeaderMultiTimeUserCount},
    {"HeaderOneTimeUserCount", kTokHeaderOneTimeUserCount},
    {"HeaderOriginUnknownUsersPercent", kTokHeaderOriginUnknownUsersPercent},
    {"HeaderPageTotalFormImpressions", kTokHeaderPageTotalFormImpressions},
    {"HeaderReportRange", kTokHeaderReportRange},
    {"HeaderTotalDocumentImpressions", kTokHeaderTotalDocumentImpressions},
    {"HeaderTotalHits", kTokHeaderTotalHits},
    {"HeaderTotalPageImpressions", kTokHeaderTotalPageImpressions},
    {"HeaderTotalUsers", kTokHeaderTotalUsers},
    {"HeaderUniqueUserCount", kTokHeaderUniqueUserCount},
    {"HeaderUSAUsersPercent", kTokHeaderUSAUsersPercent},
    {"HeaderWebDomain", kTokHeaderWebDomain},
    {"Label", kTokLabel},
    {"MSWordProgressWindow", kTokMSWordProgressWindow},
    {"Name", kTokName},
    {"NewVsReturningUsers", kTokNewVsReturningUsers},
    {"Num", kTokNum},
    {"PageName", kTokPageName},
    {"Param_N", kTokParam_N},
    {"ParamCount", kTokParamCount},
    {"Profile_N", kTokProfile_N},
    {"Query2D", kTokQuery2D},
    {"QuorvaneINIFile", kTokQuorvaneINIFile},
    {"RefererLogTopReferers", kTokRefererLogTopReferers},
    {"RefererLogTopReferingSites", kTokRefererLogTopReferingSites},
    {"ReportHeader", kTokReportHeader},
    {"ReportProcessTime", kTokReportProcessTime},
    {"Roi", kTokRoi},
    {"Roi_AdCampaignResults", kTokRoi_AdCampaignResults},
    {"Roi_AvgQualifiedVisitorValue", kTokRoi_AvgQualifiedVisitorValue},
    {"Roi_AvgVisitorValue", kTokRoi_AvgVisitorValue},
    {"Roi_Category_N", kTokRoi_Category_N},
    {"Roi_CategoryCount", kTokRoi_CategoryCount},
    {"Roi_ConfiguredValue", kTokRoi_ConfiguredValue},
    {"Roi_Cost", kTokRoi_Cost},
    {"Roi_CostPerDay", kTokRoi_CostPerDay},
    {"Roi_CostPerNonQualifiedVisit", kTokRoi_CostPerNonQualifiedVisit},
    {"Roi_CostPerQualifiedVisit", kTokRoi_CostPerQualifiedVisit},
    {"Roi_CostPerVisit", kTokRoi_CostPerVisit},
    {"Roi_Count", kTokRoi_Count},
    {"Roi_DaysActive", kTokRoi_DaysActive},
    {"Roi_DaysRemaining", kTokRoi_DaysRemaining},
    {"Roi_EndingDate", kTokRoi_EndingDate},
    {"Roi_Graph", kTokRoi_Graph},
    {"Roi_Image", kTokRoi_Image},
    {"Roi_Level_N", kTokRoi_Level_N},
    {"Roi_Levels", kTokRoi_Levels},
    {"Roi_Name", kTokRoi_Name},
    {"Roi_NonQualifiedValue", kTokRoi_NonQualifiedValue},
    {"Roi_NonQualifiedVisitorValue", kTokRoi_NonQualifiedVisitorValue},
    {"Roi_NonQualifiedVisits", kTokRoi_NonQualifiedVisits},
    {"Roi_NonQualifiedVisitsPercent", kTokRoi_NonQualifiedVisitsPercent},
    {"Roi_Product_N", kTokRoi_Product_N},
    {"Roi_Products", kTokRoi_Products},
    {"Roi_ProjectedNonQualifiedVisits", kTokRoi_ProjectedNonQualifiedVisits},
    {"Roi_ProjectedQualifiedVisits", kTokRoi_ProjectedQualifiedVisits},
    {"Roi_ProjectedRoi", kTokRoi_ProjectedRoi},
    {"Roi_ProjectedValue", kTokRoi_ProjectedValue},
    {"Roi_ProjectedVisits", kTokRoi_ProjectedVisits},
    {"Roi_QualifiedValue", kTokRoi_QualifiedValue},
    {"Roi_QualifiedVisits", kTokRoi_QualifiedVisits},
    {"Roi_ReferrerResults", kTokRoi_ReferrerResults},
    {"Roi_Roi", kTokRoi_Roi},
    {"Roi_RoiPercent", kTokRoi_RoiPercent},
    {"Roi_RoiPerDay", kTokRoi_RoiPerDay},
    {"Roi_RoiPerVisit", kTokRoi_RoiPerVisit},
    {"Roi_Row_N", kTokRoi_Row_N},
    {"Roi_Sort", kTokRoi_Sort},
    {"Roi_StartingDate", kTokRoi_StartingDate},
    {"Roi_Sum", kTokRoi_Sum},
    {"Roi_Total", kTokRoi_Total},
    {"Roi_Value", kTokRoi_Value},
    {"Roi_ValuePerDay", kTokRoi_ValuePerDay},
    {"Roi_ValuePerVisit", kTokRoi_ValuePerVisit},
    {"Roi_Visits", kTokRoi_Visits},
    {"Roi_VisitsPercent", kTokRoi_VisitsPercent},
    {"Row_N", kTokRow_N},
    {"ServerStats", kTokServerStats},
    {"Style_", kTokStyle_},
    {"Sum", kTokSum},
    {"SummaryByDay", kTokSummaryByDay},
    {"SummaryByHourLeastActiveHour", kTokSummaryByHourLeastActiveHour},
    {"SummaryByHourMostActiveHour", kTokSummaryByHourMostActiveHour},
    {"Table_N", kTokTable_N},
    {"TableData", kTokTableData},
    {"TechnicalStatsCachedHits", kTokTechnicalStatsCachedHits},
    {"TechnicalStatsCachedHitsAsPercent", kTokTechnicalStatsCachedHitsAsPercent},
    {"TechnicalStatsFailedHits", kTokTechnicalStatsFailedHits},
    {"TechnicalStatsFailedHitsAsPercent", kTokTechnicalStatsFailedHitsAsPercent},
    {"TechnicalStatsSuccessfulHits", kTokTechnicalStatsSuccessfulHits},
    {"TechnicalStatsTotalHits", kTokTechnicalStatsTotalHits},
    {"TitleLogDescription", kTokTitleLogDescription},
    {"Top404Errors", kTokTop404Errors},
    {"TopAdClicks", kTokTopAdClicks},
    {"TopAds", kTokTopAds},
    {"TopAdViews", kTokTopAdViews},
    {"TopAuthUsers", kTokTopAuthUsers},
    {"TopBandwidth", kTokTopBandwidth},
    {"TopBottom", kTokTopBottom},
    {"TopBottomEntryPage", kTokTopBottomEntryPage},
    {"TopBottomEntryPageTotalAsPercent", kTokTopBottomEntryPageTotalAsPercent},
    {"TopBottomEntryPageTotalUsers", kTokTopBottomEntryPageTotalUsers},
    {"TopBottomEntryRequest", kTokTopBottomEntryRequest},
    {"TopBottomEntryRequestTotalAsPercent", kTokTopBottomEntryRequestTotalAsPercent},
    {"TopBottomEntryRequestTotalUsers", kTokTopBottomEntryRequestTotalUsers},
    {"TopBrowsers", kTokTopBrowsers},
    {"TopCities", kTokTopCities},
    {"TopClientErrors", kTokTopClientErrors},
    {"TopCompanies", kTokTopCompanies},
    {"TopContentGroups", kTokTopContentGroups},
    {"TopCountries", kTokTopCountries},
    {"TopDirectory", kTokTopDirectory},
    {"TopDocuments", kTokTopDocuments},
    {"TopDocumentsIntervalHits", kTokTopDocumentsIntervalHits},
    {"TopDownloads", kTokTopDownloads},
    {"TopEntryPage", kTokTopEntryPage},
    {"TopEntryRequest", kTokTopEntryRequest},
    {"TopExit", kTokTopExit},
    {"TopExplorer", kTokTopExplorer},
    {"TopExtensions", kTokTopExtensions},
    {"TopFormErrors", kTokTopFormErrors},
    {"TopForms", kTokTopForms},
    {"TopFormsIntervalHits", kTokTopFormsIntervalHits},
    {"TopGeoRegions", kTokTopGeoRegions},
    {"TopHours", kTokTopHours},
    {"TopNetscape", kTokTopNetscape},
    {"TopPagesIntervalHits", kTokTopPagesIntervalHits},
    {"TopPaths", kTokTopPaths},
    {"TopPathsDebugElemCount", kTokTopPathsDebugElemCount},
    {"TopPathsDebugElemNameSize", kTokTopPathsDebugElemNameSize},
    {"TopPathsDebugElemSize", kTokTopPathsDebugElemSize},
    {"TopPathsDebugTableName", kTokTopPathsDebugTableName},
    {"TopPathsMainEntry", kTokTopPathsMainEntry},
    {"TopPathsPercentOfTotal", kTokTopPathsPercentOfTotal},
    {"TopPathsSubEntry", kTokTopPathsSubEntry},
    {"TopPathsUsers", kTokTopPathsUsers},
    {"TopPlatforms", kTokTopPlatforms},
    {"TopQueries", kTokTopQueries},
    {"TopQueriesDesc", kTokTopQueriesDesc},
    {"TopQueriesParameterName", kTokTopQueriesParameterName},
    {"TopQueriesParameterValueAsPercent2", kTokTopQueriesParameterValueAsPercent2},
    {"TopQueriesParameterValueHits2", kTokTopQueriesParameterValueHits2},
    {"TopQueriesParameterValueName2", kTokTopQueriesParameterValueName2},
    {"TopQueriesParameterValueUsers2", kTokTopQueriesParameterValueUsers2},
    {"TopQueriesTitle", kTokTopQueriesTitle},
    {"TopReferers", kTokTopReferers},
    {"TopReferingSites", kTokTopReferingSites},
    {"TopReversePaths", kTokTopReversePaths},
    {"TopReversePathsMainEntry", kTokTopReversePathsMainEntry},
    {"TopReversePathsPercentOfTotal", kTokTopReversePathsPercentOfTotal},
    {"TopReversePathsSubEntry", kTokTopReversePathsSubEntry},
    {"TopReversePathsUsers", kTokTopReversePathsUsers},
    {"TopSearchEngines", kTokTopSearchEngines},
    {"TopSearchEnginesKeyPhraseDetail", kTokTopSearchEnginesKeyPhraseDetail},
    {"TopSearchEnginesKeyPhraseDetailAsPercent", kTokTopSearchEnginesKeyPhraseDetailAsPercent},
    {"TopSearchEnginesKeyPhraseDetailEngineName", kTokTopSearchEnginesKeyPhraseDetailEngineName},
    {"TopSearchEnginesKeyPhraseDetailHits", kTokTopSearchEnginesKeyPhraseDetailHits},
    {"TopSearchEnginesKeyPhraseDetailKeyPhraseName", kTokTopSearchEnginesKeyPhraseDetailKeyPhraseName},
    {"TopSearchEnginesKeyPhraseDetailUsers", kTokTopSearchEnginesKeyPhraseDetailUsers},
    {"TopSearchEnginesKeywordDetail", kTokTopSearchEnginesKeywordDetail},
    {"TopSearchEnginesKeywordDetailAsPercent", kTokTopSearchEnginesKeywordDetailAsPercent},
    {"TopSearchEnginesKeywordDetailEngineName", kTokTopSearchEnginesKeywordDetailEngineName},
    {"TopSearchEnginesKeywordDetailHits", kTokTopSearchEnginesKeywordDetailHits},
    {"TopSearchEnginesKeywordDetailKeywordName", kTokTopSearchEnginesKeywordDetailKeywordName},
    {"TopSearchEnginesKeywordDetailUsers", kTokTopSearchEnginesKeywordDetailUsers},
    {"TopSearchKeyPhrases", kTokTopSearchKeyPhrases},
    {"TopSearchKeyPhrasesEngineDetail", kTokTopSearchKeyPhrasesEngineDetail},
    {"TopSearchKeyPhrasesEngineDetailAsPercent", kTokTopSearchKeyPhrasesEngineDetailAsPercent},
    {"TopSearchKeyPhrasesEngineDetailEngineName", kTokTopSearchKeyPhrasesEngineDetailEngineName},
    {"TopSearchKeyPhrasesEngineDetailHits", kTokTopSearchKeyPhrasesEngineDetailHits},
    {"TopSearchKeyPhrasesEngineDetailKeyPhraseName", kTokTopSearchKeyPhrasesEngineDetailKeyPhraseName},
    {"TopSearchKeyPhrasesEngineDetailUsers", kTokTopSearchKeyPhrasesEngineDetailUsers},
    {"TopSearchKeywords", kTokTopSearchKeywords},
    {"TopSearchKeywordsEngineDetail", kTokTopSearchKeywordsEngineDetail},
    {"TopSearchKeywordsEngineDetailAsPercent", kTokTopSearchKeywordsEngineDetailAsPercent},
    {"TopSearchKeywordsEngineDetailEngineName", kTokTopSearchKeywordsEngineDetailEngineName},
    {"TopSearchKeywordsEngineDetailHits", kTokTopSearchKeywordsEngineDetailHits},
    {"TopSearchKeywordsEngineDetailKeywordName", kTokTopSearchKeywordsEngineDetailKeywordName},
    {"TopSearchKeywordsEngineDetailUsers", kTokTopSearchKeywordsEngineDetailUsers},
    {"TopServerErrors", kTokTopServerErrors},
    {"TopSinglePage", kTokTopSinglePage},
    {"TopSpiders", kTokTopSpiders},
    {"TopStates", kTokTopStates},
    {"TopSuffixes", kTokTopSuffixes},
    {"TopTotalsDebugElemCount", kTokTopTotalsDebugElemCount},
    {"TopTotalsDebugElemNameSize", kTokTopTotalsDebugElemNameSize},
    {"TopTotalsDebugElemSize", kTokTopTotalsDebugElemSize},
    {"TopTotalsDebugElemSubElemCount", kTokTopTotalsDebugElemSubElemCount},
    {"TopTotalsDebugElemSubElemSize", kTokTopTotalsDebugElemSubElemSize},
    {"TopUploads", kTokTopUploads},
    {"TopUsers", kTokTopUsers},
    {"TopUserSessions", kTokTopUserSessions},
    {"TopViewsPerVisit", kTokTopViewsPerVisit},
    {"TopVisitors", kTokTopVisitors},
    {"TopVisitsByDuration", kTokTopVisitsByDuration},
    {"TopWeekdays", kTokTopWeekdays},
    {"Total", kTokTotal},
    {"UserSessionStats", kTokUserSessionStats},
    {"VisitorTracking", kTokVisitorTracking},
    {"WebClientError_400", kTokWebClientError_400},
    {"WebClientError_401", kTokWebClientError_401},
    {"WebClientError_402", kTokWebClientError_402},
    {"WebClientError_403", kTokWebClientError_403},
    {"WebClientError_404", kTokWebClientError_404},
    {"WebServerError_500", kTokWebServerError_500},
    {"WebServerError_501", kTokWebServerError_501},
    {"WebServerError_502", kTokWebServerError_502},
    {"WebServerError_503", kTokWebServerError_503},
};

// Sorted like the main words: a digit comes before a letter, so ServerHits2 stands before
// ServerHitsSorted, and a word stands before the longer ones it begins, as Desc does before
// DescReferrer and DescURL. Keep to this when adding a word, as the binary search does not check
// it.
constexpr KeywordEntry kColumnWords[] = {
    {"AsPercent", kColAsPercent},
    {"BeginChapter", kColBeginChapter},
    {"BeginSection", kColBeginSection},
    {"Bytes", kColBytes},
    {"DebugElemCount", kColDebugElemCount},
    {"DebugElemDelCount", kColDebugElemDelCount},
    {"DebugElemNameSize", kColDebugElemNameSize},
    {"DebugElemSize", kColDebugElemSize},
    {"DebugElemSubElemCount", kColDebugElemSubElemCount},
    {"DebugElemSubElemSize", kColDebugElemSubElemSize},
    {"DebugElemTopCount", kColDebugElemTopCount},
    {"DebugTableName", kColDebugTableName},
    {"Desc", kColDesc},
    {"DescReferrer", kColDescReferrer},
    {"DescURL", kColDescURL},
    {"EndChapter", kColEndChapter},
    {"EndSection", kColEndSection},
    {"EngineName", kColEngineName},
    {"Graph", kColGraph},
    {"Hits", kColHits},
    {"JoinwellData", kColJoinwellData},
    {"JoinwellTitle", kColJoinwellTitle},
    {"KeywordName", kColKeywordName},
    {"MainEntry", kColMainEntry},
    {"NoeditGraph", kColNoeditGraph},
    {"NonCachedAsPercent", kColNonCachedAsPercent},
    {"NonCachedBytes", kColNonCachedBytes},
    {"Path", kColPath},
    {"PercentOfTotal", kColPercentOfTotal},
    {"ServerAsPercent", kColServerAsPercent},
    {"ServerHits", kColServerHits},
    {"ServerHits2", kColServerHits2},
    {"ServerHitsSorted", kColServerHitsSorted},
    {"ServerName2", kColServerName2},
    {"ServerName2Sorted", kColServerName2Sorted},
    {"SubEntry", kColSubEntry},
    {"Threshold", kColThreshold},
    {"Time", kColTime},
    {"Title", kColTitle},
    {"TotalAsPercent", kColTotalAsPercent},
    {"TotalBytes", kColTotalBytes},
    {"TotalHits", kColTotalHits},
    {"TotalUsers", kColTotalUsers},
    {"Users", kColUsers},
    {"VisitCount", kColVisitCount},
    {"XlateDesc", kColXlateDesc},
};

// The words of this and the following tables carry the name of their family, so DetailWordCode
// wants "TopBandwidthInterval" and gives -1 for "Interval". The main table has only the shorter
// TopBandwidth, so a prefix search there answers "TopBandwidthInterval" with kTokTopBandwidth; the
// finer code comes from this table.
constexpr KeywordEntry kBandwidthWords[] = {
    {"TopBandwidthBandwidth", kTokTopBandwidthBandwidth},
    {"TopBandwidthInterval", kTokTopBandwidthInterval},
    {"TopBandwidthTotalNonCachedBytes", kTokTopBandwidthTotalNonCachedBytes},
};

// The AfterHours words all come before the WorkHours words, and within each group the order is
// AsPercent, Hits, Users.
constexpr KeywordEntry kHoursWords[] = {
    {"TopHoursAfterHoursAsPercent", kTokTopHoursAfterHoursAsPercent},
    {"TopHoursAfterHoursHits", kTokTopHoursAfterHoursHits},
    {"TopHoursAfterHoursUsers", kTokTopHoursAfterHoursUsers},
    {"TopHoursWorkHoursAsPercent", kTokTopHoursWorkHoursAsPercent},
    {"TopHoursWorkHoursHits", kTokTopHoursWorkHoursHits},
    {"TopHoursWorkHoursUsers", kTokTopHoursWorkHoursUsers},
};

// Weekday sorts before Weekend because the two first differ at 'd' and 'e'; what follows that
// letter does not matter for the order.
constexpr KeywordEntry kWeekdaysWords[] = {
    {"TopWeekdaysWeekdayAsPercent", kTokTopWeekdaysWeekdayAsPercent},
    {"TopWeekdaysWeekdayHits", kTokTopWeekdaysWeekdayHits},
    {"TopWeekdaysWeekdayUsers", kTokTopWeekdaysWeekdayUsers},
    {"TopWeekdaysWeekendAsPercent", kTokTopWeekdaysWeekendAsPercent},
    {"TopWeekdaysWeekendHits", kTokTopWeekdaysWeekendHits},
    {"TopWeekdaysWeekendUsers", kTokTopWeekdaysWeekendUsers},
};

// Two of the words begin another one, as TopVisitsByDurationHits does
// TopVisitsByDurationHitsAsPercent. The shorter one must stand first. The whole-word lookup keeps
// them apart.
constexpr KeywordEntry kVisitsByDurationWords[] = {
    {"TopVisitsByDurationHits", kTokTopVisitsByDurationHits},
    {"TopVisitsByDurationHitsAsPercent", kTokTopVisitsByDurationHitsAsPercent},
    {"TopVisitsByDurationUsers", kTokTopVisitsByDurationUsers},
    {"TopVisitsByDurationUsersAsPercent", kTokTopVisitsByDurationUsersAsPercent},
};

constexpr KeywordEntry kViewsPerVisitWords[] = {
    {"TopViewsPerVisitVisits", kTokTopViewsPerVisitVisits},
    {"TopViewsPerVisitVisitsAsPercent", kTokTopViewsPerVisitVisitsAsPercent},
};

// Averages stands before the Avg words because 'e' sorts before 'g', and VisitMinutes before
// Visits because 'm' sorts before 's'. In a plain byte order the capital M would matter; here it
// counts as a small letter.
constexpr KeywordEntry kSessionStatsWords[] = {
    {"UserSessionStatsAverages", kTokUserSessionStatsAverages},
    {"UserSessionStatsAvgAverages", kTokUserSessionStatsAvgAverages},
    {"UserSessionStatsAvgTotals", kTokUserSessionStatsAvgTotals},
    {"UserSessionStatsAvgVisit", kTokUserSessionStatsAvgVisit},
    {"UserSessionStatsFTVisitors", kTokUserSessionStatsFTVisitors},
    {"UserSessionStatsInterval", kTokUserSessionStatsInterval},
    {"UserSessionStatsTotals", kTokUserSessionStatsTotals},
    {"UserSessionStatsUniqueVisitors", kTokUserSessionStatsUniqueVisitors},
    {"UserSessionStatsVisitMinutes", kTokUserSessionStatsVisitMinutes},
    {"UserSessionStatsVisits", kTokUserSessionStatsVisits},
};

// A table word against text, ignoring ASCII case, in the order the tables
// are sorted in (letters compared as lower case).
int CompareNoCase(const char* keyword, std::string_view text) {
    // Needs no bound of its own: it ends at the first difference, or when both sides have ended.
    // The end of the keyword reads as 0, and whatever the text has at that place, one of the two
    // returns is taken, so the keyword is not read past its terminator.
    for (size_t i = 0;; ++i) {
        // Taken as unsigned, so that bytes above 127 sort after the ASCII letters on every
        // platform, whether plain char is signed or not.
        const unsigned char k = qv::text::AsciiLower(static_cast<unsigned char>(keyword[i]));
        // A string_view need not end in a zero, so its end is found by its size and counted as 0.
        // This makes a shorter text sort before a longer one that it begins: "Roi" against the
        // keyword "Roi_Cost" compares 0 with '_' and the keyword is the greater.
        const unsigned char t = i < text.size() ? qv::text::AsciiLower(static_cast<unsigned char>(text[i])) : 0;
        // Lowering the letters also settles where '_' goes: its code 95 lies below 'a' at 97, so
        // Column_N comes before ColumnCount_. Compared as capitals, the order would be the
        // reverse.
        if (k != t) return k < t ? -1 : 1;
        if (k == 0) return 0;
    }
}

// The last entry whose word sorts at or before text, or -1.
int LastNotAfter(std::span<const KeywordEntry> table, std::string_view text) {
    size_t low = 0, high = table.size();  // the answer lies in [low, high) + the one before low
    // Throughout the loop the words before low sort at or before text, and those from high on sort
    // after it. The loop ends when no undecided word is left between them.
    while (low < high) {
        // Written as a difference so that the sum of the two cannot overflow. The result is always
        // below high, so each round makes the range smaller.
        const size_t middle = low + (high - low) / 2;
        // An equal word also moves low past itself, which leaves it directly before low, where the
        // return value picks it up.
        if (CompareNoCase(table[middle].Keyword, text) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    // low is now the number of words at or before text, so the last of them is one less, and -1 if
    // there is none. Looking for "TopBandwidthInterval" among the three bandwidth words: the
    // middle, 1, is equal, so low is 2; then word 2 sorts after it, so high is 2; the result is 1.
    return static_cast<int>(low) - 1;
}

// A binary search of a sorted table. exact: the word equal to word. Otherwise
// the longest table word that begins word: the last word at or before word
// is it when it begins word; if not, no word longer than the part they share
// can begin word either, so the search goes on with that shorter part.
int32_t Lookup(std::span<const KeywordEntry> table, const char* word, bool exact) {
    // A null word is answered like an unknown one. It has to be caught before the string_view is
    // made, which would read through the pointer.
    if (!word) return -1;
    // Only a view of the caller's text: shortening it below changes its length and copies nothing.
    std::string_view rest(word);
    // Each round returns or leaves rest shorter. The word found sorts at or before rest, so if it
    // does not begin rest, the two differ before the end of rest, and common is less than its
    // size. An exact search ends in the first round.
    for (;;) {
        const int at = LastNotAfter(table, rest);
        // A word that begins rest would sort at or before it, so if there is none at or before,
        // none can begin it. This also ends the search once rest is empty, since the table words
        // are not.
        if (at < 0) return -1;
        const char* keyword = table[at].Keyword;
        // If the word is in the table, it is the last one at or before itself, so looking at this
        // one entry is enough.
        if (exact) return CompareNoCase(keyword, rest) == 0 ? table[at].Value : -1;
        // Counts the leading characters that the found word and rest have in common, ignoring case
        // as the table order does.
        size_t common = 0;
        while (common < rest.size() && keyword[common] &&
               qv::text::AsciiLower(static_cast<unsigned char>(keyword[common])) ==
                   qv::text::AsciiLower(static_cast<unsigned char>(rest[common])))
            ++common;
        // The whole keyword was matched, so it begins rest. Take "TopPathsTitle" in the main
        // table: the word before it is TopPathsSubEntry, which shares only "TopPaths". The second
        // round searches for "TopPaths", finds that very word and returns its code.
        if (keyword[common] == '\0') return table[at].Value;
        // Dropping the tail loses no answer, because a keyword that begins the full text and sorts
        // at or before the one just found lies within the shared part. When nothing is shared, as
        // for "Xyz" in the main table, rest becomes empty and the next round returns -1.
        rest = rest.substr(0, common);
    }
}

}  // namespace

// The span looks straight at the constant table, so it stays valid for the whole run of the
// program and the entries come in sorted order, not in the order of their codes.
std::span<const KeywordEntry> MainKeywords() { return kMainWords; }
std::span<const KeywordEntry> ColumnWords() { return kColumnWords; }

// Gives the table that belongs to a family, again as a view of constant data.
std::span<const KeywordEntry> DetailWords(DetailFamily family) {
    // Has no default case, so a compiler that checks switches over an enum can point out a family
    // added without a table.
    switch (family) {
        case DetailFamily::kTopBandwidth: return kBandwidthWords;
        case DetailFamily::kTopHours: return kHoursWords;
        case DetailFamily::kTopWeekdays: return kWeekdaysWords;
        case DetailFamily::kTopVisitsByDuration: return kVisitsByDurationWords;
        case DetailFamily::kTopViewsPerVisit: return kViewsPerVisitWords;
        case DetailFamily::kUserSessionStats: return kSessionStatsWords;
    }
    // Reached only with a value that is none of the families above, as a cast from a number can
    // make. The empty span makes DetailWordCode answer -1.
    return {};
}

// Gives the code of a main word, or -1 for a null or unknown one. With exact set, "TopPathsTitle"
// gives -1; without it the answer is kTokTopPaths, the longest main word that begins it.
int32_t MainKeywordCode(const char* word, bool exact) {
    int32_t code = Lookup(kMainWords, word, true);
    // The prefix search is what lets words ending in '_' take a suffix: "BeginColumn_3" gives
    // kTokBeginColumn_. The N of a word such as Column_N is an ordinary letter, however, so
    // "Column_3" does not match it and gives -1.
    if (code < 0 && !exact) code = Lookup(kMainWords, word, false);
    return code;
}

namespace {

// The word of each main code (null where no word has it), the first of the
// table where several words share a code: made when compiled.
constexpr int32_t kLargestMainCode = [] {
    // Starting from 0 keeps the array size below at one or more. Because the size follows from the
    // largest code, a new code far above the others would make the array that long, with one
    // pointer for each value in between.
    int32_t largest = 0;
    for (const KeywordEntry& entry : kMainWords) largest = std::max(largest, entry.Value);
    return largest;
}();
constexpr auto kMainWordByCode = [] {
    // One more than the largest code, so that this code is itself a valid index. The braces set
    // the elements to null, and codes without a main word stay that way.
    std::array<const char*, static_cast<size_t>(kLargestMainCode) + 1> byCode{};
    // The test for null keeps the first word in table order, which is the alphabetical one, when
    // two words have the same code. Negative values are passed over, as they cannot be an index.
    for (const KeywordEntry& entry : kMainWords)
        if (entry.Value >= 0 && !byCode[static_cast<size_t>(entry.Value)]) byCode[static_cast<size_t>(entry.Value)] = entry.Keyword;
    return byCode;
}();

}  // namespace

// The way back from MainKeywordCode, for main words only: column and detail words are not entered
// in the array. The spelling returned is that of the table, whatever case the word was looked up
// in. The text is constant and the caller must not free it.
const char* MainKeywordWord(int32_t code) {
    // The negative test comes first, before the cast to an unsigned type. A code inside the range
    // can still give null, when no main word has it, so callers must allow for null in either
    // case.
    return code >= 0 && static_cast<size_t>(code) < kMainWordByCode.size() ? kMainWordByCode[static_cast<size_t>(code)]
                                                                            : nullptr;
}

// Whole words only, ignoring case: "descurl" gives kColDescURL, while "DescU" gives -1 and does
// not fall back to Desc.
int32_t ColumnWordCode(const char* word) { return Lookup(kColumnWords, word, true); }

// Only the table of the given family is searched, so "TopWeekdaysWeekendHits" asked of kTopHours
// gives -1. The word has to include the family name.
int32_t DetailWordCode(DetailFamily family, const char* word) { return Lookup(DetailWords(family), word, true); }

ZAN_NAMESPACE_END
