// One day of the benchmark log analysed into a period of its own, as the
// period storage benchmarks start: a scratch folder with an application
// folder, LINES lines of the benchmark log (bench/BenchLog.h) over
// 2015-05-17 (one every 86,400 / LINES seconds, every line a new client
// address, so that each is a row of the visitor tables with its key lists),
// a profile naming it, a report run over the day (every report table
// wanted, no DNS) and the day analysed by AnalyzeOneDay (a context cloned
// from the run's, 24 hour slots, every record read, classified, filtered
// and counted), timed.
//
// With shop, the lines are those of the query log (bench/BenchQueries.h)
// and the application folder has a shop's analyses, all included by the
// profile: the commerce settings of bench/BenchCommerce.h and the twenty
// query profiles, so that the day carries a commerce analysis and
// two-parameter tables.
//
// Make answers false after printing why, prefixed with the program's name;
// the destructor closes the run and removes the folder.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#if ZAN_FLAVOR_STREAM
#include "streamanalysis/StreamAnalysisContext.h"
#else
#include "webanalysis/AnalysisContext.h"
#endif
#include "analysis/DNSFifo.h"
#include "webanalysis/DayByDayAnalysis.h"
#include "analysis/ReportRun.h"
#include "analysis/ReportTableDescriptors.h"
#include "bench/BenchCommerce.h"
#include "bench/BenchLog.h"
#include "bench/BenchQueries.h"
#include "foundation/ConfigCache.h"
#include "foundation/Engine.h"
#include "logsource/FileInfo.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/SummaryError.h"
#include "logsource/zanrec.h"
#include "profile/AnalysisProfile.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/FleetbasePeriod.h"
#include "zanthor/Filters.h"
#include "zanthor/ReportRun.h"
#include "zanthor/ServerList.h"

namespace bench {

inline constexpr uint32_t kBenchDayStart = 1431820800;  // 2015-05-17 00:00:00 UTC

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The rows of a context's tables, its visitor tables among them.
inline uint64_t RowsOf(const zan::AnalysisContext& context) {
    const zan::TemplateTables& t = context.templateTables;
    uint64_t rows = t.visitorTable ? t.visitorTable->items.size() : 0;
    if (context.carryOverVisitorTable) rows += context.carryOverVisitorTable->items.size();
    for (uint32_t n = 0; n < t.tableCount && t.tables; ++n) rows += t.tables[n].items.size();
    return rows;
}

class BenchDay {
public:
    BenchDay() = default;
    BenchDay(const BenchDay&) = delete;
    BenchDay& operator=(const BenchDay&) = delete;
    ~BenchDay() {
        period.reset();
        if (hostRun_) ZAN_CloseReport(hostRun_, 0);
        if (profile) {
            zan::FileInfo_CloseAll(&profile->LogFiles);
            AnalysisProfile_Free(profile);
        }
        zan::ZanRecord_FreePool();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    bool Make(const char* program, long lines, const std::filesystem::path& base, bool shop = false) {
        using namespace zan;
        namespace fs = std::filesystem;
        folder = base / (std::string(program) + "_" + std::to_string(::getpid()));
        fs::create_directories(folder / "app" / Flavor::kModuleFolder);
        fs::create_directories(folder / "cache");
        ::setenv("TZ", "UTC", 1);
        SetSuccessReturnCodes("");
        Engine& engine = TheEngine();
        engine.ReplaceDefaultLabels("Unresolved", "Unknown", "Unknown");
        engine.InitApplicationPath((folder / "app").string().c_str());
        // A report run reads the chapter list of the application folder.
        fs::create_directories(engine.DatfilesFolder());
        std::FILE* chapters = std::fopen((engine.DatfilesFolder() + "chapters.txt").c_str(), "w");
        if (!chapters || std::fclose(chapters) != 0) return Fail(program, "cannot write the chapter list");

        std::string log = (folder / "access.log").string();
        const bool written = shop ? WriteBenchQueryLog(log, lines, kBenchDayStart, 86400 / lines)
                                  : WriteBenchLog(log, lines, kBenchDayStart, 86400 / lines);
        if (!written) return Fail(program, "cannot write " + log);
        const std::string app = (folder / "app").string();
        if (shop && (!WriteBenchCommerceSettings(app, false) || !WriteBenchQueryProfiles(app)))
            return Fail(program, "cannot write the shop's settings");
        profile = AnalysisProfile_New();
        std::snprintf(profile->Name, sizeof profile->Name, "bench");
        ServerList_AddServer(&profile->Servers, "www", log.c_str(), "", "");
        if (shop)
            for (FilterString** list : {&profile->IncludeQueries, &profile->IncludeAdCampaigns,
                                        &profile->IncludeProducts, &profile->IncludeProductCategories})
                FilterStringToStruct("*", list, 1);
        FileInfo* list = &profile->LogFiles;
        if (!(FileInfo_Build(profile->Name, profile->ODBCDataSource, &profile->Servers, list, 0, nullptr) &
              kListFileTaken))
            return Fail(program, "no log listed");
        std::string cache = (folder / "cache" / "bench.qvc").string();
        ConfigCache_Open(cache.c_str());
        uint32_t from = 0, to = 0;
        int32_t kb = 0;
        int bad = 0;
        FileInfo_ScanTimes(list, 0, 0, &from, &to, &kb, &bad, cache.c_str());
        ConfigCache_CloseAll();

        TheDNSFifo().Prepare(engine.Settings().DNSLookupQueueSize);
        for (ReportTableDescriptor& d : TheReportTableDescriptors()) d.enabled = 1;
        uint16_t status = 0;
        hostRun_ = ZAN_Cre8Report(nullptr, profile, nullptr, nullptr, nullptr, 0, 0, kBenchDayStart,
                                  kBenchDayStart + 86399, ZAN_REPORT_MODE_ANALYSE, 0, nullptr, nullptr, nullptr,
                                  nullptr, 0, 0, &status);
        if (!hostRun_)
            return Fail(program, "ZAN_Cre8Report made no run (status " + std::to_string(status) + "): " +
                                     LastSummaryError());
        for (ReportTableDescriptor& d : TheReportTableDescriptors()) d.enabled = 1;

        auto start = std::chrono::steady_clock::now();
        std::string error;
        if (AnalyzeOneDay(reinterpret_cast<ReportRun*>(hostRun_), kBenchDayStart, &period, &counts, &error) !=
            kMergeDone)
            return Fail(program, error);
        analysisSeconds = SecondsSince(start);
        rows = RowsOf(*period->analysis);
        entry = NewPeriodEntry(kBenchDayStart);
        entry.LastAnalysed = entry.End + 1;
        return true;
    }

    std::filesystem::path folder;
    AnalysisProfile* profile = nullptr;
    zan::ReportRunPtr period;          // the analysed day
    zan::OneDayCounts counts;
    double analysisSeconds = 0;
    uint64_t rows = 0;                 // of the day's tables
    zan::FleetbasePeriodEntry entry;   // the day, closed

private:
    static bool Fail(const char* program, const std::string& why) {
        std::fprintf(stderr, "%s: %s\n", program, why.c_str());
        return false;
    }
    ZanReportRun* hostRun_ = nullptr;
};

}  // namespace bench
