// The export table of the streaming-media engine as its hosts know it: the
// web engine's operations it shares, its own variants and stream-only
// exports, and the web exports it does not have, checked on the built
// libzanthor_stream.so and against the host's binding (host/EngineExports.inc).
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/EngineLibrary.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

// Every C export of the streaming-media engine, by family. Left out: the
// window procedures of its hidden windows and the members of the
// week-schedule class, which no engine exports on Linux (README.md).
const std::map<std::string, std::vector<std::string>> kStreamExports = {
    {"life cycle and environment",
     {"ZAN_InitApplicationPath", "InitGSWLibrary", "ACP_Register", "ACP_DeRegister", "ZAN_SetProgressHWND",
      "ZAN_SetCancelBOOL", "ZAN_AbortRealtimeAnalysis", "ZAN_QuerySetListChange", "ZAN_GetMainPath",
      "ZAN_GetDatfilesPath", "ZAN_GetExePath", "ZAN_GetReportsPath", "ZAN_GetTemplatePath", "ZAN_GetSummaryErrMsg",
      "ZAN_GetURLErrMsg", "GetMachineIPAddresses", "GetOSInfo", "IsItAnIPAddr", "GetHostByName",
      "GetBaseProfileString", "GetBaseProfileInt", "WriteBaseProfileString", "WriteBaseProfileInt",
      "GetModuleProfileString", "GetModuleProfileInt", "WriteModuleProfileString", "WriteModuleProfileInt",
      "Y2K_mktime", "Y2K_mkGMT", "Y2K_mktimeEx", "BoolSched_CreateWeekSchedule", "BoolSched_DestroyWeekSchedule",
      "BoolSched_CopyWeekSchedule", "BoolSched_LoadWeekSchedule", "BoolSched_SaveWeekSchedule",
      "BoolSched_SaveWeekToBuffer", "BoolSched_EnableDayTime", "BoolSched_DisableDayTime",
      "BoolSched_ContainsDayTime", "BoolSched_ContainsTmStruct", "BoolSched_ContainsTimeStruct",
      "BoolSched_ConvertHourDayToDayTimeControl", "ZAN_GetSetString", "ZAN_NotifyIniFileChanged", "ZAN_Register",
      "ZAN_DeRegister", "NormalizeLogPath", "glpfnDisplayReportError"}},
    {"profiles and their parts",
     {"AnalysisProfile_New", "AnalysisProfile_Free", "ZAN_PutSet", "ZAN_CreateZanthEntry", "ZAN_UpdateZanthEntry",
      "ZAN_DuplicateZanthEntry", "WriteZanthFile", "LogFastRefresh", "ZAN_MigrateLogRealtimeReport",
      "AddFilterToProfile", "AllocateBlankFilter", "CreateNewIncludeFilter", "CreateNewExcludeFilter",
      "FilterStringToStruct", "FilterStructToString", "FreeFilters", "FreeFiltersForProfile", "FreeOneFilter",
      "FreeFilterStrings", "FreeOneFilterString", "MakeCopyOfFilter", "MakeCopyOfFilterList", "SearchFilterStrings",
      "CopyStringStruct", "ReturnCodeStringToStruct", "ReturnCodeStructToString", "EntryPageFilter_New",
      "EntryPageFilter_Free", "EntryPageFilter_ToString", "UserFilterStringToStruct", "AllocJoinwell",
      "AllocJoinwellData", "FreeJoinwell", "FreeJoinwellColumns", "MakeCopyOfJoinwell", "CreateFileType",
      "FreeFileType", "FreeFileTypesArray", "FileTypeHeaderStringToStruct", "FileTypeHeaderStructToString",
      "Cookie_GetIniSettings", "Cookie_SaveIniSettings", "AnalysisProfile_Init", "AnalysisProfile_CopyNonRuntime",
      "AnalysisProfile_FreeInternals", "ConstructAnalysisProfilePath", "BuildLogProfileFilename", "ReadZanthFile",
      "BuildUniqueZanthFileName", "GetFileTypesFromIniFile", "WriteFileTypesToIniFile", "ZAN_GetSet",
      "LogGetNextProfile", "ZAN_DeleteSet", "UserFiltersStructsToString", "UpdateUserFilters",
      "ZAN_GetWebLogProtocol", "ZAN_SetWebLogPath", "ZAN_GetWebLogPath", "ZAN_SetWebLogUsername",
      "ZAN_GetWebLogUsername", "ZAN_SetWebLogPassword", "ZAN_GetWebLogPassword"}},
    {"server lists",
     {"ServerInfo_Copy", "ServerInfo_Free", "ServerInfo_GetName", "ServerInfo_GetPassword", "ServerInfo_GetPath",
      "ServerInfo_GetUsername", "ServerInfo_IsEqual", "ServerInfo_New", "ServerInfo_SetName", "ServerInfo_SetPassword",
      "ServerInfo_SetPath", "ServerInfo_SetUsername", "ServerList_AddServer", "ServerList_Add", "ServerList_Copy",
      "ServerList_Count", "ServerList_Delete", "ServerList_FreeContents", "ServerList_Free",
      "ServerList_GetCorruptFile", "ServerList_GetDisplayName", "ServerList_GetIsCluster", "ServerList_GetPath",
      "ServerList_GetProtocol", "ServerList_GetServerName", "ServerList_Get", "ServerList_Init",
      "ServerList_IsCorrupt", "ServerList_IsEqual", "ServerList_NewWithOnePath", "ServerList_New",
      "ServerList_SetCorruptFile", "ServerList_SetCorruptFlag", "ServerList_SetIsCluster", "ServerList_SetProtocol"}},
    {"log sources",
     {"ZAN_FreeURL", "ZAN_HTTP_Get", "ZAN_CloseODBC", "GetLogFileStartAndEndTimes", "ZAN_LogFile_GetFirstAndLastTimes",
      "ZAN_DeleteTempZIPFiles", "ZAN_DeleteFiles", "ZAN_FlushDNSCache", "ZAN_OpenAdViewsDataFile",
      "ZAN_CloseAdViewsDataFile", "SplitURLPath", "TrimWhiteSpace", "ZAN_OpenURL", "ZAN_PeekURL",
      "ZAN_GetURLDonePercent", "ZAN_CloseURL", "ZAN_CloseFTP", "ZAN_Cre8URL", "ZAN_GetHTML_Title",
      "ZAN_GetAdViewsEntry"}},
    {"report run",
     {"ZAN_PeekReport", "ADT_GetReportDonePercent", "ADT_GetReportRecCount", "ADT_GetReportASCII_fh",
      "ADT_GetReportASCII_Filename", "ADT_AttachLongToReport", "ADT_ViewReportCount", "ADT_GetViewReportBufferNum",
      "ADT_GetViewReportDescPtr", "ADT_SetViewReportBuffer", "ADT_PreviousViewReportBuffer",
      "ADT_NextViewReportBuffer", "ADT_GetErrorTxtMsg", "ZAN_ReadTemplateItemList", "ZAN_WriteTemplateItemList",
      "ReplaceLanguageVar", "fetchvar_GetVarData", "fetchvar_ReadVarData", "ZAN_Cre8Report", "ZAN_CloseReport",
      "ZAN_CheckFileOverLap", "ZAN_DoSummary", "ZAN_ReadTemplateSectionList", "TrimSections",
      "ZAN_GetTemplateFilename", "ReportSetup_GatherLogFileInfo", "RemoteADT_CloseReport",
      "ADT_GetFilterOptionList"}},
    {"incremental road and results database",
     {"ZAN_UpdateRealtime", "ZAN_DeleteRealtimeDatabase", "ZAN_CalculateRealtimeReportRange",
      "ConstructFleetbasePath", "ZAN_CreateODBCTables", "ZAN_DoODBCTablesExist", "ZAN_DoRealtime",
      "ZAN_DeleteODBCDatabase", "FBCartridgeSpecificDelete", "OLD_UpdateRealtime"}},
};

