// The web engine's export of include/zanthor/Graphs.h: one graph of a report
// run drawn for its token (the library's start: report/GraphExports.cpp).
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "webanalysis/AnalysisContext.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportTableDescriptors.h"
#include "logsource/SummaryError.h"
#include "qv/ExportGuard.h"
#include "webreport/GraphDrawing.h"
#include "zanthor/Graphs.h"

using namespace zan;

namespace {

// The report table a token word names: the longest table name it begins
// with (any case); -1 when none.
int TableOfTokenWord(const char* word) {
    // The word must not be null; DrawRunGraph checks that before it calls.
    std::string text = word;
    // Cutting one character at a time from the end makes the first hit the longest. If tables "Ab"
    // and "Abc" existed, "Abc1" would fail whole and then match "Abc", never reaching "Ab". Length
    // 0 is not tried, so an empty word gives -1.
    for (size_t length = text.size(); length > 0; --length) {
        int table = ReportTableByName(std::string_view(text).substr(0, length));
        if (table >= 0) return table;
    }
    return -1;
}

int32_t DrawRunGraph(ZanReportRun* handle, const char* tokenWord, const char* specText, char* out, uint32_t size) {
    auto* run = reinterpret_cast<ReportRun*>(handle);
    // Missing arguments return before the error text is cleared, so this 0 sets no message of its
    // own.
    if (!run || !tokenWord || !specText || !out || size == 0) return 0;
    // From here on each explicit failure sets a text, and clearing first keeps an earlier call's
    // message from being taken for this one's.
    ClearSummaryError();
    AnalysisContext* context = run->analysis;
    if (!context || !context->templateTables.tables) {
        SetSummaryErrorText("The report run has no analysis.");
        return 0;
    }
    int table = TableOfTokenWord(tokenWord);
    if (table < 0) {
        SetSummaryErrorText(std::string("No report table is named by ") + tokenWord + ".");
        return 0;
    }
    std::string text = specText;
    // One leading bracket is dropped from the copy, so "[abc]" reaches the parser as "abc]"; the
    // caller's text stays unchanged.
    if (!text.empty() && text[0] == '[') text.erase(0, 1);
    GraphSpec spec;
    if (ParseGraphSpec(text.data(), &spec, context->runLogFormat) != 1) {
        SetSummaryErrorText("The graph description is not valid.");
        return 0;
    }
    // Both conditions are needed to refuse: a text report whose settings name an image type still
    // gets its graph.
    if (context->reportKind == kTextReportKind && TheGraphSettings().graphType == kGraphImageNone) {
        SetSummaryErrorText("A text report has no graphs.");
        return 0;
    }
    std::string name;
    DrawGraph(context, &spec, &context->templateTables.tables[table], 0, static_cast<uint32_t>(table), false,
              tokenWord, &name);
    // The write is bounded by size, terminator included: a buffer of 8 takes 7 characters of the
    // name. An empty name means that nothing was drawn, and gives 0.
    std::snprintf(out, size, "%s", name.c_str());
    return name.empty() ? 0 : 1;
}

}  // namespace

// Emptying the buffer ahead of the guard means that a failed call, even one that throws, leaves an
// empty name behind.
int32_t ZAN_DrawRunGraph(ZanReportRun* run, const char* tokenWord, const char* spec, char* out, uint32_t size) {
    if (out && size > 0) out[0] = '\0';
    return qv::Guarded(0, [&] { return DrawRunGraph(run, tokenWord, spec, out, size); });
}
