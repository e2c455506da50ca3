#include "logsource/LogReadingTestFixture.h"
#include "logsource/FileInfo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/EngineTestFixture.h"
#include "logsource/CharacterizeHooks.h"
#include "logsource/HitQueue.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/RefererAgentLog.h"
#include "logsource/zanrec.h"
#include "platform/fs/Path.h"
#include "profile/AnalysisProfile.h"
#include "tests/support/FailingReads.h"
#include "tests/support/TempDir.h"
#include "zanthor/ConfigCache.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace file_info_test {

// 1999-12-23 10:00:00 UTC.
constexpr uint32_t kBase = 945943200;

// A common-log line for kBase + seconds; the URL names the line.
std::string Line(uint32_t seconds, const std::string& url) {
    time_t t = kBase + seconds;
    struct tm f;
    gmtime_r(&t, &f);
    char text[160];
    std::snprintf(text, sizeof text, "10.0.0.1 - - [%02d/Dec/1999:%02d:%02d:%02d +0000] \"GET /%s HTTP/1.0\" 200 100\n",
                  f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec, url.c_str());
    return text;
}

// A log of lines at the given second offsets, URLs prefix + index.
std::string Log(const std::vector<uint32_t>& seconds, const std::string& prefix) {
    std::string text;
    for (size_t i = 0; i < seconds.size(); ++i) text += Line(seconds[i], prefix + std::to_string(i));
    return text;
}

class CountingListener : public CharacterizeListener {
public:
    void AddLogFile(const char* path, uint16_t, uint64_t, uint32_t, uint32_t) override { added.push_back(path); }
    void CountOutOfOrder(const char*, uint32_t time) override { outOfOrder.push_back(time); }
    std::vector<std::string> added;
    std::vector<uint32_t> outOfOrder;
};

class FileInfoTest : public LogReadingTestFixture {
protected:
    void SetUp() override {
        LogReadingTestFixture::SetUp();
        profile = AnalysisProfile_New();
        std::snprintf(profile->Name, sizeof profile->Name, "%s", "00000001");
        FileInfo_Init(&list);
        FileInfo_SetProfile(&list, profile);
        logs = dir / "logs/";
        std::filesystem::create_directories(logs);
        oldListener = SetCharacterizeListener(&listener);
    }
    // An empty log list and server list again, for the next case of a table.
    void StartAgain() {
        FileInfo_CloseAll(&list);
        FileInfo_Clear(&list);
        FileInfo_Init(&list);
        FileInfo_SetProfile(&list, profile);
        ServerList_FreeContents(&servers());
        ServerList_Init(&servers());
    }
    void TearDown() override {
        SetCharacterizeListener(oldListener);
        SetOdbcSourceLoader(nullptr);
        SetUnpackedOriginLookup(nullptr);
        FileInfo_CloseAll(&list);
        FileInfo_Clear(&list);
        AnalysisProfile_Free(profile);
        LogReadingTestFixture::TearDown();
    }

    void AddServer(const std::string& path) { ServerList_AddServer(&servers(), "s", path.c_str(), "", ""); }
    ServerList& servers() { return profile->Servers; }
    int Build(int unpack = 1) {
        return FileInfo_Build(profile->Name, profile->ODBCDataSource, &servers(), &list, unpack, nullptr);
    }
    std::vector<std::string> EntryPaths() {
        std::vector<std::string> paths;
        for (uint32_t i = 0; i < list.entryCount; ++i) paths.push_back(list.entries[i]->displayPath);
        return paths;
    }
    std::string Write(const std::string& name, const std::string& text) {
        qvtest::WriteFile(logs + name, text);
        return logs + name;
    }

    // Every record of [from, to] in stream order: time and URL.
    std::vector<std::pair<uint32_t, std::string>> ReadAll(uint32_t from, uint32_t to,
                                                         std::vector<uint32_t>* flags = nullptr) {
        std::vector<std::pair<uint32_t, std::string>> out;
        if (!FileInfo_OpenRange(&list, profile, from, to, nullptr, nullptr, nullptr)) return out;
        ZanRecord* record = nullptr;
        while (FileInfo_ReadNextRecord(&list, profile, &record) == kRecordReady) {
            out.emplace_back(record->tTime - kBase, record->lpszURL);
            if (flags) flags->push_back(record->dwFlags);
            ZanRecord_Free(record);
        }
        return out;
    }

    AnalysisProfile* profile = nullptr;
    FileInfo list;
    std::string logs;
    CountingListener listener;
    CharacterizeListener* oldListener = nullptr;
};

