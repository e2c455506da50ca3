// The report page of the streaming-media engine's report: the page style the
// report writer reads from style.ini for the run's style name, and the files
// of the report as the writer makes them. The writer (streamreport/
// StreamReportWriter.h) fills it at the start of every report; the token
// families read it while the report is written; it keeps its values until
// the next report. One report is written at a time, so the page is the
// engine's (TheReportPage), like the token families' state.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The colours of the style, in the order of their keys.
enum ReportColour : int {
    kPageBackgroundColour = 0,
    kPageTextColour,
    kSectionBackgroundColour,
    kSectionTextColour,
    kTitleBackgroundColour,
    kTitleTextColour,
    kSubTitleBackgroundColour,
    kSubTitleTextColour,
    kOddRowBackgroundColour,
    kOddRowTextColour,
    kEvenRowBackgroundColour,
    kEvenRowTextColour,
    kTableFrameColour,
    kReportColourCount
};

// The fonts of the style, in the order of their keys.
enum ReportFont : int {
    kStandardFont = 0,
    kSectionFont,
    kTitleFont,
    kSubTitleFont,
    kTableDataFont,
    kReportFontCount
};

struct ReportPage {
    // Each "#RRGGBB" (at most six digits after the '#').
    std::array<std::string, kReportColourCount> colours;
    std::array<std::string, kReportFontCount> fonts;  // at most 63 characters each
    std::string backgroundFile;  // empty: none
    std::string logoFile;        // "qvlogoss.gif" when the style names none
    std::array<int32_t, 4> tableColumns{};  // column i shown when "Table Columns" holds digit i
    int32_t sortKey = 1;
    std::string numberAlignment = "CENTER";
    int32_t framePage = 0;
    std::string separateFiles = "PER_REPORT";  // or "PER_CHAPTER", "PER_SECTION"
    int32_t tocWidth = 20;                     // percent of the frames page
    int32_t frameWidth = 1;
    int32_t longDescription = 1;

    std::string title;  // the report's title, the frames page's title
    // The report files finished so far, each followed by a zero; the list
    // ends with an empty text (c_str() of the whole).
    std::string producedFiles;
    // The section being written and the one a "TopOfFile_" token asked for.
    std::string currentSection;
    std::string nextSection;
    uint16_t graphCounter = 0;  // the number of the report's next graph image
};

// The page of the report being written (or written last).
ReportPage& TheReportPage();

// Starts the page of a new report run with its title (null: none): no file
// made yet, no section asked for, the first graph image. The style is the
// writer's to fill.
void StartReportPage(const char* title);

ZAN_NAMESPACE_END
