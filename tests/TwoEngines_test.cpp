// Both engines in one process: each library, opened with RTLD_LOCAL, keeps
// its own application folder, settings and registrations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/EngineLibrary.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "zanthor/StreamReport.h"

namespace {
namespace two_engines_test {

using quorvane::EngineLibrary;

// The value text of a setting, or "(missing)".
std::string Setting(const EngineLibrary& engine, const std::string& wanted) {
    // The engine fills both buffers for the setting at index i and returns 0 when there is none,
    // which ends the search. The names are compared with regard to case.
    char name[64], value[256];
    for (uint32_t i = 0; engine->ZAN_GetEngineSetting(i, name, sizeof name, value, sizeof value); ++i)
        if (wanted == name) return value;
    return "(missing)";
}

// Both ini files hold the same TransferTimeout of 0, a value the two engines treat differently.
// The two answers further down therefore show that each library applied its own rules to its own
// settings.
TEST(TwoEngines, EachAnswersItsOwnFoldersAndSettings) {
    qvtest::TempDir app;
    std::filesystem::create_directories(app / "qvm_log");
    std::filesystem::create_directories(app / "qvm_stream");
    std::filesystem::create_directories(app / "data");
    qvtest::WriteFile(app / "qvm_log/qvm_log.ini", "[Defaults]\r\nTransferTimeout=0\r\n");
    qvtest::WriteFile(app / "qvm_stream/qvm_stream.ini", "[Defaults]\r\nTransferTimeout=0\r\n");

    EngineLibrary web(quorvane::kWebEngine, qvtest::LibraryDir());
    EngineLibrary stream(quorvane::kStreamEngine, qvtest::LibraryDir());
    ASSERT_TRUE(web.ok()) << web.error();
    ASSERT_TRUE(stream.ok()) << stream.error();

    uint16_t slots[2];
    const EngineLibrary* engines[2] = {&web, &stream};
    for (int i = 0; i < 2; ++i) {
        const EngineLibrary& engine = *engines[i];
        // The call returns the length of the path it was given. It comes before ZAN_Register, so
        // the engine knows its application folder by the time it registers.
        ASSERT_EQ(engine->ZAN_InitApplicationPath(app.path().c_str()), app.path().size());
        engine->ZAN_NotifyIniFileChanged(0);
        slots[i] = engine->ZAN_Register((app / "data/").c_str(), 0, 0, nullptr, nullptr, "", 0, nullptr, nullptr);
        EXPECT_EQ(slots[i], 0);  // each library has its own four slots
    }

    char out[260];
    // The buffer out serves both engines. Each answer is copied into a std::string within its own
    // statement, before the next call writes over the buffer.
    EXPECT_EQ(std::string(web->ZAN_GetMainPath(out)), app / "qvm_log/");
    EXPECT_EQ(std::string(stream->ZAN_GetMainPath(out)), app / "qvm_stream/");
    EXPECT_EQ(Setting(web, "TransferTimeout"), "1");     // the web engine keeps it within 1..3600
    EXPECT_EQ(Setting(stream, "TransferTimeout"), "0");  // the stream engine takes it as it is
    // Had the loader bound both libraries to one definition, these addresses would be equal.
    EXPECT_NE(web->glpfnDisplayReportError, stream->glpfnDisplayReportError);
    EXPECT_NE(web->ZAN_GetCancelBOOL, nullptr);
    // A name the binding gives to one engine stays null in the other engine's table, so code that
    // handles both must test such an entry before it calls through it.
    EXPECT_EQ(stream->ZAN_GetCancelBOOL, nullptr);  // web engine only
    EXPECT_EQ(stream->GetRegionProfileString, nullptr);

    web->ZAN_DeRegister(slots[0]);
    stream->ZAN_DeRegister(slots[1]);
}


// Media lines of two days of March 2024 in the Windows Media form.
std::string MediaLog() {
    // The #Fields line names 23 columns, and the format string below writes 23 values in the same
    // order. A column added to one has to be added to the other.
    std::string text =
        "#Software: Media Services\n"
        "#Fields: date time c-ip cs-uri-stem c-status sc-bytes x-duration filelength avgbandwidth protocol "
        "audiocodec videocodec c-os c-hostexe c-hostexever s-pkts-sent c-pkts-received c-pkts-recovered-resent "
        "c-totalbuffertime c-quality s-ip s-totalclients s-cpu-util\n";
    // Day, time, client and path of each row. The expected numbers of the tests rest on these
    // rows: five records, three different clients, two records in hour 09 and one each in hours
    // 08, 11 and 20.
    const char* lines[][4] = {{"08", "09:00:00", "10.0.0.1", "/news/evening.asf"},
                              {"08", "09:05:00", "10.0.0.1", "/news/morning.asf"},
                              {"08", "11:00:00", "10.0.0.2", "/music/live.asf"},
                              {"09", "08:00:00", "10.0.0.1", "/news/evening.asf"},
                              {"09", "20:00:00", "10.0.0.4", "/music/live.asf"}};
    for (const auto& l : lines) {
        char line[400];
        std::snprintf(line, sizeof line,
                      "2024-03-%s %s %s %s 200 400000 45 100 28800 mms WMA WMV8 Windows_98 wmplayer.exe 6.4.07 700 "
                      "690 3 2 97 192.168.1.9 10 30\n",
                      l[0], l[1], l[2], l[3]);
        text += line;
    }
    return text;
}

// The callbacks have no parameter for a caller's own data, so what they collect goes into globals.
// A test must clear these before the call it wants to observe, or it reads the leftovers of an
// earlier one.
std::vector<std::string> g_descriptions;
void KeepDescription(const char* description) { g_descriptions.push_back(description ? description : ""); }
int32_t IgnoreStatus(int32_t, const char*, int32_t) { return 1; }
// The report files the engine says it finished.
std::vector<std::string> g_reportFiles;
// The engine reports other things through this callback too. Just kind 1 with flag 0 is kept as a
// finished file, and the return value is the same either way.
int32_t KeepReportFile(int32_t kind, const char* text, int32_t flag) {
    if (kind == 1 && flag == 0) g_reportFiles.push_back(text ? text : "");
    return 1;
}
int g_percents = 0;
int CountPercent(uint32_t) {
    ++g_percents;
    return 1;
}

// A report template of one table section and the content list that asks
// for it.
constexpr const char kTemplate[] =
    "<P>hits %%HeaderTotalHits%%</P>\r\n%%MainBeginChapter%%\r\n"
    "%%TopHoursBeginSection[TABLE,{Hours}]%%\r\n"
    "%%%BeginRepeat%%%<TR><TD>%%TopHoursTitle[~]%%</TD><TD>%%TopHoursHits[~]%%</TD></TR>%%%EndRepeat[0,24]%%%\r\n"
    "%%TopHoursEndSection%%\r\n%%MainEndChapter%%\r\n";
// The element name has to match the marker that opens the section in kTemplate, since it ties the
// entry to that part of the template. The limit of 24 leaves room for a row for each hour of the
// day. Fields not set here stay zero.
StreamContentListEntry HoursSection() {
    StreamContentListEntry entry{};
    entry.Include = 1;
    std::snprintf(entry.ElementName, sizeof entry.ElementName, "TopHoursBeginSection");
    entry.SectionKind = SECTION_KIND_TABLE;
    entry.RowLimit = 24;
    return entry;
}

// The hour rows of the media log, each under its name, in the order of the
// day; the hours without streams show 0.
void ExpectHourRows(const std::string& report) {
    // Adds the whole report to a failure message, so a missing row can be compared with what was
    // written.
    SCOPED_TRACE(report);
    size_t at = 0;
    for (const char* row : {"<TR><TD>00:00-00:59</TD><TD>0</TD></TR>", "<TR><TD>08:00-08:59</TD><TD>1</TD></TR>",
                            "<TR><TD>09:00-09:59</TD><TD>2</TD></TR>", "<TR><TD>11:00-11:59</TD><TD>1</TD></TR>",
                            "<TR><TD>20:00-20:59</TD><TD>1</TD></TR>", "<TR><TD>23:00-23:59</TD><TD>0</TD></TR>"}) {
        // Each search starts where the last row was found, so a row that stands too early counts
        // as missing. After a miss the position stays, and the remaining rows are still looked
        // for. The counts add up both days: hour 08 comes from the second day and the two hits of
        // hour 09 from the first.
        size_t found = report.find(row, at);
        EXPECT_NE(found, std::string::npos) << row;
        if (found != std::string::npos) at = found;
    }
}

// The host's whole road through both engines, by their C exports only: both
// libraries opened with RTLD_LOCAL and registered side by side, the stream
// profiles listed, a stream report run and a realtime one, and the
// registrations ended and made again, four times over.
TEST(TwoEngines, BothRegisteredTheStreamEngineListsItsProfilesAndRunsItsReports) {
    qvtest::TempDir app;
    std::filesystem::create_directories(app / "qvm_log");
    std::filesystem::create_directories(app / "qvm_stream");
    std::filesystem::create_directories(app / "data");
    std::filesystem::create_directories(app / "webdata");
    const std::string log = app / "media.log";
    qvtest::WriteFile(log, MediaLog());
    const char* descriptions[] = {"Media site", "Second", "Third"};
    for (int i = 0; i < 3; ++i)
        qvtest::WriteFile(app / ("data/0000000" + std::to_string(i + 1) + ".slp"),
                          std::string("[Profile]\r\nVersion=5\r\nDescription=") + descriptions[i] +
                              "\r\nLogFilePath=" + log + "\r\nFleetbaseFlag=1\r\nRealtimeAnalysis=1\r\n"
                              "[Filter1]\r\nName=Include All\r\nFilterType=include\r\n");
    // A file without the profile extension, which the listing below must pass over: three names
    // are expected there, not four.
    qvtest::WriteFile(app / "data/notes.txt", "not a profile");
    std::filesystem::create_directories(app / "qvm_stream/Template");
    qvtest::WriteFile(app / "qvm_stream/Template/template.var", kTemplate);
    std::filesystem::create_directories(app / "out");
    const std::string page = app / "out/report.htm", realtimePage = app / "out/realtime.htm";
    const StreamContentListEntry content[] = {HoursSection()};

    // The libraries stay open through all four cycles. Anything a cycle leaves behind in them,
    // such as a slot still taken or a listing stopped halfway, would therefore show in the next
    // one.
    EngineLibrary web(quorvane::kWebEngine, qvtest::LibraryDir());
    EngineLibrary stream(quorvane::kStreamEngine, qvtest::LibraryDir());
    ASSERT_TRUE(web.ok()) << web.error();
    ASSERT_TRUE(stream.ok()) << stream.error();
    ASSERT_EQ(web->ZAN_InitApplicationPath(app.path().c_str()), app.path().size());
    ASSERT_EQ(stream->ZAN_InitApplicationPath(app.path().c_str()), app.path().size());

    // Both ends belong to the range: the difference is 172799 seconds, one less than two full
    // days.
    const uint32_t from = 1709856000;      // 2024-03-08 00:00:00 UTC
    const uint32_t to = 1710028799;        // 2024-03-09 23:59:59 UTC
    for (int cycle = 0; cycle < 4; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        web->ZAN_NotifyIniFileChanged(0);
        stream->ZAN_NotifyIniFileChanged(0);
        uint16_t webSlot = web->ZAN_Register((app / "webdata/").c_str(), 0, 0, nullptr, nullptr, "", 0, nullptr, nullptr);
        uint16_t streamSlot =
            stream->ZAN_Register((app / "data/").c_str(), 0, 0, nullptr, nullptr, "", 0, nullptr, nullptr);
        // Slot 0 is expected in each cycle, which holds because the end of the cycle before gave
        // it back.
        ASSERT_EQ(webSlot, 0);
        ASSERT_EQ(streamSlot, 0);

        // The three profiles, then the end, then the first again.
        g_descriptions.clear();
        std::vector<std::string> names;
        // Each profile returned belongs to the caller, so its name is copied before it is freed. A
        // null pointer marks the end of the list.
        while (AnalysisProfile* p = stream->LogGetNextProfile(nullptr, nullptr, &KeepDescription)) {
            names.push_back(std::string(p->Name) + "." + p->Extension);
            stream->AnalysisProfile_Free(p);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"00000001.slp", "00000002.slp", "00000003.slp"}));
        EXPECT_EQ(g_descriptions, (std::vector<std::string>{"Media site", "Second", "Third"}));
        // After the null the listing begins anew with the first profile. That leaves it in the
        // middle of a round, so the loop below runs it to the end and the next cycle starts from
        // the first profile again.
        AnalysisProfile* again = stream->LogGetNextProfile(nullptr, nullptr, nullptr);
        ASSERT_NE(again, nullptr);
        EXPECT_STREQ(again->Name, "00000001");
        stream->AnalysisProfile_Free(again);
        while (AnalysisProfile* p = stream->LogGetNextProfile(nullptr, nullptr, nullptr)) stream->AnalysisProfile_Free(p);

