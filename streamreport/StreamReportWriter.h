// The streaming-media engine writes its report itself: WriteReportFromTemplate
// copies the run's working template into the report file or files, every
// "%%Name%%" token replaced by its value (EvaluateTemplateToken), and carries
// out the control markers a value may be (keep, bookmarks and removals, the
// start of a new file). It reads the page style from style.ini, names the
// report files, copies the pictures the pages use beside them, fills in the
// template's language variables, and with frames writes the table of
// contents into a file of its own and ends with the frames page.
//
// File names, for an output path DIR/report.htm:
//   without frames        DIR/report.htm, then DIR/report_00_b.htm, ...
//   with frames           DIR/report_b.htm ("PER_REPORT") or
//                         DIR/report_00_b.htm, _01_b, ... (separate files);
//                         DIR/report_t.htm the table of contents, and
//                         DIR/report.htm the frames page.
// Each finished file is handed to the host's status callback as (1, path,
// 0), each picture before its copy as (1, path, 1).
//
// Trouble is told through the summary error text (logsource/SummaryError.h)
// with the host's texts 5591 (a file that cannot be opened or created),
// 5594 (a short read or write) and 5595 (no memory); the report file being
// written is then deleted, the files finished before it stay, and the
// answer is 0. Host thread only; one report at a time.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct ReportPage;
struct ReportRun;

// The template is read in blocks of this many bytes.
inline constexpr uint32_t kTemplateBlockSize = 10240;

// The settings read at the start of every report and kept for the page
// titles, the element processor and the graphs until the next one.
struct StreamReportSettings {
    int32_t noHtmlTitles = 0;  // module INI [Defaults] NoHTMLTitles
    int32_t debug = 0;         // base INI [Main] Debug
    int32_t fullPath = 0;      // base INI [Report] Full Path (1 for document and text output)
    int32_t graphType = 0;     // module INI [Report] Graph Type (2 documents, 3 text)
};
StreamReportSettings& TheStreamReportSettings();

// Writes the report of the run (its context and working template ready):
// 1 when every file was written, else 0 with the summary error text.
// statusCallback is the host's ZAN_StatusFn (may be null).
int WriteReportFromTemplate(ReportRun* run, AnalysisContext* context, void* statusCallback);

// Reads the style block of page from the style section styleName of the
// file styleIni (the defaults when either is missing).
void ReadReportStyle(const std::string& styleIni, const std::string& styleName, ReportPage* page);

// 1 when the report is HTML, the output path's extension is neither "txt"
// nor "cma" and the style's separate-files mode is mode (any case); else 0.
int IsSeparateFilesMode(const AnalysisContext* context, const char* mode);

// Appends text to the list of zero-terminated texts (the list ends with an
// empty text: c_str() of the whole); answers the text's length.
size_t AppendMultiString(std::string* list, const char* text);

// The first and last lines of every report page. Each answers the bytes
// written, or -1 when they were not written whole.
int64_t WriteReportHtmlHead(int fd);
int64_t WriteReportHtmlTail(int fd);

// Tells the status callback (1, destinationFolder + name, 1), then copies
// the picture name of the folder "images/" under mainFolder into
// destinationFolder (through a temporary file, replacing one of that name).
// Only a regular file is copied and only under its own name: a name with a
// folder in it is refused. False when nothing was copied (the summary error
// text says why).
bool CopyReportImage(const std::string& mainFolder, const std::string& destinationFolder, const char* name,
                     void* statusCallback);

ZAN_NAMESPACE_END
