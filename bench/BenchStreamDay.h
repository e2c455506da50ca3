// One day of the benchmark stream log as the streaming-media engine stores
// it, for the stream builds of the period storage benchmarks: a scratch
// folder with an application and a data folder, LINES lines of the
// benchmark stream log (bench/BenchStreamLog.h) over 2015-05-17 (one every
// 86,400 / LINES seconds, every line a new client address, so that each is
// a row of the visitor table and of TopUsers), and a profile naming it with
// a results database in files. Make then
//   1. analyses the day in a run of its own (the run made as the host makes
//      it, every record read, classified, filtered and counted), timed: the
//      reference the storage is measured against;
//   2. stores the day through the update road (ZAN_UpdateRealtime until it
//      is done: the day analysed into an increment, merged into an empty
//      period and written), timed;
//   3. reads the stored period file into a context of its own: the day's
//      tables as the stream analysis fills them, ready to be written again.
//
// The interface is that of bench/BenchDay.h (folder, profile, counts.records,
// analysisSeconds, rows, entry), with context in place of period->analysis.
// Make answers false after printing why, prefixed with the program's name;
// the destructor frees what it made and removes the folder.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/ReportRun.h"
#include "bench/BenchStreamLog.h"
#include "foundation/Engine.h"
#include "logsource/FileInfo.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/ProfileLogScan.h"
#include "logsource/SummaryError.h"
#include "logsource/zanrec.h"
#include "profile/AnalysisProfile.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/FleetbasePeriod.h"
#include "streamanalysis/StreamReportRun.h"
#include "streamresults/StreamPeriodFile.h"
#include "zanthor/ProfileSet.h"
#include "zanthor/ServerList.h"

namespace bench {

inline constexpr uint32_t kBenchDayStart = 1431820800;  // 2015-05-17 00:00:00 UTC

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The rows of a context's tables, its visitor table among them.
inline uint64_t RowsOf(const zan::AnalysisContext& context) {
    const zan::TemplateTables& t = context.templateTables;
    uint64_t rows = t.visitorTable ? t.visitorTable->items.size() : 0;
    for (uint32_t n = 0; n < t.tableCount && t.tables; ++n) rows += t.tables[n].items.size();
    return rows;
}

// The records of the day read by a run of its own.
struct StreamDayCounts {
    uint64_t records = 0;
};

// The profile's logs analysed from start to end in a run as the host makes
// it (no report written); the records taken, or -1 when no run was made.
inline long long AnalyzeStreamRange(AnalysisProfile* profile, uint32_t start, uint32_t end) {
    using namespace zan;
    AnalysisProfile_ScanLogFiles(nullptr, profile, &profile->Servers);
    StreamRunRequest request;
    request.profile = profile;
    request.start = start;
    request.end = end;
    request.mode = kRunModeAnalyse;
    request.title = profile->Description;
    uint16_t status = 0;
    ReportRun* run = CreateStreamReportRun(request, &status);
    if (!run) return -1;
    long long records = 0;
    for (;;) {
        uint16_t taken = 0;
        if (PeekStreamReportRun(run, nullptr, &taken) == 0xFFFF) break;
        records += taken ? 1 : 0;
    }
    CloseStreamReportRun(run);
    return records;
}

class StreamBenchDay {
public:
    StreamBenchDay() = default;
    StreamBenchDay(const StreamBenchDay&) = delete;
    StreamBenchDay& operator=(const StreamBenchDay&) = delete;
    ~StreamBenchDay() {
        if (context) zan::AnalysisContext_Free(context);
        if (profile) {
            zan::FileInfo_CloseAll(&profile->LogFiles);
            AnalysisProfile_Free(profile);
        }
        zan::ZanRecord_FreePool();
        if (slot_ != 0xFFFF) zan::TheEngine().DeRegister(slot_);
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    bool Make(const char* program, long lines, const std::filesystem::path& base) {
        using namespace zan;
        namespace fs = std::filesystem;
        folder = base / (std::string(program) + "_" + std::to_string(::getpid()));
        fs::create_directories(folder / "app" / Flavor::kModuleFolder);
        fs::create_directories(folder / "data");
        ::setenv("TZ", "UTC", 1);
        SetSuccessReturnCodes("");
        Engine& engine = TheEngine();
        engine.ReplaceDefaultLabels("Unresolved", "Unknown", "Unknown");
        engine.InitApplicationPath((folder / "app").string().c_str());
        const std::string data = (folder / "data").string() + "/";
        Registration registration;
        registration.dataFolder = data.c_str();
        slot_ = engine.Register(registration);
        if (slot_ == 0xFFFF) return Fail(program, "the engine refused the registration");

        const std::string log = (folder / "media.log").string();
        if (!WriteBenchStreamLog(log, lines, kBenchDayStart, 86400 / lines)) return Fail(program, "cannot write " + log);
        profile = AnalysisProfile_New();
        std::snprintf(profile->Name, sizeof profile->Name, "00000001");
        std::snprintf(profile->Description, sizeof profile->Description, "Stream bench");
        profile->FleetbaseFlag = 1;
        profile->RealtimeAnalysis = 1;
        ServerList_AddServer(&profile->Servers, "media", log.c_str(), "", "");

        // 1. The day in a run of its own.
        auto start = std::chrono::steady_clock::now();
        const long long records = AnalyzeStreamRange(profile, kBenchDayStart, kBenchDayStart + 86399);
        analysisSeconds = SecondsSince(start);
        if (records <= 0) return Fail(program, "the day's run read no record: " + LastSummaryError());
        counts.records = static_cast<uint64_t>(records);

        // 2. The day stored.
        start = std::chrono::steady_clock::now();
        ZanRealtimeHost host{};
        host.UpdateEnabled = 1;
        for (int calls = 0;; ++calls) {
            const int32_t result = ZAN_UpdateRealtime(&host, profile, nullptr);
            if (result != REALTIME_UPDATE_ADDED && result != REALTIME_UPDATE_NOTHING_NEW)
                return Fail(program, "the update answered " + std::to_string(result) + ": " + LastSummaryError());
            if (result == REALTIME_UPDATE_NOTHING_NEW || profile->RealtimeNothingAdded || calls > 10) break;
        }
        updateSeconds = SecondsSince(start);

        // 3. The stored period read back.
        storedPath = PathIn(FleetbaseKindFolder(*profile, kDailyPeriods), PeriodFileName(kBenchDayStart));
        context = AnalysisContext_New();
        if (!context) return Fail(program, "out of memory");
        if (ReadFleetbasePeriodFile(nullptr, storedPath, context) != kPeriodRead)
            return Fail(program, "cannot read the stored period " + storedPath);
        rows = RowsOf(*context);
        entry = NewPeriodEntry(kBenchDayStart);
        entry.LastAnalysed = entry.End + 1;
        return true;
    }

    std::filesystem::path folder;
    AnalysisProfile* profile = nullptr;
    zan::AnalysisContext* context = nullptr;  // the stored day's tables
    StreamDayCounts counts;
    double analysisSeconds = 0;   // the day's run
    double updateSeconds = 0;     // the day stored through the update road
    uint64_t rows = 0;            // of the day's tables
    std::string storedPath;       // the period file the update wrote
    zan::FleetbasePeriodEntry entry;  // the day, closed

private:
    static bool Fail(const char* program, const std::string& why) {
        std::fprintf(stderr, "%s: %s\n", program, why.c_str());
        return false;
    }
    uint16_t slot_ = 0xFFFF;
};

}  // namespace bench
