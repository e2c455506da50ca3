/*
 * Prepares the settings, pixel size, look and file paths of a report's graphs and puts the
 * finished images beside the report output. LoadGraphSettings fills the settings kept by the
 * engine; GraphFilePaths then turns output path, counter and graph type into a GraphPaths, which
 * also carries the type really used. SaveGraphImage draws straight into the final format from
 * these paths, while ConvertGraphImage starts from a PNG already drawn. Both work in the folder
 * that GraphFilePaths creates, so that call comes first.
 */
#include "report/GraphFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "foundation/Engine.h"
#include "foundation/EngineEnvironment.h"
#include "platform/ini/Ini.h"
#include "platform/text/Ascii.h"
#include "foundation/FileUtilities.h"
#include "foundation/HostTexts.h"
#include "logsource/SummaryError.h"
#include "remotelogs/TransferProgress.h"
#include "platform/fs/Path.h"
#include "zanthor/TemplateLists.h"

ZAN_NAMESPACE_BEGIN

namespace {

using qv::chart::Shape;
using qv::chart::Stacking;
using qv::text::EndsWithNoCase;

int BaseInt(const char* section, const char* key, int defaultValue) {
    return GetPrivateProfileInt(section, key, defaultValue, EnsureBaseIniPath().c_str());
}

// The result of unlink is ignored because a file that does not exist is a normal case here.
void RemoveFile(const std::string& path) {
    if (!path.empty()) ::unlink(path.c_str());
}

// Compares the spelling only, ignoring case; links and relative parts are not resolved. The
// callers use it to avoid moving a file onto itself or deleting the finished image. The casts are
// needed because tolower is undefined for negative char values.
bool SamePath(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Copies a file through a temporary file and a rename.
bool CopyFileReplacing(const std::string& from, const std::string& to) {
    std::string bytes;
    // The write runs only after a complete read, so a source that cannot be read leaves the target
    // untouched. The whole file is held in memory meanwhile.
    return qv::fs::ReadFile(from, &bytes) && qv::fs::WriteFileAtomic(to, bytes);
}

}  // namespace

GraphSettings& TheGraphSettings() { return TheEngine().State<GraphSettings>(); }

int ModuleInt(const char* section, const char* key, int defaultValue) {
    return GetPrivateProfileInt(section, key, defaultValue, ModuleIniPath().c_str());
}

void LoadGraphSettings(uint16_t* outputKind, const std::string& outputPath) {
    GraphSettings& settings = TheGraphSettings();
    settings.debug = BaseInt("Main", "Debug", 0);
    settings.fullPath = BaseInt("Report", "Full Path", 0);
    settings.graphType = ModuleInt("Report", "Graph Type", 0);
    std::string name = GraphFileNameOf(outputPath);
    size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    // The length includes the dot, so the whole extension has to match: "out.DOC" is a document,
    // while "out.docx" has five characters and keeps the INI's Graph Type. For other extensions
    // *outputKind is not written.
    if (extension.size() == 4 && (EndsWithNoCase(extension, ".doc") || EndsWithNoCase(extension, ".xls"))) {
        settings.graphType = kGraphImageDocument;
        settings.fullPath = 1;
        if (outputKind) *outputKind = kDocumentReportKind;
    } else if (extension.size() == 4 && EndsWithNoCase(extension, ".txt")) {
        settings.graphType = kGraphImageNone;
        settings.fullPath = 1;
        if (outputKind) *outputKind = kTextReportKind;
    }
}

std::string GraphFileNameOf(const std::string& path) {
    size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Widths are counted per byte, and the character that crosses the limit still stays. Twenty
// lower-case letters fit, since the width before the twentieth is 38; of capitals thirteen fit,
// since the width before the thirteenth is 36 and after it 39.
std::string CutLegendToWidth(const std::string& legend) {
    int width = 0;
    size_t keep = 0;
    for (; keep < legend.size() && width <= 38; ++keep) {
        unsigned char c = static_cast<unsigned char>(legend[keep]);
        width += (std::isupper(c) && c < 0x80) || std::isdigit(c) ? 3 : 2;
    }
    if (keep == legend.size()) return legend;
    // legend[start] is the first byte dropped. While it is a UTF-8 continuation byte the cut lies
    // inside a character, so it moves back to the lead byte and the whole character goes.
    size_t start = keep;
    while (start > 0 && (static_cast<unsigned char>(legend[start]) & 0xC0) == 0x80) --start;
    return legend.substr(0, start);
}

qv::chart::Style GraphChartStyle(int graphType, bool grouped, bool threeD) {
    using qv::chart::Style;
    switch (graphType) {
    case GRAPH_TYPE_STACKEDBAR: return grouped ? Style{Shape::Bar, Stacking::Stacked, false, threeD} : GraphChartStyle(GRAPH_TYPE_BAR, grouped, threeD);
    // Depth stacking is drawn in 3-D whatever the flag says; the ungrouped fallback follows the
    // flag again.
    case GRAPH_TYPE_ZBAR: return grouped ? Style{Shape::Bar, Stacking::Depth, false, true} : GraphChartStyle(GRAPH_TYPE_BAR, grouped, threeD);
    case GRAPH_TYPE_PIE: return {Shape::Pie, Stacking::None, false, threeD};
    case GRAPH_TYPE_AREA: return {Shape::Area, Stacking::None, false, threeD};
    case GRAPH_TYPE_LINE: return {Shape::Line, Stacking::None, false, threeD};
    case GRAPH_TYPE_SIDEBAR: return {Shape::Bar, Stacking::None, true, threeD};
    case GRAPH_TYPE_SIDESTACKEDBAR: return grouped ? Style{Shape::Bar, Stacking::Stacked, true, threeD} : GraphChartStyle(GRAPH_TYPE_SIDEBAR, grouped, threeD);
    case GRAPH_TYPE_CLUSTERBAR: return grouped ? Style{Shape::Bar, Stacking::Clustered, false, threeD} : GraphChartStyle(GRAPH_TYPE_BAR, grouped, threeD);
    case GRAPH_TYPE_SIDECLUSTERBAR: return grouped ? Style{Shape::Bar, Stacking::Clustered, true, threeD} : GraphChartStyle(GRAPH_TYPE_SIDEBAR, grouped, threeD);
    // GRAPH_TYPE_BAR and unknown types end here, which also ends the fallback calls above after
    // one step.
    default: return {Shape::Bar, Stacking::None, false, threeD};
    }
}

void GraphPixelSize(int screenWidth, int sizePercent, int* width, int* height) {
    // The chart's standard extents: 480 x 300 pixels on a 1024-pixel screen.
    constexpr double kFirstExtent = 847.0;
    constexpr double kSecondExtent = 882.0;
    int w = screenWidth;
    // A width of 2000 becomes 1280 and takes the divisors of 1280; 1100 stays and takes the
    // default ones, as 640 and 800 do.
    if (w != 640 && w != 800 && w != 1024 && w != 1152 && w != 1280) w = std::clamp(w, 640, 1280);
    double first = 1.33, second = 2.0;
    if (w == 1024) first = 1.5, second = 2.5;
    else if (w == 1152) first = 1.75, second = 2.75;
    else if (w == 1280) first = 2.0, second = 3.0;
    // The percentage scales both sides: on a 1024-pixel screen 100 gives 480 x 300 and 50 gives
    // 240 x 150.
    double scale = sizePercent / 100.0;
    *width = static_cast<int>(std::lround(kFirstExtent / first * 0.85 * scale));
    *height = static_cast<int>(std::lround(kSecondExtent / second * 0.85 * scale));
}

GraphPaths GraphFilePaths(const std::string& outputPath, uint16_t* counter, int32_t graphType) {
    GraphPaths paths;
    std::string folder = TheEngine().ReportsFolder();
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    folder += "/TempGraphFiles/";
    CreateDirectoryTree(folder.c_str(), 0777);

    std::string output = outputPath;
    size_t nameStart = output.find_last_of("/\\:");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = output.rfind('.');
    // Only a dot within the file name starts an extension; in "/a.b/out" the dot belongs to the
    // folder and the path stays whole.
    if (dot != std::string::npos && dot >= nameStart) output.resize(dot);
    char number[16];
    // The number brings the dot of the extension with it. With counter 3 and JPEG, "/r/out.html"
    // gives the image "/r/out03.jpg", and in the temporary folder "out03.draw.png" and
    // "out03.jpg". Without a counter each graph is numbered 00.
    std::snprintf(number, sizeof number, "%02d.", counter ? *counter : 0);
    if (counter) ++*counter;
    paths.image = output + number;
    std::string file = GraphFileNameOf(paths.image);
    paths.drawn = folder + file + "draw.png";
    paths.converted = folder + file;

    // Decided before the extension is chosen and returned in paths, so that file name and written
    // format agree.
    if (graphType == kGraphImageGif && !qv::chart::GifSupported()) graphType = kGraphImageJpeg;
    paths.graphType = graphType;
    const char* extension = graphType == kGraphImageGif    ? "gif"
                            : graphType == kGraphImageJpeg ? "jpg"
                            : graphType == kGraphImageDocument ? "png"
                                                           : "";
    paths.converted += extension;
    paths.image += extension;
    // Old files go before anything is drawn, so a graph that fails does not show an earlier run's
    // image.
    RemoveFile(paths.drawn);
    RemoveFile(paths.converted);
    RemoveFile(paths.image);
    return paths;
}


int ConvertGraphImage(const std::string& drawn, const std::string& converted, const std::string& image,
                      int32_t graphType, int quality) {
    int result = 1;
    std::string saved = drawn;
    // For a document the drawn PNG is already the final image, and the converted path is not used.
    if (graphType != kGraphImageDocument) {
        saved = converted;
        auto format = graphType == kGraphImageGif && qv::chart::GifSupported() ? qv::chart::ImageFormat::Gif
                                                                               : qv::chart::ImageFormat::Jpeg;
        if (qv::chart::ConvertImage(drawn, converted, format, std::max(quality, 25)) != 0) result = 0;
    }
    if (result == 1 && !SamePath(saved, image) && !CopyFileReplacing(saved, image)) result = 0;
    // The clean-up also runs after a failure. The comparisons keep the image when a caller drew or
    // converted directly at its path.
    if (!SamePath(drawn, image)) RemoveFile(drawn);
    if (!SamePath(saved, image)) RemoveFile(saved);
    return result;
}

bool SaveGraphImage(const qv::chart::Chart& chart, const GraphPaths& paths, int quality, bool keepDrawing,
                    qv::chart::PngCompression documentPng) {
    const bool document = paths.graphType == kGraphImageDocument;
    const std::string saved = document ? paths.drawn : paths.converted;
    const auto format = document ? qv::chart::ImageFormat::Png
                        : paths.graphType == kGraphImageGif && qv::chart::GifSupported() ? qv::chart::ImageFormat::Gif
                                                                                         : qv::chart::ImageFormat::Jpeg;
    // The error text names the temporary file here, because the image path has not been touched
    // yet; the later failure names the image path.
    if (qv::chart::SaveChart(chart, saved, format, std::max(quality, 25), documentPng) != 0) {
        SetSummaryErrorText(FormatHostText(LoadResourceString(kGraphSaveFailedTextId), {saved}));
        RemoveFile(saved);
        return false;
    }
    // The result is ignored: a debugging copy that cannot be written does not fail the graph.
    if (keepDrawing && !document) qv::chart::SaveChart(chart, paths.drawn, qv::chart::ImageFormat::Png, 100);
    // A rename cannot cross file systems, so a failure falls back to a copy. The temporary file is
    // then removed whether or not the copy worked.
    if (!SamePath(saved, paths.image) && ::rename(saved.c_str(), paths.image.c_str()) != 0) {
        const bool copied = CopyFileReplacing(saved, paths.image);
        RemoveFile(saved);
        if (!copied) {
            SetSummaryErrorText(FormatHostText(LoadResourceString(kGraphConvertFailedTextId), {paths.image}));
            return false;
        }
    }
    return true;
}

ZAN_NAMESPACE_END
