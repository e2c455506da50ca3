// What the graphs of both engines' reports share: the graph settings of a
// report, the pixel size of a graph, the names of a graph's files beside the
// report output, the conversion of a drawn chart into the image type, the
// width rule of legend texts and the chart's look for a graph type.
//
// The image of a graph is "<output stem>%02d.gif" (or ".jpg", ".png")
// beside the report output, numbered by the context's graph counter; its
// drawing and its conversion lie in the TempGraphFiles folder of the
// reports folder until the image is in place.
//
// One report at a time, on the host's thread: the settings are the engine's
// (foundation/Engine.h).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"
#include "platform/chart/Chart.h"

ZAN_NAMESPACE_BEGIN

enum GraphImageType : int32_t {
    kGraphImageGif = 0,
    kGraphImageJpeg = 1,
    kGraphImageDocument = 2,  // document and spreadsheet reports: PNG images
    kGraphImageNone = 3,      // text output
};

// The host's texts of a graph that could not be drawn into its file (5596)
// and of an image that could not be made or put in its place (5597), each
// formatted with the path.
inline constexpr uint16_t kGraphSaveFailedTextId = 5596;
inline constexpr uint16_t kGraphConvertFailedTextId = 5597;

// A graph shows at most 50 rows, and with a Total entry 51 entries.
inline constexpr int kMaxGraphRows = 50;
inline constexpr int kMaxGraphEntries = kMaxGraphRows + 1;
// Legends handed to the chart, at most.
inline constexpr size_t kMaxDrawnLegends = 15;
// The module INI's [Report] "Screen Width" when it names none.
inline constexpr int kDefaultScreenWidth = 1024;
// The lowest JPEG quality an image is written with.
inline constexpr int kLowestJpegQuality = 25;

struct GraphSettings {
    int32_t graphType = kGraphImageGif;
    int32_t fullPath = 0;
    int32_t debug = 0;
};

// The settings of the engine's report (one report at a time), kept by the
// engine object.
GraphSettings& TheGraphSettings();

// The output kinds of document and text output that a context keeps (the
// web engine's report kind, the streaming engine's output kind).
inline constexpr uint16_t kTextReportKind = 3;
inline constexpr uint16_t kDocumentReportKind = 1;

// Reads the settings for a report: Debug from the base INI [Main], Full Path
// from the base INI [Report], Graph Type from the module INI [Report]; an
// output path ending in "doc" or "xls" (any case) then gives Graph Type 2
// and Full Path 1, one ending in "txt" Graph Type 3 and Full Path 1. The
// context's output kind (when not null: the web engine's report kind, the
// streaming engine's output kind) learns that output: document 1 or text 3.
void LoadGraphSettings(uint16_t* outputKind, const std::string& outputPath);

// The pixel size of a graph for a screen width and the description's size
// (percent). A width that is not one of 640, 800, 1024, 1152 and 1280 is
// kept within 640..1280 and sized as the uncommon widths are.
void GraphPixelSize(int screenWidth, int sizePercent, int* width, int* height);

struct GraphPaths {
    std::string drawn;      // the chart as drawn (PNG), in the TempGraphFiles folder of the reports folder
    std::string converted;  // the image in its final format, in the same folder
    std::string image;      // the image beside the report output
    int32_t graphType = kGraphImageGif;  // the setting used: 0 becomes 1 without GIF support
};

// The three paths of a report's next graph (*counter goes up by one);
// makes the TempGraphFiles folder and removes old files under the paths.
// The image path is the report's output path without its extension, the
// counter as "%02d", then "." and the extension of the graph type.
GraphPaths GraphFilePaths(const std::string& outputPath, uint16_t* counter, int32_t graphType);

// Converts a chart drawn as a PNG into the image type (GIF, or JPEG with the
// quality raised to at least 25; for type 2 the drawn PNG itself) and puts
// it at the image path; removes the intermediate files. 1 when the image is
// in place, else 0.
int ConvertGraphImage(const std::string& drawn, const std::string& converted, const std::string& image,
                      int32_t graphType, int quality);

// Draws a graph's chart once, in its image's format (GIF, or JPEG with the
// quality raised to at least 25; for type 2 a PNG at the drawn path,
// compressed as documentPng says), into the TempGraphFiles folder and moves
// it to the image path (a copy where a rename cannot). With keepDrawing (the
// base INI's debugging) the chart stays behind as a PNG at the drawn path as
// well. True when the image is in place; otherwise no file is left and the
// run's last report error is the host's text 5596 with the file that could
// not be drawn, or 5597 with the image path.
bool SaveGraphImage(const qv::chart::Chart& chart, const GraphPaths& paths, int quality, bool keepDrawing,
                    qv::chart::PngCompression documentPng = qv::chart::PngCompression::Small);

// An integer of the module INI.
int ModuleInt(const char* section, const char* key, int defaultValue);

// The file part of a path (after the last "/", "\" or ":").
std::string GraphFileNameOf(const std::string& path);

// Cuts a legend to the width rule: a character stays while the width before
// it is at most 38; capitals and digits are 3 wide, any other character 2.
// A cut never leaves half of a UTF-8 character.
std::string CutLegendToWidth(const std::string& legend);

// The chart's look for a graph type (GRAPH_TYPE_*) with the 3-D flag;
// grouped: the rows stand as series over time slots (or supplied values are
// grouped). Stacked, zero and side stacked bars keep their form only
// grouped and are drawn as bars (side bars) otherwise.
qv::chart::Style GraphChartStyle(int graphType, bool grouped, bool threeD);

ZAN_NAMESPACE_END