// Exports of the streaming-media engine that the web engine lacks.
const std::set<std::string> kStreamOnly = {
    "ZAN_GetWebLogProtocol", "ZAN_SetWebLogPath", "ZAN_GetWebLogPath", "ZAN_SetWebLogUsername",
    "ZAN_GetWebLogUsername", "ZAN_SetWebLogPassword", "ZAN_GetWebLogPassword", "UserFilterStringToStruct",
    "UserFiltersStructsToString", "UpdateUserFilters", "ReportSetup_GatherLogFileInfo", "RemoteADT_CloseReport",
    "ZAN_CheckFileOverLap", "ADT_GetFilterOptionList", "OLD_UpdateRealtime"};

// Web engine exports the streaming-media engine does not have.
std::vector<std::string> WebOnlyExports() {
    // Names with the Warehouse_ prefix stay out of this list, because the test that uses it
    // collects them from the binding file and appends them.
    std::vector<std::string> names = {
        "ZanXltInitialize", "ZanXltOpenSession", "ZanXltTranslate", "ZanXltCloseSession", "ZanXltTerminate",
        "DomainList_AddProfile", "DomainList_Begin", "DomainList_Count", "DomainList_End", "MaxTableSizes_GetLimit",
        "MaxTableSizes_SetLimit", "PathsAnalysis_HackContentList", "PathsAnalysis_UnHackContentList",
        "NewGetSummaryCallback", "NewTakeStatus", "NewFileActions", "ConvertWctSectionName", "wct_GetWctFilePath",
        "MemorizedReport_GetPath", "ZAN_ReadProfile", "ZAN_GetCancelBOOL", "AnalysisProfile_GetPath",
        "ServerInfo_GetProtocol", "ServerInfo_SetProtocol", "ServerList_CopyItem", "ServerList_FindServerOffset",
        "ConvertClusterToLogFilePath", "IsTotalServerPathTooLarge", "CookieSettings_Equal", "SetFilterValue",
        "FilterType", "GetRegionProfileString", "ReallocFileTypesArray", "AddressFilterStringToStruct",
        "AddressFiltersStructsToString", "UpdateAddressFilters"};
    return names;
}

