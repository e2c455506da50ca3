// The charting calls of the programs and libraries: each opens the drawing
// plug-in (ChartPlugin.h) on first use and forwards to it. Without the
// plug-in nothing is drawn or read: the calls answer as for an image that
// cannot be written or read.
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/chart/Chart.h"
#include "platform/chart/ChartPlugin.h"

namespace qv::chart {

namespace {

constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::mutex& FontMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& FontSetting() {
    static std::string font = kDefaultFont;
    return font;
}

// The folder of the file this code was loaded from (the program or the
// library it is linked into), with a trailing '/'; empty when unknown.
std::string OwnFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const ChartPluginApi* Load() {
    // Beside this file (the engine's plug-ins sit beside it), in the lib
    // folder beside a program's bin folder, then where the loader looks.
    std::string folder = OwnFolder();
    std::vector<std::string> candidates;
    if (!folder.empty()) candidates = {folder + QV_CHART_PLUGIN_FILE, folder + "../lib/" QV_CHART_PLUGIN_FILE};
    candidates.push_back(QV_CHART_PLUGIN_FILE);
    for (const std::string& path : candidates) {
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) continue;
        auto entry = reinterpret_cast<const ChartPluginApi* (*)()>(::dlsym(handle, QV_CHART_PLUGIN_ENTRY));
        const ChartPluginApi* api = entry ? entry() : nullptr;
        if (api && api->version == kChartPluginVersion) {
            std::lock_guard<std::mutex> lock(FontMutex());
            if (FontSetting() != kDefaultFont) api->setFontPath(FontSetting());
            return api;  // kept open for the rest of the process
        }
        ::dlclose(handle);
    }
    return nullptr;
}

const ChartPluginApi* Api() {
    static const ChartPluginApi* api = Load();
    return api;
}

}  // namespace

uint32_t SeriesColour(size_t i) { return kChartPalette[i % 16]; }

int SaveChart(const Chart& chart, const std::string& path, ImageFormat format, int quality, PngCompression png) {
    const ChartPluginApi* api = Api();
    return api ? api->saveChart(chart, path, format, quality, png) : -1;
}

int ConvertImage(const std::string& source, const std::string& target, ImageFormat format, int quality) {
    const ChartPluginApi* api = Api();
    return api ? api->convertImage(source, target, format, quality) : -1;
}

bool GifSupported() {
    const ChartPluginApi* api = Api();
    return api && api->gifSupported();
}

void SetGifSupportForTesting(std::optional<bool> supported) {
    if (const ChartPluginApi* api = Api()) api->setGifSupportForTesting(supported);
}

void SetShortcutsForTesting(bool on) {
    if (const ChartPluginApi* api = Api()) api->setShortcutsForTesting(on);
}

void SetFontPath(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(FontMutex());
        FontSetting() = path.empty() ? kDefaultFont : path;
    }
    if (const ChartPluginApi* api = Api()) api->setFontPath(path);
}

const std::string& FontPath() { return FontSetting(); }

int StartCharting() {
    const ChartPluginApi* api = Api();
    return api ? api->startCharting() : -1;
}

void StopCharting() {
    if (const ChartPluginApi* api = Api()) api->stopCharting();
}

bool ImageSummary::HasColourNear(uint32_t rgb, int tolerance) const {
    auto near = [&](uint32_t a, int shift) {
        return std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((rgb >> shift) & 0xff)) <= tolerance;
    };
    for (uint32_t c : colours)
        if (near(c, 16) && near(c, 8) && near(c, 0)) return true;
    return false;
}

std::optional<ImageSummary> InspectImage(const std::string& path) {
    const ChartPluginApi* api = Api();
    return api ? api->inspectImage(path) : std::nullopt;
}

}  // namespace qv::chart
