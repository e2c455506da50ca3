#include "report/GSWLibrary.h"

#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "platform/chart/Chart.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The charting library is started once for the process.
int startResult = 0;
bool started = false;

// The registration's token, kept by the engine object.
struct ChartToken {
    void* token = nullptr;
};

}  // namespace

void InitGSWLibrary(int mode, void* token) {
    TheEngine().State<ChartToken>().token = token;
    if (mode != 1) return;
    startResult = qv::chart::StartCharting();
    started = true;
    if (startResult == -1)
        ShowReportError("Quorvane",
                        "Graphics library failed to load. Graphs are drawn with the built-in font.");
}

void TermGSWLibrary(int mode) {
    if (mode != 1 || !started || startResult != 0) return;
    qv::chart::StopCharting();
    started = false;
}

int GSWStartResult() { return startResult; }

ZAN_NAMESPACE_END
