// The graph description of a graph section or graph token: the text after
// the opening "[" of a graph token,
//
//   TYPE[=size], {title}, 3D|2D, Timeline|Items {x-axis title},
//   KIND {y-axis title}, first-last[,options][:Total|:No Total]]
//
// parsed into a GraphSpec, written back as text in the template writer's
// form, and kept inside a template item as its 386-byte image
// (GraphSpecImage of include/zanthor/TemplateLists.h).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"
#include "zanthor/TemplateLists.h"

ZAN_NAMESPACE_BEGIN

// The colour of a description that names none (streaming engine).
inline constexpr uint32_t kDefaultGraphColour = 65295;

struct GraphSpec {
    uint8_t valueKind = GRAPH_VALUE_HITS;   // GRAPH_VALUE_*
    uint8_t graphType = GRAPH_TYPE_ZBAR;    // GRAPH_TYPE_*
    char title[GRAPH_SPEC_TITLE_SIZE] = {};
    char yAxisTitle[GRAPH_SPEC_TITLE_SIZE] = {};
    char xAxisTitle[GRAPH_SPEC_TITLE_SIZE] = {};
    int32_t graph3D = 1;
    int32_t timeline = 1;  // 1: the rows as series over the report's time slots
    uint16_t firstRow = 0xFFFF;
    uint16_t lastRow = 0xFFFF;
    int32_t total = 0;     // 1: a Total entry is added
    int32_t size = 100;    // percent of the standard graph size
    uint32_t options = 0;  // bit 0: keep the last row where the table has fewer rows
    uint32_t colour = kDefaultGraphColour;  // streaming engine: the colour of the description

    // Values the commerce graphs supply instead of a table; all zero after
    // parsing. The caller that fills them owns what they point to.
    int32_t suppliedData = 0;
    int32_t grouped = 0;
    const double* valueMatrix = nullptr;  // point by point, the series of a point side by side
    int32_t seriesCount = 0;
    char** legendTexts = nullptr;
    int32_t legendCount = 0;
    char** pointLabels = nullptr;
    int32_t pointLabelCount = 0;
    char** extraTexts = nullptr;
    int32_t extraTextCount = 0;
    int32_t extraTextSettings[5] = {};  // [0] divisions of a money axis, [1] and [2] its top and bottom, whole
    // A money graph's value axis: from axisMinimum to axisMaximum, the extra
    // texts its labels at equal steps (the first at the bottom). With no
    // divisions, or no range, the extra texts are notes under the plot.
    double axisMinimum = 0;
    double axisMaximum = 0;
};

// Log format codes that force a BAR of hits of rows 0 to 9 without timeline.
constexpr int kReferrerLogFormat = 7;
constexpr int kAgentLogFormat = 8;

// Parses the description text (what follows the opening "["; it is cut up
// in place) into *spec, which is first reset to the defaults. The log format
// code is the run's (0 for the template tools). Answers 1 when the text is a
// valid description, else 0; *spec then holds what was read before the
// fault.
int ParseGraphSpec(char* text, GraphSpec* spec, int logFormat);

// The streaming engine's series kinds (its value kinds).
enum StreamSeriesKind : uint8_t {
    kSeriesHits = 0,
    kSeriesPercent = 1,
    kSeriesUsers = 2,
    kSeriesBytes = 3,
    kSeriesCount = 4,
    kSeriesAverage = 5,
    kSeriesLongLongCount = 6,
    kSeriesQuality = 7,
};

// The streaming engine's reading of a description (GraphSeriesKind): graph
// types STACKEDBARS, BARS, ZBARS, PIES, AREAS, LINES or TAPE, SIDEBARS and
// SIDESTACKEDBARS (codes 0 to 7, LINES and TAPE both 5), each recognised by
// its first characters (10, 3, 4, 3, 4, 4, 4, 7, 14) without regard to
// case; series kinds as StreamSeriesKind (Percent or a word beginning with
// "%", Users, Hits, Bytes, Count, LONGLONGCount, Average, Quality); the
// options place holds a colour in hexadecimal. An unknown type or kind
// fails. For a referrer-log or agent-log report (kinds 7 and 8) every graph
// is a bar graph of hits of rows 0 to 9 without timeline. Defaults: type
// ZBAR, 3-D, timeline, rows 0xFFFF, size 100, colour kDefaultGraphColour.
// Answers 1 when the text is a valid description, else 0 (*spec then holds
// what was read before the fault). ParseGraphSpec reads this way in the
// streaming engine.
int ParseStreamGraphSpec(char* text, GraphSpec* spec, int reportKind);

// The keyword of a graph type (STACKEDBAR .. SIDECLUSTERBAR) and of a value
// kind (Hits, Percent, Users, Bytes, Visits, Value); ZBAR and Hits for codes
// out of range.
const char* GraphTypeKeyword(int graphType);
const char* ValueKindKeyword(int valueKind);

// The description as the template writer writes it, without the size and
// without the closing "]":
// "TYPE, {title}, 3D, Timeline {x}, KIND {y}, first-last,options[:Total]".
std::string GraphSpecText(const GraphSpec& spec);

// The 386-byte image of a description inside a template item (its data
// pointers written as zero), and back (the data pointers read as null).
void GraphSpecToImage(const GraphSpec& spec, GraphSpecImage* image);
void GraphSpecFromImage(const GraphSpecImage& image, GraphSpec* spec);

ZAN_NAMESPACE_END