// Which engines the binding file names for an export. kNot is not stored in the map: it is what
// the tests fall back to when a name has no binding line.
enum class Bound { kNot, kBoth, kWebOnly, kStreamOnly };

// Reads the binding file as text and notes under which macro each name stands. The tests compare
// this map with what the two libraries really export, so a name bound for the wrong engine shows
// up even when both libraries are right.
std::map<std::string, Bound> BindingLines() {
    // The pattern is tied to the start of the row and wants the closing bracket right after the
    // name, so rows that are indented, commented out or hold more than one macro argument are
    // passed over. It is static because building a std::regex is slow and the fixture calls this
    // function for each test.
    static const std::regex line(R"(^(QV_ENGINE_EXPORT|QV_WEB_ENGINE_EXPORT|QV_STREAM_ENGINE_EXPORT)\((\w+)\))");
    std::map<std::string, Bound> bound;
    std::string text = qvtest::ReadFile(qvtest::SourceDir() + "/host/EngineExports.inc");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last row without a newline still counts: it runs to the end of the text.
        if (end == std::string::npos) end = text.size();
        std::string row = text.substr(start, end - start);
        std::smatch match;
        // match[1] is the macro and match[2] the name, so a row QV_WEB_ENGINE_EXPORT(Name) stores
        // kWebOnly under Name. The last branch needs no test of its own, as the pattern admits
        // just three macros. If a name stands in two rows, the later one wins.
        if (std::regex_search(row, match, line))
            bound[match[2]] = match[1] == "QV_ENGINE_EXPORT"       ? Bound::kBoth
                              : match[1] == "QV_WEB_ENGINE_EXPORT" ? Bound::kWebOnly
                                                                   : Bound::kStreamOnly;
        // Steps over the newline. After a last row without one, start becomes size + 1 and the
        // loop ends.
        start = end + 1;
    }
    return bound;
}

