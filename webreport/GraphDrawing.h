// Drawing the graphs of a report: a graph description (report/GraphSpec.h)
// and the rows of a report table, or values supplied by the caller, become
// a chart (platform/chart) saved as an image file beside the report output,
// "<output stem>%02d.gif" (or ".jpg", ".png") numbered by the context's graph
// counter; the graph token is answered with the image's name.
//
// The engine-wide graph settings come from the INI files when the report
// engine starts (LoadGraphSettings): Graph Type (0 GIF, 1 JPEG, 2 for
// document and spreadsheet reports, which get PNG images, 3 text output,
// which draws nothing), Full Path (1: answer the whole image path) and Debug
// (0: the drawn chart never stays behind in the TempGraphFiles folder). The screen width that sizes the graphs
// is the module INI key [Report] "Screen Width" (default 1024); the JPEG
// quality is [defaults] JPEGImageQuality (default 100, at least 25 is used).
//
// Web engine only (the report runs are); the pieces both engines' graphs
// share are report/GraphFiles.h. One graph is drawn at a time, on
// the host's thread. Failures leave the
// answer empty and a text in the summary error text (ZAN_GetSummaryErrMsg):
// host text 5596 with the path when the graph could not be drawn into its
// file, 5597 with the image path when it could not be moved or copied there.
//
// Each graph is drawn once, in its image's format, into the TempGraphFiles
// folder (the "converted" path; a document's PNG at the "drawn" path), then
// moved beside the report; with Debug on, a PNG drawing stays behind as well.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Flavor.h"
#include "platform/chart/Chart.h"
#include "report/GraphFiles.h"
#include "report/GraphSpec.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct SummaryTable;

// What a graph reads of the rows of a report table. Rows are numbered as
// the report shows them; a row that does not exist reads as 0 and "".
class GraphRows {
public:
    virtual ~GraphRows() = default;
    virtual uint32_t Count() const = 0;
    virtual double Hits(uint32_t row) const = 0;
    virtual double Users(uint32_t row) const = 0;
    // The row's bytes; for the bandwidth table the sum of its slot bytes.
    virtual double Bytes(uint32_t row) const = 0;
    virtual double SlotHits(uint32_t row, uint32_t slot) const = 0;
    virtual double SlotUsers(uint32_t row, uint32_t slot) const = 0;
    // Bytes per slot: only the bandwidth table keeps them.
    virtual bool HasSlotBytes() const = 0;
    virtual double SlotBytes(uint32_t row, uint32_t slot) const = 0;
    virtual std::string Name(uint32_t row) const = 0;
};

// The rows of a report table (tableNumber picks the bandwidth table's slot
// bytes; reversed counts the rows from the end). The table must outlive the
// answer.
std::unique_ptr<GraphRows> TableGraphRows(const SummaryTable* table, uint32_t tableNumber, bool reversed);

// What DrawGraph hands the chart, before it is saved.
struct GraphLayout {
    qv::chart::Chart chart;
    int entries = 0;        // points without the timeline, series with it
    bool drawLegend = false;
};

// Steps that turn the description and the rows (null with supplied data)
// into a chart, changing the description as the drawing does (row range,
// total flag, timeline flag, type, x-axis title).
GraphLayout ComposeGraph(AnalysisContext* context, GraphSpec* spec, const GraphRows* rows, int numberingBase,
                         const char* tokenWord);

// Draws a graph of a report table (null with supplied data) and answers its
// image name in *outName: the file name, or the whole path with Full Path 1.
// Text output draws nothing and leaves *outName as it is; a failure leaves it
// empty (see the summary error text). The graph counter of the context goes
// up by one per graph drawn. The description is changed while drawing.
//
// This is what the graph token of a report template calls with the table
// that the token names.
void DrawGraph(AnalysisContext* context, GraphSpec* spec, const SummaryTable* table, int numberingBase,
               uint32_t tableNumber, bool reversed, const char* tokenWord, std::string* outName);
// The same with the rows given (null with supplied data).
void DrawGraphRows(AnalysisContext* context, GraphSpec* spec, const GraphRows* rows, int numberingBase,
                   const char* tokenWord, std::string* outName);

ZAN_NAMESPACE_END
