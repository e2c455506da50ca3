/*
 * Holds a single page state in the engine, tagged with a context's address and creation time, and
 * wipes it whenever it is asked for under another tag.
 */
#include "stream/StreamReportPage.h"

#include "analysis/AnalysisContext.h"
#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN

namespace {

struct KeptPage {
    const AnalysisContext* context = nullptr;
    uint32_t creationTime = 0;
    StreamReportPage page;
};

}  // namespace

StreamReportPage& ReportPageOf(const AnalysisContext* context) {
    KeptPage& kept = TheEngine().State<KeptPage>();
    const uint32_t created = context ? context->creationTime : 0;
    // A later context can be allocated at a freed one's address, so the creation time is compared
    // as well.
    if (kept.context != context || kept.creationTime != created) {
        kept.context = context;
        kept.creationTime = created;
        kept.page = StreamReportPage();
    }
    return kept.page;
}

void StartReportPage(const AnalysisContext* context, const char* title) {
    StreamReportPage& page = ReportPageOf(context);
    // The tag may already match from an earlier report, so the state is cleared here in any case.
    page = StreamReportPage();
    page.reportTitle = title ? title : "";
}

ZAN_NAMESPACE_END