// Holds both libraries open and the parsed binding for the length of one test. GoogleTest makes a
// new fixture object for each test, so no test sees a map changed by another.
class StreamExportTable : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no symbol is asked of a library
    // that did not open.
    void SetUp() override {
        ASSERT_TRUE(stream.ok());
        ASSERT_TRUE(web.ok());
    }
    // The tests ask these objects for symbols by name, which keeps the question of what a library
    // exports apart from what the binding file claims.
    quorvane::Library stream{quorvane::kStreamEngine, qvtest::LibraryDir()};
    quorvane::Library web{quorvane::kWebEngine, qvtest::LibraryDir()};
    // Not const, since the tests read it with operator[], which a const map does not offer.
    std::map<std::string, Bound> binding = BindingLines();
};

// Checks each name of the table three ways: the streaming library has it, the binding file gives
// it to the right engines, and a name from kStreamOnly is absent from the web library. A new
// streaming export has to be added to the table, and to kStreamOnly too if the web engine lacks
// it.
TEST_F(StreamExportTable, EveryExportOfTheTableIsThereAndBound) {
    size_t checked = 0;
    for (const auto& [family, names] : kStreamExports) {
        for (const std::string& name : names) {
            SCOPED_TRACE(family + ": " + name);
            // Asking count first keeps operator[] from adding an entry for a name the binding file
            // does not hold.
            Bound bound = binding.count(name) ? binding[name] : Bound::kNot;
            ++checked;
            EXPECT_NE(stream.Symbol(name.c_str()), nullptr) << "the streaming-media engine lacks it";
            // ZAN_GetWebLogPath is in kStreamOnly and so must be bound as kStreamOnly, while
            // ZAN_GetSet is not and must be kBoth. A name with no binding line arrives as kNot and
            // fails either way.
            EXPECT_EQ(bound, kStreamOnly.count(name) ? Bound::kStreamOnly : Bound::kBoth)
                << "host/EngineExports.inc binds it for the wrong engines";
            if (kStreamOnly.count(name)) {
                EXPECT_EQ(web.Symbol(name.c_str()), nullptr) << "the web engine exports it";
            }
        }
    }
    // The loops would pass without a single check if the table were emptied, so at least 181 names
    // must have been looked at.
    EXPECT_GT(checked, 180u);
}

// The reverse of the test above: each name must be missing from the streaming library, present in
// the web library and bound for the web engine alone.
TEST_F(StreamExportTable, TheWebEnginesOwnExportsAreNotThere) {
    std::vector<std::string> names = WebOnlyExports();
    // The warehouse forwarders: every Warehouse_ export of the web engine.
    size_t forwarders = 0;
    // Forwarders are gathered whatever macro binds them, so one bound for both engines still
    // reaches the kWebOnly check below and fails there.
    for (const auto& [name, bound] : binding) {
        // With a start position of 0, rfind can match just at the beginning, which makes this a
        // prefix test that does not search the rest of the name.
        if (name.rfind("Warehouse_", 0) != 0) continue;
        names.push_back(name);
        ++forwarders;
    }
    // The names come from the binding file itself, so a forwarder dropped from it would go
    // unnoticed in the loop below. The exact number catches that, and has to be changed when a
    // forwarder is added or removed.
    EXPECT_EQ(forwarders, 24u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(stream.Symbol(name.c_str()), nullptr) << "the streaming-media engine exports it";
        EXPECT_NE(web.Symbol(name.c_str()), nullptr) << "the web engine lacks it";
        // The same fallback as above: a name from the fixed list without a binding line becomes
        // kNot and fails here, even if both libraries answer as they should.
        EXPECT_EQ(binding.count(name) ? binding[name] : Bound::kNot, Bound::kWebOnly)
            << "host/EngineExports.inc binds it for the wrong engines";
    }
}

// These names stand in neither table above, so they are checked here, and against both engines.
TEST_F(StreamExportTable, NoWindowProcedureIsExported) {
    for (const char* name : {"URLWndProc", "HttpGetWndProc", "DNSWndProc", "HTML_URL_WndProc"}) {
        EXPECT_EQ(stream.Symbol(name), nullptr) << name;
        EXPECT_EQ(web.Symbol(name), nullptr) << name;
    }
}

}  // namespace
