/* The report definition: an INI file "report_<process id>.wct" in the
 * data-files folder that tells the host's report script what a report
 * holds. ZAN_Cre8Report writes it (title, page style, output file and
 * format, language, and the report's chapters, graphs and tables in order,
 * grouped by the chapters of "chapters.txt" in the data-files folder),
 * the report start hands its path to the report script, and
 * ZAN_CloseReport removes it.
 *
 * chapters.txt: lines "<element>,<chapter>" ending in CR LF. The element is
 * a report element name (its text up to the first blank); lines with the
 * same chapter name (without regard to case) make one chapter.
 */
#pragma once

#include "qv/Export.h"

/* Room of the path buffer of wct_GetWctFilePath. */
#define WCT_PATH_SIZE 260

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the path of the process's report definition into path (room for
 * WCT_PATH_SIZE characters; a longer path is cut). Nothing for null. */
QV_API void wct_GetWctFilePath(char* path);

/* Writes the content-list element name of a report element: its text up to
 * the first blank, then "BeginSection" ("TopPages Top pages" gives
 * "TopPagesBeginSection"). out has room for 128 characters; a longer name is
 * cut. Nothing when either is null. */
QV_API void ConvertWctSectionName(const char* element, char* out);

#ifdef __cplusplus
}
#endif
