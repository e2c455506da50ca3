// The graphs of the stream report. A section of a template shows its table
// as a graph with the cell "Graph" followed by a graph description in
// square brackets (TopHoursGraph[BARS=50,{Hits by hour},3D,Timeline{Hour},
// Hits{Hits},0-23:Total]); the cell's value is the name of the image drawn
// beside the report (report/GraphFiles.h names it and makes it).
//
// Timeline graphs show the rows of the range as series over the time slots
// of the analysis; item graphs show one point per row. A graph shows at
// most 50 rows, 51 points with the Total point; every text of a point, a
// legend or a label is sized for what is drawn and cut to its room.
//
// Trouble leaves the value empty with the marker flag raised, which drops
// the template line: a description that does not parse, a table without
// rows, a cell without its '['. A graph that cannot be drawn or converted
// does the same, and the host's text 5596 (drawing) or 5597 (conversion)
// with the path becomes the run's last report error (ZAN_GetSummaryErrMsg),
// so the report never links a picture that is not there. Text output draws
// nothing and answers the empty value.
//
// Host thread only, one graph at a time.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"
#include "platform/chart/Chart.h"
#include "report/GraphSpec.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct ReportRun;
struct SummaryTable;

// Reads a graph description (the text after "Graph[", cut up in place) for
// a section of the run's report into *spec, as ParseStreamGraphSpec does;
// then, when the run has a content list, its entry named after the section
// and "BeginSection" (any case) gives the graph type, the 3-D flag and the
// last row. 1 when the text is a valid description, else 0.
int GraphTypeKind(const ReportRun* run, const char* sectionName, char* text, GraphSpec* spec, int reportKind);

// A graph as it will be drawn.
struct StreamGraphLayout {
    qv::chart::Chart chart;
    int firstRow = 0;  // the rows of the table drawn, first to last
    int lastRow = -1;
    int points = 0;    // entries: one per row, and the Total point
    int slots = 0;     // timeline graphs: the time slots drawn
    bool total = false;
};

// Lays out the graph of a section's table from its description (changed as
// the drawing changes it: the row range and the Total flag, the x label of
// a timeline). firstRow is the element's first row (the point numbers
// count from it); reversed reads the rows from the end of the table. The
// chart's size comes from screenWidth and the description's size. False
// when the range holds no row to draw.
bool ComposeStreamGraph(const AnalysisContext* context, GraphSpec* spec, const SummaryTable* table,
                        uint32_t tableNumber, int reversed, uint32_t firstRow, const char* section, int screenWidth,
                        StreamGraphLayout* layout);

// The value of a section's graph cell (cell: the token from its cell name
// on, "Graph[...]" or "NoeditGraph..."): draws the image and writes its name
// (the whole path with the base INI's [Report] "Full Path" 1) into value (at
// most size bytes with its zero), or the empty value as said above. The
// settings are read for the report's output path (LoadGraphSettings), the
// screen width from the module INI's [Report] "Screen Width" and the JPEG
// quality from its [defaults] "JPEGImageQuality". With a status callback an
// HTML report announces the image (kind 1 with its path) and the section
// (host text 5599), and the text is cleared when the graph is done.
void ExpandGraphCell(ReportRun* run, AnalysisContext* context, char* value, uint32_t size, const char* cell,
                     const char* section, SummaryTable* table, uint32_t tableNumber, int reversed,
                     uint32_t firstRow, int* markerFlag, void* statusCallback);

ZAN_NAMESPACE_END
