// Installs the hooks of foundation/LayerHooks.h when the library loads: the
// one place that ties the engine's life cycle, the profile record and the log
// scan to the subsystems above them (the log readers and transfers, the DNS
// FIFO, the results database, the charting library).
#include "analysis/DNSFifo.h"
#include "analysis/HitSteps.h"
#include "analysis/SummaryTable.h"
#include "analysis/VisitClosing.h"
#include "foundation/Engine.h"
#include "foundation/LayerHooks.h"
#include "logsource/FileInfo.h"
#include "logsource/FtpDownloadList.h"
#include "logsource/NetLib.h"
#include "logsource/UrlTransfer.h"
#include "report/GSWLibrary.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbaseTimeRange.h"

ZAN_NAMESPACE_BEGIN

namespace {

// A registration keeps the transfer server list (made once) and the DNS
// FIFO sized from the settings it read.
bool PrepareRegistration(Engine& engine) {
    MakeTransferServerList();
    DNS_ReadSettings();
    return TheDNSFifo().Prepare(engine.Settings().DNSLookupQueueSize);
}

void ReleaseLibraries() {
    TermGSWLibrary(1);
    NetLib_Unload();
}

void ReleaseRegistration(Engine&) { TheDNSFifo().Release(); }

void DeleteDownloadList(const char* path) { DeleteFtpDownloadList(path); }

void ReleaseLogList(FileInfo* list) {
    FileInfo_CloseAll(list);
    FileInfo_Clear(list);
}

LayerHooks Wiring() {
    LayerHooks hooks;
    hooks.prepareRegistration = &PrepareRegistration;
    hooks.loadNetwork = &NetLib_Load;
    hooks.releaseLibraries = &ReleaseLibraries;
    hooks.releaseRegistration = &ReleaseRegistration;
    hooks.deleteDownloadList = &DeleteDownloadList;
    hooks.closeResultsDatabase = &CloseOpenFleetbaseDatabase;
    hooks.releaseLogList = &ReleaseLogList;
    hooks.storedTimeRange = &GetFleetbaseTimeRange;
    return hooks;
}

#if !ZAN_FLAVOR_STREAM
// The steps of the per-hit analysis that other modules supply.
HitSteps HitStepWiring() {
    HitSteps steps;
    steps.advanceDayRecord = &AdvanceDayRecordStep;
    return steps;
}
#endif

[[maybe_unused]] const bool kWired = [] {
    SetLayerHooks(Wiring());
#if !ZAN_FLAVOR_STREAM
    SetHitSteps(HitStepWiring());
    SetCloseVisitHook(&CloseVisit);
#endif
    return true;
}();

}  // namespace

ZAN_NAMESPACE_END
