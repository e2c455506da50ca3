#include "report/GSWLibrary.h"

#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "platform/chart/Chart.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The registration's token, and whether (and with what answer) the engine
// started the charting library, kept by the engine object.
struct ChartState {
    void* token = nullptr;
    int startResult = 0;
    bool started = false;
};

ChartState& Chart() { return TheEngine().State<ChartState>(); }

}  // namespace

void InitGSWLibrary(int mode, void* token) {
    ChartState& chart = Chart();
    chart.token = token;
    if (mode != 1) return;
    chart.startResult = qv::chart::StartCharting();
    chart.started = true;
    if (chart.startResult == -1)
        ShowReportError("Quorvane",
                        "Graphics library failed to load. Graphs are drawn with the built-in font.");
}

void TermGSWLibrary(int mode) {
    ChartState& chart = Chart();
    if (mode != 1 || !chart.started || chart.startResult != 0) return;
    qv::chart::StopCharting();
    chart.started = false;
}

int GSWStartResult() { return Chart().startResult; }

ZAN_NAMESPACE_END