        // The report of profile 1: its logs listed, then read record by record.
        AnalysisProfile* profile = stream->ZAN_GetSet("00000001.slp");
        ASSERT_NE(profile, nullptr);
        void* transfer = nullptr;
        // Opening, polling and closing belong together. ZAN_PeekURL takes no handle, so the
        // library itself keeps track of the transfer under way, and 0 means that it is not
        // finished. The handle from the opening call goes back in ZAN_CloseURL, together with the
        // profile, before the run is made.
        ASSERT_EQ(stream->ZAN_OpenURL(nullptr, "00000001.slp", &transfer), ZAN_URL_OK);
        while (stream->ZAN_PeekURL() == 0) {
        }
        ASSERT_EQ(stream->ZAN_CloseURL(0, transfer, profile), 0);
        uint16_t status = 0;
        char output[ZAN_REPORT_PATH_SIZE];
        std::snprintf(output, sizeof output, "%s", page.c_str());
        // The content list has the streaming engine's own entry type and is cast to fit the
        // signature of the shared export. The 1 after it is the number of entries and must agree
        // with the array.
        ZanReportRun* run = stream->ZAN_Cre8Report(nullptr, profile, "00000001.slp", nullptr, output, 0, 0, from, to,
                                                   ZAN_REPORT_MODE_ANALYSE, 0, nullptr, nullptr, nullptr,
                                                   reinterpret_cast<const ContentListEntry*>(content), 1, 0, &status);
        ASSERT_NE(run, nullptr) << status;
        // The reading is done in portions, and the caller keeps calling until the engine says the
        // run is done.
        while (stream->ZAN_PeekReport(run, nullptr, nullptr) != ZAN_REPORT_DONE) {
        }
        // The run is finished first and its totals are read afterwards.
        ASSERT_EQ(stream->ZAN_StreamRun_Finish(run), 1);
        ZanStreamTotals totals{};
        ASSERT_EQ(stream->ZAN_StreamRun_GetTotals(run, &totals), 1);
        // One for each data row of MediaLog; its two lines that begin with # are not records.
        EXPECT_EQ(totals.RecordsRead, 5u);
        // The engine writes the run's report itself from its template,
        // through its own form of ZAN_DoSummary.
        auto summary =
            reinterpret_cast<ZAN_StreamDoSummaryFn>(reinterpret_cast<void (*)()>(stream->ZAN_DoSummary));
        // The folder lives through all cycles, so without this the checks below could read the
        // page of the cycle before and pass though nothing was written.
        std::filesystem::remove(page);
        g_reportFiles.clear();
        g_percents = 0;
        ASSERT_EQ(summary(run, &CountPercent, &KeepReportFile), 1);
        // Comparing the whole vector also shows that the engine announced the page once and no
        // other file with it.
        EXPECT_EQ(g_reportFiles, std::vector<std::string>{page});
        EXPECT_GT(g_percents, 0);
        const std::string report = qvtest::ReadFile(page);
        EXPECT_NE(report.find("<P>hits 5</P>"), std::string::npos) << report;
        ExpectHourRows(report);
        // Closing ends the run but not the profile, which the next two reports use again.
        stream->ZAN_CloseReport(run, 0);

