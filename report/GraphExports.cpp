// The exports of include/zanthor/Graphs.h.
#include <cstring>
#include <string>

#include "analysis/AnalysisContext.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportTableDescriptors.h"
#include "foundation/Flavor.h"
#include "qv/ExportGuard.h"
#include "report/GSWLibrary.h"
#include "report/GraphDrawing.h"
#include "zanthor/Graphs.h"

using namespace ZAN_NAMESPACE;

void InitGSWLibrary(int32_t mode, void* token) {
    qv::Guarded([&] { ZAN_NAMESPACE::InitGSWLibrary(mode, token); });
}

#if !ZAN_FLAVOR_STREAM

namespace {

// The report table a token word names: the longest table name it begins
// with (any case); -1 when none.
int TableOfTokenWord(const char* word) {
    std::string text = word;
    for (size_t length = text.size(); length > 0; --length) {
        int table = ReportTableByName(std::string_view(text).substr(0, length));
        if (table >= 0) return table;
    }
    return -1;
}

int32_t DrawRunGraph(ZanReportRun* handle, const char* tokenWord, const char* specText, char* out, uint32_t size) {
    auto* run = reinterpret_cast<ReportRun*>(handle);
    if (!run || !run->analysis || !tokenWord || !specText || !out || size == 0) return 0;
    AnalysisContext* context = run->analysis;
    int table = TableOfTokenWord(tokenWord);
    if (table < 0 || !context->templateTables.tables) return 0;
    std::string text = specText;
    if (!text.empty() && text[0] == '[') text.erase(0, 1);
    GraphSpec spec;
    if (ParseGraphSpec(text.data(), &spec, context->runLogFormat) != 1) return 0;
    std::string name;
    DrawGraph(context, &spec, &context->templateTables.tables[table], 0, static_cast<uint32_t>(table), false,
              tokenWord, &name);
    std::snprintf(out, size, "%s", name.c_str());
    return name.empty() ? 0 : 1;
}

}  // namespace

int32_t ZAN_DrawRunGraph(ZanReportRun* run, const char* tokenWord, const char* spec, char* out, uint32_t size) {
    if (out && size > 0) out[0] = '\0';
    return qv::Guarded(0, [&] { return DrawRunGraph(run, tokenWord, spec, out, size); });
}

#endif  // !ZAN_FLAVOR_STREAM
