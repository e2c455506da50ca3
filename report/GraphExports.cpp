// The exports of include/zanthor/Graphs.h that both engines have: the
// charting library's start (the web engine's run graph:
// webreport/RunGraphExports.cpp).
#include "qv/ExportGuard.h"
#include "report/GSWLibrary.h"
#include "zanthor/Graphs.h"

using namespace zan;

void InitGSWLibrary(int32_t mode, void* token) {
    qv::Guarded([&] { zan::InitGSWLibrary(mode, token); });
}