        // The realtime report over the same days: the days are stored in the
        // profile's results database, then merged into the run.
        run = stream->ZAN_Cre8Report(nullptr, profile, "00000001.slp", nullptr, nullptr, 0, 0, from, to,
                                     ZAN_REPORT_MODE_ANALYSE, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, &status);
        // This run has neither an output path nor a content list, as just its totals are wanted.
        ASSERT_NE(run, nullptr) << status;
        EXPECT_EQ(stream->ZAN_StreamRun_Realtime(run, 0, &IgnoreStatus), ZAN_STREAM_REALTIME_DONE);
        ASSERT_EQ(stream->ZAN_StreamRun_Finish(run), 1);
        ZanStreamTotals merged{};
        ASSERT_EQ(stream->ZAN_StreamRun_GetTotals(run, &merged), 1);
        uint32_t hits = 0;
        // Two limits guard the sum: the number of slots the engine reports and the size of the
        // array, so a larger number cannot lead past its end.
        for (uint32_t slot = 0; slot < merged.SlotCount && slot < ZAN_STREAM_SLOTS; ++slot) hits += merged.HitsBySlot[slot];
        // The sum must be 5 in each cycle. Days already stored by an earlier cycle must therefore
        // not be counted a second time.
        EXPECT_EQ(hits, 5u);
        stream->ZAN_CloseReport(run, 0);

