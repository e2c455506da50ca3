// Test fixture of the realtime update and report as a host drives them
// through the engine's exports: the results database fixture's engine and
// profile, the engine's datfiles folder with an empty chapter list, a shop
// log in the data folder that profiles read as their one server, and report
// runs over a range with every report table on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "analysis/ReportTableDescriptors.h"
#include "logsource/FileInfo.h"
#include "logsource/ProfileLogScan.h"
#include "logsource/SummaryError.h"
#include "resultsdb/FleetbaseTestFixture.h"
#include "zanthor/ProfileSet.h"
#include "zanthor/ReportRun.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN

// The shop's logs start on 2024-03-01 00:00:00 UTC; their days.
constexpr uint32_t kMarch1 = 1709251200;
constexpr uint32_t kDay = 86400;

class RealtimeShopTest : public FleetbaseTest {
protected:
    // The datfiles folder and the shop log, holding lines.
    void WriteShopLog(const std::string& lines) {
        std::filesystem::create_directories(engine.DatfilesFolder());
        qvtest::WriteFile(engine.DatfilesFolder() + "chapters.txt", "");
        log_ = dataFolder() + "shop.log";
        qvtest::WriteFile(log_, lines);
    }
    // The profile analyses in realtime and reads the shop log as server.
    void ReadShopLog(AnalysisProfile* p, const char* server) {
        p->RealtimeAnalysis = 1;
        ServerList_AddServer(&p->Servers, server, log_.c_str(), "", "");
    }
    // The profile's logs closed and forgotten.
    static void CloseLogs(AnalysisProfile* p) {
        FileInfo_CloseAll(&p->LogFiles);
        FileInfo_Clear(&p->LogFiles);
    }
    // A report run of the profile over the range, its logs scanned first as
    // a host does, with every report table on.
    static ZanReportRun* MakeAnalyseRun(AnalysisProfile* p, const char* file, uint32_t start, uint32_t end,
                                        int16_t rangeKind = 0) {
        AnalysisProfile_ScanLogFiles(nullptr, p, &p->Servers);
        uint16_t status = 0;
        ZanReportRun* run = ZAN_Cre8Report(nullptr, p, file, nullptr, nullptr, 0, rangeKind, start, end,
                                           ZAN_REPORT_MODE_ANALYSE, 0, nullptr, nullptr, nullptr, nullptr, 0, 0,
                                           &status);
        EXPECT_NE(nullptr, run) << LastSummaryError() << " status " << status;
        for (ReportTableDescriptor& d : TheReportTableDescriptors()) d.enabled = 1;
        return run;
    }

    std::string log_;
};

ZAN_NAMESPACE_END
