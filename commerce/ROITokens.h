// The words of the commerce report tokens, the token lists the commerce
// analysis answers (qvROIAnalysisSet::EvalToken and EvalGraphToken,
// ROIAnalysis.h), the graph data a graph token fills, and the number texts
// and axis scaling they use.
//
// A template asks for a commerce value with a list of words whose front is
// the table ("Roi_AdCampaignResults" or "Roi_ReferrerResults") and whose
// last is the value; each word carries the number written after it (a row,
// product or level position; -1 where "all" is meant) and, for a few words
// ("Roi_Levels"), a text. The evaluators take words from the front of the
// list and look at the next one or two without taking them.
//
// The texts answered are an interface with the templates: the number forms
// below and the error texts of EvalToken ("Unknown AdCampaignResults Token",
// "Invalid Row", "Level %d invalid", ...) stay exactly as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "commerce/Money.h"
#include "foundation/Flavor.h"
#include "foundation/qvTime.h"

ZAN_NAMESPACE_BEGIN

// The word codes (the report's keyword table maps the words to them).
enum qvROIWordCode : int32_t {
    kRoiWord = 135,
    kRoiAdCampaignResults = 136,
    kRoiAvgQualifiedVisitorValue = 137,
    kRoiAvgVisitorValue = 138,
    kRoiCategory_N = 139,
    kRoiCategoryCount = 140,
    kRoiConfiguredValue = 141,
    kRoiCost = 142,
    kRoiCostPerDay = 143,
    kRoiCostPerNonQualifiedVisit = 144,
    kRoiCostPerQualifiedVisit = 145,
    kRoiCostPerVisit = 146,
    kRoiCount = 147,
    kRoiDaysActive = 148,
    kRoiDaysRemaining = 149,
    kRoiEndingDate = 150,
    kRoiGraph = 151,
    kRoiImage = 152,
    kRoiLevel_N = 153,
    kRoiLevels = 154,
    kRoiName = 156,
    kRoiNonQualifiedValue = 157,
    kRoiNonQualifiedVisitorValue = 158,
    kRoiNonQualifiedVisits = 159,
    kRoiNonQualifiedVisitsPercent = 160,
    kRoiProduct_N = 161,
    kRoiProducts = 162,  // selects nothing
    kRoiProjectedNonQualifiedVisits = 163,
    kRoiProjectedQualifiedVisits = 164,
    kRoiProjectedRoi = 165,
    kRoiProjectedValue = 166,
    kRoiProjectedVisits = 167,
    kRoiQualifiedValue = 168,
    kRoiQualifiedVisits = 169,
    kRoiReferrerResults = 170,
    kRoiRoi = 171,
    kRoiRoiPercent = 172,
    kRoiRoiPerDay = 173,
    kRoiRoiPerVisit = 174,
    kRoiRow_N = 175,
    kRoiSort = 176,
    kRoiStartingDate = 177,
    kRoiSum = 178,
    kRoiTotal = 179,
    kRoiValue = 180,
    kRoiValuePerDay = 181,
    kRoiValuePerVisit = 182,
    kRoiVisits = 183,
    kRoiVisitsPercent = 184,
};

// One word of a token: its code, its number (-1 when none) and its text.
struct qvROIToken {
    int32_t code = -1;
    int32_t number = -1;
    std::string text;
};
using qvROITokenList = std::deque<qvROIToken>;

// What a commerce graph token fills in for the graph drawer. Values are
// appended point by point, the series of a point side by side.
struct RoiGraphData {
    // Names of the points (rows or cells), or of the levels of a level graph.
    std::vector<std::string> LegendTexts;
    std::vector<double> Values;
    int32_t SeriesCount = 0;
    // Set by the caller before filling: values per time slot.
    int32_t Timeline = 0;
    // 1: the series of a point are stacked (level graphs).
    int32_t Grouped = 0;
    // Names of the points of a level graph.
    std::vector<std::string> PointLabels;
    // The money texts of the value axis steps (money graphs only).
    std::vector<std::string> ExtraTexts;
    int32_t Divisions = 0;
    double AxisMaximum = 0;
    double AxisMinimum = 0;
};

// The value axis step for a largest value x >= 0: the top of the axis, the
// number of labels (0 to top) and the step between them.
struct RoiAxisStep {
    double top = 0;
    int labels = 0;
    double step = 0;
};
RoiAxisStep AxisStep(double x);
// Scales the value axis of graph over its values (nothing when there are
// none): the axis labels (money texts), divisions, maximum and minimum.
void ScaleRoiAxis(RoiGraphData* graph);

// The Roi_VisitsPercent figure: the word's number n times 100 divided by
// visits (n x 100 / visits, not visits x 100 / n); 0 when visits is 0.
double Roi_VisitsPercent(int32_t n, int64_t visits);

// The number texts of the answers, each written into buffer (room for size
// bytes, always terminated):
//   count    "%d"
//   visits   decimal digits with ',' between groups of three ("1,234,567")
//   money    Currency_FormatValue (Money.h) made UTF-8: the currency
//            symbols are bytes of the old code page (the settings file
//            keeps them), the report pages are UTF-8
//   percent  "%#.1f%%", a negative value as its magnitude in parentheses
//            ("(12.3%)")
//   days     "%#.1f"
//   date     "%x" of the time as UTC in the C locale; false, the empty text,
//            when it cannot be formatted
std::string RoiMoneyText(const qvMoney& value);
void RoiText_Count(char* buffer, size_t size, int64_t value);
void RoiText_Visits(char* buffer, size_t size, int64_t value);
void RoiText_Money(char* buffer, size_t size, const qvMoney& value);
void RoiText_Percent(char* buffer, size_t size, double value);
void RoiText_Days(char* buffer, size_t size, double value);
bool RoiText_Date(char* buffer, size_t size, const qvTime& time);

// Bytes of the Windows-1252 code page as UTF-8 (a byte the code page leaves
// undefined stands for the control character of its value).
std::string Windows1252ToUtf8(std::string_view bytes);

// The level names of a Roi_Levels text: the pieces between ',' (empty pieces
// left out; a piece of 256 characters or more gives an empty name).
std::vector<std::string> RoiLevelNames(const std::string& text);

ZAN_NAMESPACE_END