        // The realtime report is written by ZAN_DoRealtime in its stream
        // form, on a run of its own over the stored days.
        auto realtime =
            reinterpret_cast<ZAN_StreamDoRealtimeFn>(reinterpret_cast<void (*)()>(stream->ZAN_DoRealtime));
        // For the same reason as the first page: a file from an earlier cycle must not pass for a
        // new one.
        std::filesystem::remove(realtimePage);
        g_reportFiles.clear();
        g_descriptions.clear();
        EXPECT_EQ(realtime(profile, realtimePage.c_str(), nullptr, &CountPercent, &KeepReportFile, 0, from, to,
                           &KeepDescription, nullptr, content, 1, nullptr, 0, nullptr),
                  ZAN_STREAM_REPORT_DONE);
        // Just the one profile was handed in, so its description alone is expected. The list was
        // cleared above because the listing had filled it with three.
        EXPECT_EQ(g_descriptions, std::vector<std::string>{"Media site"});
        EXPECT_EQ(g_reportFiles, std::vector<std::string>{realtimePage});
        const std::string stored = qvtest::ReadFile(realtimePage);
        EXPECT_NE(stored.find("<P>hits 5</P>"), std::string::npos) << stored;
        ExpectHourRows(stored);
        // Takes the profile as its argument, so it has to come before the profile is freed.
        stream->ZAN_FreeURL(profile);
        stream->AnalysisProfile_Free(profile);

