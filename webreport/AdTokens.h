// The advertising section of a report: the campaigns of TopAds with the
// views and clicks counted for them. TopAdViews and TopAdClicks count under
// the campaign's name, so a campaign's views (clicks) are the hits and
// visits of the TopAdViews (TopAdClicks) row of the same name (ASCII case
// ignored), 0 when that table has no such row.
//
// The words (the TopAds_ table, looked up exactly, any case):
//   TopAds_Views_TotalHits, _Clicks_TotalHits     view (click) hits of the
//   TopAds_Views_TotalUsers, _Clicks_TotalUsers   shown campaigns, and
//                                                 their visits
//   TopAds_Views_TotalAsPercent, _Clicks_...      those hits as a percentage
//                                                 of the same over all rows
//   TopAds_ClickThru_TotalHits, _TotalUsers       clicks of the shown
//                                                 campaigns per view
//   TopAdsBeginChapter, ...BeginSection, ...DebugElemCount,
//   ...DebugElemNameSize, ...DebugElemSize, ...DebugTableName, ...Desc,
//   ...EndChapter, ...EndSection                  the TopAds table section
//                                                 (TableSection_Render)
// and per campaign (index: its TopAds row):
//   TopAds_Views_Hits, _Clicks_Hits, _Views_Users, _Clicks_Users, the
//   campaign's views and clicks; _Views_AsPercent, _Clicks_AsPercent its
//   view (click) hits as a percentage of those of all campaigns;
//   TopAds_ClickThru_Hits, _Users its clicks per view; any other TopAds word
//   the campaign's name.
// The shown campaigns are the first rows of TopAds up to the table's row
// limit (the number of campaigns the report shows). Counts are written with
// their thousands marked, percentages as FormatPercent does ("0%" of 0).
// A campaign row that does not exist answers the empty text.
//
// Web engine only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The renderer of the TopAds words the token dispatcher hands over: the answer
// of token for the campaign of TopAds row index into buffer (at most size -
// 1 characters and a terminating zero). A run without an analysis context
// answers the empty text.
void AdsTokenRenderer(ReportRun* run, const char* token, char* buffer, size_t size, int32_t index);

ZAN_NAMESPACE_END
