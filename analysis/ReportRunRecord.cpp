// The run record of both engines: made, made again for a realtime step, and
// freed (analysis/ReportRun.h). Each engine pulls its records its own way.
#include "analysis/ReportRun.h"

#include <new>

#include "foundation/Engine.h"
#include "foundation/EngineEnvironment.h"
#include "logsource/LogSourcePath.h"
#include "logsource/TranslationPlugin.h"
#include "logsource/zanrec.h"
#include "platform/ini/Ini.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr int kDefaultDNSTimeoutSeconds = 25;

}  // namespace

// The setting is read again at each call, and only ReportRun_New calls this here: a realtime step
// copies the stored milliseconds, so it keeps the time-out its source run began with. The default
// of 25 seconds gives 25000.
uint32_t GetDNSTimeout() {
    int seconds = GetPrivateProfileInt("Defaults", "DNSTimeout", kDefaultDNSTimeoutSeconds, ModuleIniPath().c_str());
    return seconds > 0 ? static_cast<uint32_t>(seconds) * 1000u : 0u;
}

namespace {

// The parts every run makes for itself: its record queue and (web logs)
// the table size limits of the module settings.
bool MakeRunParts(ReportRun* run) {
    // The queue is stored in the run before the limits are asked for, so when a later step answers
    // false, ReportRun_Free finds the queue there and releases it.
    run->recordQueue = HitQueue_New();
    if (!run->recordQueue) return false;
#if ZAN_FLAVOR_STREAM
    // The streaming-media tables have no row limits.
    return true;
#else
    const ReportRunParts& parts = TheEngine().Wiring<ReportRunParts>();
    if (!parts.loadTableLimits) return false;
    run->tableLimits = parts.loadTableLimits();
    return run->tableLimits != nullptr;
#endif
}

}  // namespace

// The ReportRunPtr owns the run from the start, so an early return at any step goes through
// ReportRun_Free with whatever parts exist by then. A missing profile is accepted and means no DNS
// look-up.
ReportRun* ReportRun_New(AnalysisProfile* profile, const char* profileFile, const char* outputPath,
                         int16_t rangeKind, uint32_t start, uint32_t end, int32_t mode, const char* styleName,
                         const char* language, const ContentListEntry* contentList, uint16_t contentCount) {
    ReportRunPtr run(new (std::nothrow) ReportRun);
    if (!run) return nullptr;
    try {
        run->dnsLookup = profile ? profile->DNSLookup : 0;
        run->profile = profile;
        run->contentList = contentList;
        // The count is held to 0 without a list, so it never promises entries behind a null
        // pointer.
        run->contentCount = contentList ? contentCount : 0;
        run->mode = mode;
        run->rangeKind = rangeKind;
        run->startTime = start;
        run->endTime = end;
        run->language = language && *language ? language : kDefaultRunLanguage;
        if (styleName) run->styleName = styleName;
        if (profileFile) run->profileFile = profileFile;
        // The folders must be filled before the output path is normalised, because a relative path
        // is resolved against datfilesFolder.
        FillEnginePaths(run.get());
        if (outputPath) run->outputPath = NormalizeLogPath(outputPath, run->datfilesFolder);
        run->dnsTimeout = GetDNSTimeout();
        if (!MakeRunParts(run.get())) return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // From here the caller owns the run and has to end it with ReportRun_Free.
    return run.release();
}

// Fields not copied start at their defaults: recordsPassed and recordsOutOfOrder count from 0
// again, and translation stays 0, so the step does not share its source's session. Profile and
// content list remain the host's and are shared by pointer.
ReportRun* ReportRun_NewRealtime(const ReportRun* from) {
    if (!from) return nullptr;
    ReportRunPtr run(new (std::nothrow) ReportRun);
    if (!run) return nullptr;
    try {
        run->dnsLookup = from->dnsLookup;
        run->overrideMultiHome = from->overrideMultiHome;
        run->startTime = from->startTime;
        run->endTime = from->endTime;
        run->donePercent = from->donePercent;
        run->recordsRead = from->recordsRead;
        run->dnsTimeout = from->dnsTimeout;
        run->datfilesFolder = from->datfilesFolder;
        run->mainFolder = from->mainFolder;
        run->applicationFolder = from->applicationFolder;
        run->mode = from->mode;
        run->rangeKind = from->rangeKind;
        run->styleName = from->styleName;
        run->language = from->language;
        run->outputPath = from->outputPath;
        run->profileFile = from->profileFile;
        run->profile = from->profile;
        run->contentList = from->contentList;
        run->contentCount = from->contentCount;
        run->fileCallback = from->fileCallback;
        if (!MakeRunParts(run.get())) return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return run.release();
}

int ReportRun_Free(ReportRun* run) {
    if (!run) return 0;
    if (run->recordQueue) {
        // Each record is popped before it is freed, so the queue never holds a pointer to a freed
        // record.
        while (ZanRecord* record = HitQueue_Top(run->recordQueue)) {
            HitQueue_Pop(run->recordQueue);
            ZanRecord_Free(record);
        }
        HitQueue_Free(run->recordQueue);
        run->recordQueue = nullptr;
    }
    run->tableLimits.reset();
    // This is also reached for a run whose creation failed halfway, so the function behind it has
    // to accept a run without an analysis context.
    if (auto destroy = TheEngine().Wiring<ReportRunParts>().destroyAnalysis) destroy(run);
    TranslationSession_Close(run->translation);
    // Deleting the record also destroys the style, the activity part and the strings it holds.
    delete run;
    return 0;
}

ZAN_NAMESPACE_END
