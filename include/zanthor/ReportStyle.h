/* The page style of a report: colours, fonts, logo, table columns, sort
 * order, frames and file splitting, from one section of "style.ini" in the
 * application folder (the section is the style's name). The host's report
 * script receives these values through the style tokens of a run; a host may
 * read a style itself with ZAN_ReadReportStyle.
 *
 * style.ini keys (defaults in brackets):
 *   Page Background Color [80FFFF]   Page Text Color [000000]
 *   Section Background Color [800080] Section Text Color [FFFFFF]
 *   Title Background Color [0000FF]  Title Text Color [00FF00]
 *   Sub Title Background Color [408080] Sub Title Text Color [FFFF00]
 *   Odd Row Background Color [C0C0C0] Odd Row Text Color [000000]
 *   Even Row Background Color [FFFFFF] Even Row Text Color [000000]
 *   Table Frame Color [000000]
 *   Standard Font, Section Font, Title Font, Sub Title Font, Table Data Font [Arial]
 *   Background Filename [empty]      Logo Filename [qvlogoss.gif; also when empty]
 *   Table Columns [012]  the digits 0 to 3 of the columns shown
 *   Sort By [1]   Number Alignment [CENTER]   Frame Page [0]
 *   Separate Files [PER_REPORT]   TOC Width [20]   Frame Width [1]
 *   Long Description [1]
 * A colour is stored as '#' and the key's first six characters. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

typedef struct ReportStyle {
    char PageBackgroundColor[8];
    char PageTextColor[8];
    char SectionBackgroundColor[8];
    char SectionTextColor[8];
    char TitleBackgroundColor[8];
    char TitleTextColor[8];
    char SubTitleBackgroundColor[8];
    char SubTitleTextColor[8];
    char OddRowBackgroundColor[8];
    char OddRowTextColor[8];
    char EvenRowBackgroundColor[8];
    char EvenRowTextColor[8];
    char TableFrameColor[8];
    char BackgroundFilename[260];
    char LogoFilename[260];
    char StandardFont[64];
    char SectionFont[64];
    char TitleFont[64];
    char SubTitleFont[64];
    char TableDataFont[64];
    int32_t TableColumns[4]; /* 1 when "Table Columns" holds the digit 0, 1, 2, 3 */
    int32_t SortBy;
    char NumberAlignment[8];
    int32_t FramePage;
    char SeparateFiles[32];
    int32_t FrameWidth;
    int32_t TOCWidth;
    int32_t LongDescription;
} ReportStyle;

#ifdef __cplusplus
extern "C" {
#endif

/* Fills every field of *out from the section name of style.ini in the
 * application folder; a null or empty name, a section or file that does not
 * exist, and missing keys give the defaults above. Nothing happens for a null
 * out. */
QV_API void ZAN_ReadReportStyle(const char* name, ReportStyle* out);

#ifdef __cplusplus
}
#endif
