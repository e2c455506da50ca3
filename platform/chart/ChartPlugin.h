// The drawing plug-in: libqv_chart.so alone links libgd (with FreeType and
// libgd's image readers and writers), so that a run that draws no chart
// never loads them. Chart.cpp is the plug-in; ChartLoader.cpp, in every
// program and library, opens it on the first call that needs it and
// forwards through this table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/chart/Chart.h"

namespace qv::chart {

inline constexpr uint32_t kChartPalette[16] = {
    0x3b6fd0, 0xe0502c, 0xf2a516, 0x2f9e4a, 0x8e3fa8, 0x1aa3c4, 0xd9487f, 0x7aa820,
    0xa83232, 0x2e5d8f, 0xc77c2e, 0x26a69a, 0x9e9d24, 0x6a4cc2, 0x5d6d7e, 0xb5651d,
};

inline constexpr int kChartPluginVersion = 3;

struct ChartPluginApi {
    int version;
    int (*saveChart)(const Chart&, const std::string&, ImageFormat, int, PngCompression);
    int (*convertImage)(const std::string&, const std::string&, ImageFormat, int);
    bool (*gifSupported)();
    void (*setGifSupportForTesting)(std::optional<bool>);
    void (*setFontPath)(const std::string&);
    int (*startCharting)();
    void (*stopCharting)();
    std::optional<ImageSummary> (*inspectImage)(const std::string&);
    void (*setShortcutsForTesting)(bool);
};

}  // namespace qv::chart

// The plug-in's one exported name: its table.
#define QV_CHART_PLUGIN_ENTRY "qv_chart_plugin_api"
#define QV_CHART_PLUGIN_FILE "libqv_chart.so"
