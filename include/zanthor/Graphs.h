/* The graphs of a report: the charting library that draws them, started by
 * the host, and the drawing of one graph of a finished report run.
 *
 * A graph is described by the text that follows the opening "[" of a graph
 * token ("ZBAR, {Browsers}, 3D, Items {Browser}, Hits {Hits}, 0-9]") and
 * drawn from the report table its token word names (TopBrowsersGraph: the
 * TopBrowsers table) into an image beside the run's output path,
 * "<output stem>NN.gif" (or .jpg, .png), NN counting the graphs of the
 * report from 00. The image type comes from the INI files: module INI
 * [Report] "Graph Type" (0 GIF, 1 JPEG; document and spreadsheet reports get
 * PNG images, text reports none), "Screen Width" (default 1024) sizing the
 * graphs, [defaults] JPEGImageQuality (default 100); base INI [Report]
 * "Full Path" (1: the answer is the whole image path).
 *
 * Calls come from the host's thread. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/ReportRun.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the charting library: mode 1 once when the host starts (mode 0 does
 * nothing); token is the host's impersonation token or null. A library that
 * cannot start is reported through the host's error display and graphs are
 * drawn with the built-in font. ZAN_DeRegister of the last client stops it. */
QV_API void InitGSWLibrary(int32_t mode, void* token);

/* Draws the graph a graph token asks for, from the tables of a run after
 * ZAN_DoSummary: tokenWord names the table ("TopBrowsersGraph"), spec is the
 * graph description after the "[". Answers 1 with the image name in out
 * (size bytes, cut to fit); 0 with the empty text when the description is
 * invalid, the word names no table, the report is text output, or the graph
 * could not be drawn (ZAN_GetSummaryErrMsg then says why). Web engine only. */
QV_API int32_t ZAN_DrawRunGraph(ZanReportRun* run, const char* tokenWord, const char* spec, char* out,
                                uint32_t size);

#ifdef __cplusplus
}
#endif