TEST_F(FileInfoTest, PathTextSplitsAtBarsAndSkipsBlanksBehindThem) {
    Write("a.log", Line(0, "a"));
    Write("b1.log", Line(1, "b"));
    Write("c.log", Line(2, "c"));
    // The blank in front of the first "|" stays: "a.log " names no file.
    AddServer(logs + "a.log | " + logs + "b*.log|  " + logs + "c.log");
    int result = Build();
    EXPECT_EQ(result, kListFileTaken | kListNothingFound);
    EXPECT_EQ(EntryPaths(), (std::vector<std::string>{logs + "b1.log", logs + "c.log"}));
    EXPECT_EQ(+list.serverCount, 1);
    EXPECT_EQ(+list.sourceFlags, FILEINFO_SOURCE_PLAIN);
    EXPECT_EQ(+list.totalKB, 2);
}

TEST_F(FileInfoTest, PatternsMatchingNothingOrAFolderGiveBitTwoAndRecordAProblemFile) {
    std::filesystem::create_directories(logs + "sub.log");
    AddServer(logs + "none*.log");
    EXPECT_EQ(Build(), kListNothingFound);
    EXPECT_EQ(+list.entryCount, 0);
    EXPECT_STREQ(servers().CorruptFile, "");

    FileInfo_Clear(&list);
    FileInfo_Init(&list);
    FileInfo_SetProfile(&list, profile);
    ServerList_FreeContents(&servers());
    AddServer(logs + "*.LOG");  // case is ignored; the folder matches
    EXPECT_EQ(Build(), kListNothingFound);
    EXPECT_EQ(+list.entryCount, 0);
    EXPECT_EQ(std::string(servers().CorruptFile), logs + "sub.log");
}