        // The web engine went on beside it with its own folders.
        char out[260];
        EXPECT_EQ(std::string(web->ZAN_GetMainPath(out)), app / "qvm_log/");
        EXPECT_EQ(std::string(stream->ZAN_GetMainPath(out)), app / "qvm_stream/");

        // Gives both slots back, which the check for slot 0 at the start of the next cycle relies
        // on.
        web->ZAN_DeRegister(webSlot);
        stream->ZAN_DeRegister(streamSlot);
    }
}

// Both engines hold an activity run at once, each over its own profile
// (split by client), and each pages its own view buffers through its own
// exports; closing one run leaves the other's files alone.
TEST(TwoEngines, EachEngineKeepsTheViewBuffersOfItsOwnActivityRun) {
    qvtest::TempDir app;
    std::filesystem::create_directories(app / "qvm_log/datfiles");
    std::filesystem::create_directories(app / "qvm_stream/Template");
    std::filesystem::create_directories(app / "data");
    std::filesystem::create_directories(app / "webdata");
    qvtest::WriteFile(app / "media.log", MediaLog());
    // Two requests by two clients on the first of the two days. They give the web run two view
    // buffers, while the media log gives the stream run three.
    qvtest::WriteFile(app / "web.log",
                      "10.0.0.7 - - [08/Mar/2024:10:00:00 +0000] \"GET /index.html HTTP/1.0\" 200 1000\n"
                      "10.0.0.8 - - [08/Mar/2024:10:00:30 +0000] \"GET /b.html HTTP/1.0\" 200 100\n");
    qvtest::WriteFile(app / "data/00000001.slp", "[Profile]\r\nVersion=5\r\nLogFilePath=" + (app / "media.log") +
                                                      "\r\n[Filter1]\r\nName=Include All\r\nFilterType=include\r\n");
    // The web profile lies in the datfiles folder under qvm_log, not in the webdata folder that
    // the web engine is registered with. The stream profile lies in the very folder its engine is
    // registered with.
    qvtest::WriteFile(app / "qvm_log/datfiles/00000001.wlp",
                      "[Profile]\r\nVersion=5\r\nServerName=shop\r\nLogFilePath=" + (app / "web.log") + "\r\n");
    qvtest::WriteFile(app / "qvm_stream/Template/template.var", kTemplate);

    EngineLibrary web(quorvane::kWebEngine, qvtest::LibraryDir());
    EngineLibrary stream(quorvane::kStreamEngine, qvtest::LibraryDir());
    ASSERT_TRUE(web.ok()) << web.error();
    ASSERT_TRUE(stream.ok()) << stream.error();
    const std::string strings = qvtest::SourceDir() + "/host/strings/en.txt";
    // Keeps for each engine what has to be given back at the end: the slot, the profile and the
    // run. The engine pointer owns nothing and refers to the locals above. The clients are listed
    // in the order in which the view buffers are expected.
    struct Side {
        const EngineLibrary* engine;
        const char* data;
        const char* profileName;
        std::vector<std::string> clients;
        AnalysisProfile* profile = nullptr;
        ZanReportRun* run = nullptr;
        uint16_t slot = 0xFFFF;
    } sides[] = {{&web, "webdata/", "00000001.wlp", {"10.0.0.7", "10.0.0.8"}},
                 {&stream, "data/", "00000001.slp", {"10.0.0.1", "10.0.0.2", "10.0.0.4"}}};
    // Both runs are brought to their end in this loop and stay open. The checks follow in a second
    // loop, so each engine is questioned while the other still holds a run of its own.
    for (Side& side : sides) {
        const EngineLibrary& engine = *side.engine;
        SCOPED_TRACE(side.profileName);
        ASSERT_EQ(engine->ZAN_InitApplicationPath(app.path().c_str()), app.path().size());
        engine->ZAN_NotifyIniFileChanged(0);
        side.slot = engine->ZAN_Register((app / side.data).c_str(), 0, 0, nullptr, nullptr, strings.c_str(), 0,
                                         nullptr, nullptr);
        ASSERT_EQ(side.slot, 0);
        side.profile = engine->ZAN_GetSet(side.profileName);
        ASSERT_NE(side.profile, nullptr);
        void* transfer = nullptr;
        ASSERT_EQ(engine->ZAN_OpenURL(nullptr, side.profileName, &transfer), ZAN_URL_OK);
        while (engine->ZAN_PeekURL() == 0) {
        }
        engine->ZAN_CloseURL(0, transfer, side.profile);
        uint16_t status = 0;
        // The range covers the same two days as the report test, so the records of both logs fall
        // within it.
        side.run = engine->ZAN_Cre8Report(nullptr, side.profile, side.profileName, "Both", nullptr, 80, 0, 1709856000,
                                          1710028799, ZAN_REPORT_MODE_ACTIVITY | 1, 8, nullptr, nullptr, nullptr,
                                          nullptr, 0, 0, &status);
        ASSERT_NE(side.run, nullptr) << status;
        while (engine->ZAN_PeekReport(side.run, nullptr, nullptr) != ZAN_REPORT_DONE) {
        }
    }
    std::string webFolder;
    for (Side& side : sides) {
        const EngineLibrary& engine = *side.engine;
        SCOPED_TRACE(side.profileName);
        // One buffer for each client, not for each record: the five media records come from three
        // clients and make three buffers.
        ASSERT_EQ(engine->ADT_ViewReportCount(side.run), static_cast<int32_t>(side.clients.size()));
        std::vector<std::string> labels;
        for (size_t n = 0; n < side.clients.size(); ++n) {
            // The step comes before the reading, so the first label collected is that of the
            // second buffer. As many steps as there are buffers lead once round and back to the
            // first.
            engine->ADT_NextViewReportBuffer(side.run);
            int32_t viewed = engine->ADT_GetViewReportBufferNum(side.run);
            labels.push_back(engine->ADT_GetViewReportDescPtr(side.run, viewed) + 260);
        }
        // Next from the first buffer visits the others, then the first again.
        std::rotate(labels.begin(), labels.end() - 1, labels.end());
        // For the stream run the clients numbered 1, 2 and 4 are visited as 2, 4, 1. The rotation
        // moves the last label to the front, which gives 1, 2, 4 as listed in clients.
        EXPECT_EQ(labels, side.clients);
        char path[ZAN_ACTIVITY_PATH_SIZE] = "";
        ASSERT_NE(engine->ADT_GetReportASCII_Filename(side.run, path), nullptr);
        // The full round has ended at the first buffer again, so the file named here is the one of
        // the first client. A change in the number of steps above would change which client is
        // expected.
        EXPECT_NE(qvtest::ReadFile(path).find("Address:\t" + side.clients[0] + "\r\n"), std::string::npos);
        // A prefix test: the file has to lie under the folder this engine was registered with,
        // webdata for one and data for the other.
        EXPECT_EQ(std::string(path).rfind(app / side.data, 0), 0u) << path;
        // Remembered while the run is open, because the path is needed after the run has been
        // closed.
        if (side.engine == &web) webFolder = std::filesystem::path(path).parent_path();
    }
    // The web run is closed first, and its folder has to vanish with it. The stream run must still
    // be able to hand out an open file afterwards, which shows that the cleaning up stays within
    // one engine.
    web->ZAN_CloseReport(sides[0].run, 0);
    EXPECT_FALSE(std::filesystem::exists(webFolder));
    EXPECT_GE(stream->ADT_GetReportASCII_fh(sides[1].run), 0) << "the stream run's files stay";
    stream->ZAN_CloseReport(sides[1].run, 0);
    // Both runs are closed by now. For each engine the URL data goes first, then the profile it
    // was asked with, and the registration last.
    for (Side& side : sides) {
        (*side.engine)->ZAN_FreeURL(side.profile);
        (*side.engine)->AnalysisProfile_Free(side.profile);
        (*side.engine)->ZAN_DeRegister(side.slot);
    }
}

}  // namespace two_engines_test
}  // namespace