TEST_F(FileInfoTest, WildcardMatchFollowsFileNameRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.log", "access.LOG", true}, {"ex??.log", "ex01.log", true}, {"ex??.log", "ex1.log", false},
        {"*.*", "access", true},       {"access.*", "access", true},   {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbY", false},      {"*", "x", true},               {"x.log", "x.log.1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchFileNamePattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(FileInfoTest, TwoServersInterleaveInTimeOrder) {
    Write("one.log", Log({0, 10, 20, 30}, "one"));
    Write("two.log", Log({5, 15, 25, 35}, "two"));
    AddServer(logs + "one.log");
    AddServer(logs + "two.log");
    ASSERT_EQ(Build(), kListFileTaken);
    auto records = ReadAll(kBase, kBase + 100);
    std::vector<uint32_t> times;
    std::vector<std::string> urls;
    for (auto& r : records) times.push_back(r.first), urls.push_back(r.second);
    EXPECT_EQ(times, (std::vector<uint32_t>{0, 5, 10, 15, 20, 25, 30, 35}));
    EXPECT_EQ(urls[0], "/one0");
    EXPECT_EQ(urls[1], "/two0");
    // The streaming-media engine registers no log with the statistics.
    EXPECT_EQ(listener.added.size(), Flavor::kStream ? 0u : 2u);
    for (uint32_t i = 0; i < list.entryCount; ++i)  // every file closed itself at its end
        EXPECT_FALSE(LogFile_IsOpen(&list.entries[i]->reader));
}

TEST_F(FileInfoTest, OutOfOrderRecordsAreKeptInFileOrderAndCounted) {
    // 120 s in the future between normal records, then 120 s in the past,
    // then a jump forward by 60 s that the following records confirm.
    Write("a.log", Log({200, 201, 321, 202, 203, 204, 84, 205, 206, 266, 267, 268}, "r"));
    AddServer(logs + "a.log");
    ASSERT_EQ(Build(), kListFileTaken);
    ASSERT_TRUE(FileInfo_OpenRange(&list, profile, kBase, kBase + 1000, nullptr, nullptr, nullptr));
    std::vector<uint32_t> times, late;
    ZanRecord* record = nullptr;
    bool outOfOrder = false;
    while (FileInfo_ReadNextRecord(&list, profile, &record, &outOfOrder) == kRecordReady) {
        times.push_back(record->tTime - kBase);
        if (outOfOrder) late.push_back(record->tTime - kBase);
        ZanRecord_Free(record);
    }
    // No record is lost for its time; the wild ones are counted, and the
    // records around them (202 after 321, 205 after 84) are in order.
    EXPECT_EQ(times, (std::vector<uint32_t>{200, 201, 321, 202, 203, 204, 84, 205, 206, 266, 267, 268}));
    EXPECT_EQ(late, (std::vector<uint32_t>{321, 84}));
    // Only the web engine counts them in its statistics; both flag them.
    EXPECT_EQ(listener.outOfOrder,
              Flavor::kStream ? std::vector<uint32_t>{} : (std::vector<uint32_t>{kBase + 321, kBase + 84}));
}

// The record orders a run meets, taken through the list and the run's
// 30-second window as the record loop takes them: the URLs in the order they
// leave the window, and the times the list counted as out of order.
TEST_F(FileInfoTest, RecordOrdersLeaveTheListAndTheWindowInHitOrder) {
    struct Case {
        const char* name;
        std::vector<std::vector<uint32_t>> files;  // each file's line seconds; its URLs /a0, /a1, ... /b0, ...
        std::vector<std::string> order;
        std::vector<uint32_t> outOfOrder;
    } cases[] = {
        {"in order", {{0, 10, 20, 30, 40, 50}}, {"/a0", "/a1", "/a2", "/a3", "/a4", "/a5"}, {}},
        {"equal times leave in file order", {{5, 5, 5, 6, 6}}, {"/a0", "/a1", "/a2", "/a3", "/a4"}, {}},
        {"one line a little out of order", {{100, 110, 105, 120}}, {"/a0", "/a2", "/a1", "/a3"}, {}},
        // 60 comes 90 seconds behind the newest record: it fills the window
        // by itself and leaves at once, counted.
        {"a late line beyond the window",
         {{100, 110, 120, 130, 140, 150, 60, 160}},
         {"/a0", "/a1", "/a6", "/a2", "/a3", "/a4", "/a5", "/a7"},
         {60}},
        {"several files, equal times in list order",
         {{0, 10, 20}, {0, 15, 20}},
         {"/a0", "/b0", "/a1", "/b1", "/a2", "/b2"},
         {}},
        {"an empty file among others", {{0, 10}, {}, {5}}, {"/a0", "/c0", "/a1"}, {}},
        {"only an empty file", {{}}, {}, {}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAgain();
        ++round;
        for (size_t f = 0; f < c.files.size(); ++f) {
            const std::string prefix(1, static_cast<char>('a' + f));
            AddServer(Write("order" + std::to_string(round) + prefix + ".log", Log(c.files[f], prefix)));
        }
        ASSERT_NE(Build() & kListFileTaken, 0);
        std::vector<std::string> order;
        std::vector<uint32_t> late;
        HitQueuePtr window(HitQueue_New());
        ASSERT_NE(window, nullptr);
        if (FileInfo_OpenRange(&list, profile, kBase, kBase + 1000, nullptr, nullptr, nullptr)) {
            while (ZanRecord* record = HitQueue_Next(window.get(), [&]() -> ZanRecord* {
                       ZanRecord* read = nullptr;
                       bool outOfOrder = false;
                       if (FileInfo_ReadNextRecord(&list, profile, &read, &outOfOrder) != kRecordReady) return nullptr;
                       if (outOfOrder) late.push_back(read->tTime - kBase);
                       return read;
                   })) {
                order.emplace_back(record->lpszURL);
                ZanRecord_Free(record);
            }
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(late, c.outOfOrder);
        EXPECT_TRUE(HitQueue_IsEmpty(window.get()));
    }
}

TEST_F(FileInfoTest, LogWhoseTimesRunBackwardsKeepsEveryRecord) {
    Write("a.log", Log({500, 400, 300, 200, 100}, "r"));
    AddServer(logs + "a.log");
    ASSERT_EQ(Build(), kListFileTaken);
    auto records = ReadAll(kBase + 100, kBase + 500);
    std::vector<uint32_t> times;
    for (auto& r : records) times.push_back(r.first);
    EXPECT_EQ(times, (std::vector<uint32_t>{500, 400, 300, 200, 100}));
    EXPECT_EQ(listener.outOfOrder.size(), Flavor::kStream ? 0u : 4u);
}

TEST_F(FileInfoTest, RecordsBehindALongLineOrALongDamagedStretchAreRead) {
    // A 200 KB line between two records, and 150 KB of short damaged lines
    // (more than a parse window) between two others.
    std::string junk;
    while (junk.size() < 150 * 1024) junk += "not a log line at all\n";
    Write("long.log", Line(0, "a") + "10.0.0.1 - - [23/Dec/1999:10:00:01 +0000] \"GET /" +
                          std::string(200 * 1024, 'x') + " HTTP/1.0\" 200 1\n" + Line(2, "c"));
    Write("junk.log", Line(5, "d") + junk + Line(6, "e"));
    AddServer(logs + "long.log");
    AddServer(logs + "junk.log");
    ASSERT_EQ(Build(), kListFileTaken);
    auto records = ReadAll(kBase, kBase + 100);
    std::vector<std::string> urls;
    for (auto& r : records) urls.push_back(r.second);
    EXPECT_EQ(urls, (std::vector<std::string>{"/a", "/c", "/d", "/e"}));
}

TEST_F(FileInfoTest, LongRunsOfOneTimeAreMarkedSameTime) {
    struct Case {
        bool earlierSecond;
        size_t firstMarked;  // index in the stream of the first REC_SAMETIME record
    } cases[] = {{false, 5001}, {true, 5001}};
    // Without an earlier second the run starts with the file's first record,
    // which is not counted: the 5002nd record (index 5001) is the first
    // marked. After an earlier second the run's 5001st record (stream index
    // 5001, the earlier record being index 0) is.
    for (const Case& c : cases) {
        std::vector<uint32_t> seconds;
        if (c.earlierSecond) seconds.push_back(0);
        seconds.insert(seconds.end(), 6000, 10);
        Write("same.log", Log(seconds, "s"));
        StartAgain();
        AddServer(logs + "same.log");
        ASSERT_EQ(Build(), kListFileTaken);
        std::vector<uint32_t> flags;
        auto records = ReadAll(kBase, kBase + 100, &flags);
        ASSERT_EQ(records.size(), seconds.size());
        size_t first = flags.size();
        for (size_t i = 0; i < flags.size(); ++i)
            if (flags[i] & REC_SAMETIME) {
                first = i;
                break;
            }
        EXPECT_EQ(first, c.firstMarked) << c.earlierSecond;
        for (size_t i = first; i < flags.size(); ++i) ASSERT_TRUE(flags[i] & REC_SAMETIME) << i;
    }
}

// Such a log cannot be searched by time: a range reads it whole and keeps
// the records of its times (a day stored by an update, a --from/--to run).
TEST_F(FileInfoTest, ALogWhoseTimesRunBackwardsGivesTheRecordsOfARange) {
    Write("a.log", Log({500, 400, 300, 200, 100}, "r"));
    AddServer(logs + "a.log");
    ASSERT_EQ(Build(), kListFileTaken);
    struct Case {
        uint32_t from, to;
        std::vector<uint32_t> times;
    };
    for (const Case& c : {Case{150, 350, {300, 200}}, Case{450, 900, {500}}, Case{0, 100, {100}},
                          Case{0, 1000, {500, 400, 300, 200, 100}}, Case{600, 700, {}}, Case{410, 490, {}}}) {
        std::vector<uint32_t> times;
        for (auto& r : ReadAll(kBase + c.from, kBase + c.to)) times.push_back(r.first);
        EXPECT_EQ(times, c.times) << c.from << ".." << c.to;
        FileInfo_CloseAll(&list);
    }
}

TEST_F(FileInfoTest, RangeSelectsRecordsAndProgressCounts) {
    Write("a.log", Log({0, 10, 20, 30, 40, 50}, "a"));
    AddServer(logs + "a.log");
    ASSERT_EQ(Build(), kListFileTaken);
    char firstPath[kLogFilePathSize] = {};
    ASSERT_EQ(FileInfo_OpenRange(&list, profile, kBase + 15, kBase + 35, firstPath, nullptr, nullptr), 1);
    EXPECT_EQ(std::string(firstPath), logs + "a.log");
    uint64_t bytesInRange = list.bytesInRange;
    EXPECT_GT(bytesInRange, 0u);
    std::vector<uint32_t> times;
    ZanRecord* record = nullptr;
    while (FileInfo_ReadNextRecord(&list, profile, &record) == kRecordReady) {
        times.push_back(record->tTime - kBase);
        ZanRecord_Free(record);
    }
    EXPECT_EQ(times, (std::vector<uint32_t>{20, 30}));
    EXPECT_EQ(FileInfo_GetDonePercent(&list), 100u);
    uint32_t first = 0, last = 0;
    FileInfo_CloseAll(&list);
    ASSERT_EQ(FileInfo_GetTimeRange(&list, profile, &first, &last), 1);
    EXPECT_EQ(first, kBase);
    EXPECT_EQ(last, kBase + 50);
}

// A log whose source fails in the middle ends the list in a read failure
// (after every record read before it and every record of the other logs),
// not in the plain end that would pass a partial read for complete.
TEST_F(FileInfoTest, ALogThatFailsInTheMiddleEndsTheListInAReadFailure) {
    std::vector<uint32_t> seconds;
    for (uint32_t i = 0; i < 2000; ++i) seconds.push_back(i);  // far more than one reader buffer
    std::string failing = Write("a.log", Log(seconds, "a"));
    Write("b.log", Log({0, 1000, 5000}, "b"));
    AddServer(logs + "a.log");
    AddServer(logs + "b.log");
    ASSERT_EQ(Build(), kListFileTaken);
    ASSERT_EQ(FileInfo_OpenRange(&list, profile, kBase, kBase + 9999, nullptr, nullptr, nullptr), 2);
    ASSERT_EQ(qvtest::FailReadsOf(failing), 1);
    size_t fromA = 0, fromB = 0;
    ZanRecord* record = nullptr;
    int state;
    while ((state = FileInfo_ReadNextRecord(&list, profile, &record)) == kRecordReady) {
        (record->lpszURL[1] == 'a' ? fromA : fromB) += 1;
        ZanRecord_Free(record);
    }
    EXPECT_EQ(state, kLogReadFailed);
    EXPECT_EQ(record, nullptr);
    EXPECT_GT(fromA, 0u);  // the first buffer's records went out
    EXPECT_LT(fromA, seconds.size());
    EXPECT_EQ(fromB, 3u);
    EXPECT_EQ(FileInfo_ReadNextRecord(&list, profile, &record), kLogReadFailed);  // and it stays so

    // Opened again on a sound source, the same log reads to its plain end.
    FileInfo_CloseAll(&list);
    ASSERT_EQ(FileInfo_OpenRange(&list, profile, kBase, kBase + 9999, nullptr, nullptr, nullptr), 2);
    fromA = 0;
    while ((state = FileInfo_ReadNextRecord(&list, profile, &record)) == kRecordReady) {
        fromA += record->lpszURL[1] == 'a';
        ZanRecord_Free(record);
    }
    EXPECT_EQ(state, kNoMoreRecords);
    EXPECT_EQ(fromA, seconds.size());
}

TEST_F(FileInfoTest, EmptyRangeIsDoneAtOnce) {
    Write("a.log", Log({0, 10}, "a"));
    AddServer(logs + "a.log");
    ASSERT_EQ(Build(), kListFileTaken);
    EXPECT_EQ(FileInfo_OpenRange(&list, profile, kBase + 1000, kBase + 2000, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(FileInfo_GetDonePercent(&list), 100u);
    ZanRecord* record = nullptr;
    EXPECT_EQ(FileInfo_ReadNextRecord(&list, profile, &record), kNoMoreRecords);
    EXPECT_EQ(record, nullptr);
}

int CancelAtOnce() { return 2; }

TEST_F(FileInfoTest, CancelDuringOpenClosesEverything) {
    Write("a.log", Log({0, 10}, "a"));
    AddServer(logs + "a.log");
    ASSERT_EQ(Build(), kListFileTaken);
    int cancel = 0;
    EXPECT_EQ(FileInfo_OpenRange(&list, profile, kBase, kBase + 100, nullptr, &cancel, &CancelAtOnce), 0);
    EXPECT_EQ(cancel, 2);
    EXPECT_EQ(+list.openCount, 0);
    EXPECT_FALSE(LogFile_IsOpen(&list.entries[0]->reader));
}

class FileInfoCacheTest : public FileInfoTest {
protected:
    void SetUp() override {
        FileInfoTest::SetUp();
        cache = ProfileTimeCachePath(profile->Name);
        ASSERT_EQ(ConfigCache_Open(cache.c_str()), 1);
    }
    int Scan(uint32_t* first, uint32_t* last, int32_t* kb, int* bad, int stop = 0) {
        *first = *last = 0;
        *kb = 0;
        *bad = 0;
        return FileInfo_ScanTimes(&list, 0, stop, first, last, kb, bad, cache.c_str());
    }
    int CacheInt(const std::string& section, const char* key) {
        int value = -1;
        if (!ConfigCache_SelectSection(cache.c_str(), section.c_str())) return -1;
        ConfigCache_GetInt(cache.c_str(), key, &value, section.c_str());
        return value;
    }
    std::string cache;
};

TEST_F(FileInfoCacheTest, SecondScanIsAnsweredFromTheCache) {
    Write("a.log", Log({0, 10, 20}, "a"));
    Write("b.log", Log({5, 100}, "b"));
    AddServer(logs + "*.log");
    ASSERT_EQ(Build(), kListFileTaken);
    uint32_t first, last;
    int32_t kb;
    int bad;
    uint64_t before = FileInfo_LogsScanned();
    ASSERT_EQ(Scan(&first, &last, &kb, &bad), 1);
    EXPECT_EQ(FileInfo_LogsScanned() - before, 2u);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(first, kBase);
    EXPECT_EQ(last, kBase + 100);
    EXPECT_EQ(kb, 2);
    EXPECT_EQ(CacheInt(logs + "b.log", "FirstRecordTime"), static_cast<int>(kBase + 5));

    ConfigCache_CloseAll();
    ASSERT_EQ(ConfigCache_Open(cache.c_str()), 1);  // read back from disk
    before = FileInfo_LogsScanned();
    ASSERT_EQ(Scan(&first, &last, &kb, &bad), 1);
    EXPECT_EQ(FileInfo_LogsScanned() - before, 0u);
    EXPECT_EQ(first, kBase);
    EXPECT_EQ(last, kBase + 100);
    EXPECT_EQ(kb, 2);

    // A changed modification time makes the section stale.
    struct utimbuf times = {1000000, 1000000};
    ::utime((logs + "b.log").c_str(), &times);
    before = FileInfo_LogsScanned();
    ASSERT_EQ(Scan(&first, &last, &kb, &bad), 1);
    EXPECT_EQ(FileInfo_LogsScanned() - before, 1u);
}

// A log whose last lines are a little out of order (each written when its
// request ended, stamped when it began) ends at the latest of them, not at
// its last line; one that runs backwards still spans its two ends.
TEST_F(FileInfoCacheTest, ALogEndsAtTheLatestRecordNearItsEnd) {
    struct Case {
        const char* name;
        std::vector<uint32_t> seconds;
        uint32_t first, last;
    } cases[] = {
        {"in-order.log", {0, 10, 20}, 0, 20},
        {"late-last.log", {0, 10, 56, 41, 15}, 0, 56},
        {"backwards.log", {500, 400, 300}, 300, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAgain();
        Write(c.name, Log(c.seconds, "r"));
        AddServer(logs + c.name);
        ASSERT_EQ(Build(), kListFileTaken);
        uint32_t first, last;
        int32_t kb;
        int bad;
        ASSERT_EQ(Scan(&first, &last, &kb, &bad), 1);
        EXPECT_EQ(first, kBase + c.first);
        EXPECT_EQ(last, kBase + c.last);
    }
}

// Sets a file's modification time to the second and nanosecond given.
void SetModTime(const std::string& path, time_t seconds, long nanoseconds) {
    struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A log written to again within the second of its last scan is read again:
// its size or the nanoseconds of its modification time tell. A section
// written before the cache kept nanoseconds still answers for an unchanged
// file.
TEST_F(FileInfoCacheTest, ALogChangedWithinTheSecondOfItsScanIsReadAgain) {
    const time_t second = 1700000000;
    std::string a = Write("a.log", Log({0, 10}, "a"));
    SetModTime(a, second, 100);
    AddServer(a);
    ASSERT_EQ(Build(), kListFileTaken);
    uint32_t first, last;
    int32_t kb;
    int bad;
    ASSERT_EQ(Scan(&first, &last, &kb, &bad), 1);
    EXPECT_EQ(last, kBase + 10);
    EXPECT_EQ(CacheInt(a, "ModTimeNs"), 100);

    struct Step {
        const char* what;
        std::string text;  // the log's new contents
        long nanoseconds;
        uint32_t last;     // its last record, as the scan must find it
        uint64_t scans;    // logs read by the scan
    } steps[] = {
        {"appended, the very same time", Log({0, 10, 20}, "a"), 100, kBase + 20, 1},
        {"unchanged", Log({0, 10, 20}, "a"), 100, kBase + 20, 0},
        {"rewritten, same size, same second", Log({0, 10, 30}, "a"), 200, kBase + 30, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        qvtest::WriteFile(a, step.text);
        SetModTime(a, second, step.nanoseconds);
        uint64_t before = FileInfo_LogsScanned();
        ASSERT_EQ(Scan(&first, &last, &kb, &bad), 1);
        EXPECT_EQ(FileInfo_LogsScanned() - before, step.scans);
        EXPECT_EQ(last, step.last);
    }

    // A section of the older form (whole seconds only) for the file as it is.
    struct stat st;
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    qvtest::WriteFile(cache, "[" + a + "]\r\nModTime=" + std::to_string(second) + "\r\nFirstRecordTime=" +
                                 std::to_string(kBase) + "\r\nLastRecordTime=" + std::to_string(kBase + 30) +
                                 "\r\nFileSize=" + std::to_string(st.st_size) + "\r\n");
    ConfigCache_CloseAll();
    ASSERT_EQ(ConfigCache_Open(cache.c_str()), 1);
    uint64_t before = FileInfo_LogsScanned();
    ASSERT_EQ(Scan(&first, &last, &kb, &bad), 1);
    EXPECT_EQ(FileInfo_LogsScanned() - before, 0u);
    EXPECT_EQ(last, kBase + 30);
}

TEST_F(FileInfoCacheTest, BadLogsAreFoundAndRecordedOrStopTheScan) {
    // No parsable line in the first 32768 bytes (one long line would be
    // passed over whole: see the parser's tests).
    std::string junk;
    while (junk.size() < 40000) junk += "not a log line at all\n";
    Write("a.log", junk + Log({0}, "a"));
    Write("b.log", Log({0, 10}, "b"));
    AddServer(logs + "*.log");
    ASSERT_EQ(Build(), kListFileTaken);
    uint32_t first, last;
    int32_t kb;
    int bad;
    EXPECT_EQ(Scan(&first, &last, &kb, &bad, 1), 0);
    EXPECT_EQ(bad, 1);
    EXPECT_STREQ(servers().CorruptFile, "");
    EXPECT_EQ(Scan(&first, &last, &kb, &bad, 0), 1);
    EXPECT_EQ(bad, 1);
    EXPECT_EQ(std::string(servers().CorruptFile), logs + "a.log");
    int32_t corrupt = servers().Corrupt;
    EXPECT_EQ(corrupt, 1);
    EXPECT_EQ(first, kBase);
    EXPECT_EQ(last, kBase + 10);
}

// Referrer and agent logs (told by their mark in the web engine, by their
// format in the streaming-media engine) span every time.
TEST_F(FileInfoCacheTest, LogsWithoutTimesAreCachedWithTheWidestSpan) {
    const std::pair<const char*, const char*> kLogs[] = {
        {"ref.log", "http://a.example/ -> /one.html\nhttp://b.example/ -> /two.html\n"},
        {"agent.log", "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)\nMozilla/4.0 (compatible; MSIE 6.0; Windows NT)\n"},
    };
    for (const auto& [name, text] : kLogs) {
        Write(name, text);
        AddServer(logs + name);
    }
    ASSERT_EQ(Build(), kListFileTaken);
    uint32_t first, last;
    int32_t kb;
    int bad;
    ASSERT_EQ(Scan(&first, &last, &kb, &bad), 1);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(first, kNoTimeFirst);
    EXPECT_EQ(last, kNoTimeLast);
    for (const auto& [name, text] : kLogs) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CacheInt(logs + name, "FirstRecordTime"), 1);
        EXPECT_EQ(CacheInt(logs + name, "LastRecordTime"), 2145916799);
    }
}

TEST_F(FileInfoCacheTest, FilesWhoseCachedSpanLiesOutsideTheProfileAreLeftOut) {
    std::string a = Write("a.log", Log({0, 10}, "a"));
    std::string b = Write("b.log", Log({0, 10}, "b"));
    for (const std::string& path : {a, b}) {
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        ConfigCache_AddSection(cache.c_str(), path.c_str());
        ConfigCache_SetInt(cache.c_str(), "ModTime", st.st_mtime, path.c_str());
        ConfigCache_SetInt(cache.c_str(), "FirstRecordTime", kBase, path.c_str());
        ConfigCache_SetInt(cache.c_str(), "LastRecordTime", kBase + 10, path.c_str());
        ConfigCache_SetInt(cache.c_str(), "FileSize", st.st_size, path.c_str());
    }
    profile->FirstRecordTime.Seconds = kBase + 1000;
    profile->LastRecordTime.Seconds = kBase + 2000;
    AddServer(logs + "*.log");
    EXPECT_EQ(Build(), kListCachedOut);
    EXPECT_EQ(+list.entryCount, 0);
    EXPECT_EQ(std::string(servers().CorruptFile), a);

    // A span that overlaps the profile's keeps the file.
    profile->FirstRecordTime.Seconds = kBase + 5;
    FileInfo_Clear(&list);
    FileInfo_Init(&list);
    FileInfo_SetProfile(&list, profile);
    EXPECT_EQ(Build(), kListFileTaken);
    EXPECT_EQ(+list.entryCount, 2);
}

std::string g_archive;

// Every member comes from g_archive; its key is its file name.
bool FakeOrigin(const char* unpackedPath, std::string* archive, std::string* member) {
    std::string path = unpackedPath;
    size_t slash = path.find_last_of('/');
    *archive = g_archive;
    *member = path.substr(slash + 1);
    return true;
}

TEST_F(FileInfoCacheTest, ArchiveMembersKeepTheirOwnCachedTimes) {
    std::string archive = Write("logs.zip", "PK placeholder");
    g_archive = archive;
    SetUnpackedOriginLookup(&FakeOrigin);
    std::string one = Write("UNZIP1.LOG", Log({0, 10}, "one"));
    std::string two = Write("UNZIP2.LOG", Log({500, 600}, "two"));
    ASSERT_EQ(FileInfo_AddEntry(&list, (std::string(kArchiveMemberMarker) + one).c_str(), 5, 10, 0), 1);
    ASSERT_EQ(FileInfo_AddEntry(&list, (std::string(kArchiveMemberMarker) + two).c_str(), 5, 10, 0), 1);
    uint32_t first, last;
    int32_t kb;
    int bad;
    ASSERT_EQ(Scan(&first, &last, &kb, &bad), 1);
    EXPECT_EQ(first, kBase);
    EXPECT_EQ(last, kBase + 600);
    EXPECT_EQ(CacheInt(archive + "|UNZIP1.LOG", "LastRecordTime"), static_cast<int>(kBase + 10));
    EXPECT_EQ(CacheInt(archive + "|UNZIP2.LOG", "FirstRecordTime"), static_cast<int>(kBase + 500));
    // The archive's own section spans both members; ModTime is the archive's.
    EXPECT_EQ(CacheInt(archive, "FirstRecordTime"), static_cast<int>(kBase));
    EXPECT_EQ(CacheInt(archive, "LastRecordTime"), static_cast<int>(kBase + 600));
    struct stat st;
    ::stat(archive.c_str(), &st);
    EXPECT_EQ(CacheInt(archive + "|UNZIP1.LOG", "ModTime"), static_cast<int>(st.st_mtime));

    // Answered from the cache, each member gives its own span.
    FileInfo_Clear(&list);
    FileInfo_AddEntry(&list, (std::string(kArchiveMemberMarker) + one).c_str(), 5, 10, 0);
    uint64_t before = FileInfo_LogsScanned();
    ASSERT_EQ(Scan(&first, &last, &kb, &bad), 1);
    EXPECT_EQ(FileInfo_LogsScanned(), before);
    EXPECT_EQ(first, kBase);
    EXPECT_EQ(last, kBase + 10);
}

TEST(OdbcDisplayPathTest, CredentialsNeverShow) {
    struct Case {
        const char* source;
        const char* shown;
    } cases[] = {
        {"odbc:DSN=weblog;UID=sa;PWD=s3cret;QV_TABLE_SOURCE=hits", "odbc:DSN=weblog;QV_TABLE_SOURCE=hits"},
        {"DSN=weblog; pwd = s3cret ;uid=sa", "odbc:DSN=weblog"},
        {"DRIVER={SQLite3};DATABASE=/tmp/a.db;Password={a;b}", "odbc:DRIVER={SQLite3};DATABASE=/tmp/a.db"},
        {"DSN=x;User ID=me;PASSWORD=p", "odbc:DSN=x"},
    };
    for (const Case& c : cases) EXPECT_EQ(OdbcDisplayPath(c.source), c.shown) << c.source;
}

int LoadsEverything(const char*) { return 1; }

TEST_F(FileInfoCacheTest, OdbcSourcesAreListedAndCachedWithoutCredentials) {
    ServerList_SetProtocol(&servers(), 4);
    AddServer("logfile");
    std::snprintf(profile->ODBCDataSource, sizeof profile->ODBCDataSource, "%s",
                  "DSN=weblog;UID=sa;PWD=s3cret;QV_TABLE_SOURCE=hits");
    // No such data source: the load fails, adds no entry and says a log
    // could not be read (its rows are missing, not an empty table).
    EXPECT_EQ(Build(1), kListUnreadable);
    EXPECT_EQ(+list.entryCount, 0);
    EXPECT_EQ(+list.sourceFlags, FILEINFO_SOURCE_ODBC);

    SetOdbcSourceLoader(&LoadsEverything);
    FileInfo_Init(&list);
    FileInfo_SetProfile(&list, profile);
    EXPECT_EQ(Build(1) & kListUnreadable, 0);
    ASSERT_EQ(list.entryCount, 1);
    EXPECT_EQ(std::string(list.entries[0]->path), "odbc:DSN=weblog;UID=sa;PWD=s3cret;QV_TABLE_SOURCE=hits");
    EXPECT_EQ(list.entries[0]->displayPath, "odbc:DSN=weblog;QV_TABLE_SOURCE=hits");
    FileInfo copy;
    FileInfo_Init(&copy);
    FileInfo_Copy(&copy, &list);
    EXPECT_EQ(copy.entries[0]->displayPath, "odbc:DSN=weblog;QV_TABLE_SOURCE=hits");
    FileInfo_Clear(&copy);
    uint32_t first, last;
    int32_t kb;
    int bad;
    EXPECT_EQ(Scan(&first, &last, &kb, &bad), 1);  // the table cannot be opened here: skipped
    std::string text;
    ConfigCache_Save(cache.c_str());
    if (qv::fs::Exists(cache)) {
        qv::fs::ReadFile(cache, &text);
        EXPECT_EQ(text.find("s3cret"), std::string::npos);
    }
}

// A profile freed while its own log list is built and open for a range
// closes the logs and frees the entries, look-ahead records and merge queue
// with it (the leak checker of the sanitizer build would report them).
TEST_F(FileInfoTest, FreeingTheProfileReleasesItsOpenLogList) {
    Write("one.log", Log({0, 10, 20}, "one"));
    Write("two.log", Log({5, 15, 25}, "two"));
    AnalysisProfile* owner = AnalysisProfile_New();
    ASSERT_NE(owner, nullptr);
    ServerList_AddServer(&owner->Servers, "s", (logs + "one.log").c_str(), "", "");
    ServerList_AddServer(&owner->Servers, "t", (logs + "two.log").c_str(), "", "");
    FileInfo* own = &owner->LogFiles;
    ASSERT_EQ(FileInfo_Build(owner->Name, owner->ODBCDataSource, &owner->Servers, own, 1, nullptr), kListFileTaken);
    ASSERT_EQ(FileInfo_OpenRange(own, owner, kBase, kBase + 100, nullptr, nullptr, nullptr), 2);
    ZanRecord* record = nullptr;
    ASSERT_EQ(FileInfo_ReadNextRecord(own, owner, &record), kRecordReady);
    ZanRecord_Free(record);
    AnalysisProfile_Free(owner);
}

}  // namespace file_info_test
}  // namespace
ZAN_NAMESPACE_END
