// The activity-detail files of a hand-built run: both layouts as golden
// texts, the split into files, the pool of open files, the view buffers and
// the private folder that the run removes.
#include "foundation/Flavor.h"

#include "report/ActivityFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/EngineTestFixture.h"
#include "report/ActivityView.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace activity_files_test {

namespace fs = std::filesystem;

constexpr uint32_t kMarch1 = 1709251200;  // 2024-03-01 00:00:00 UTC
constexpr uint32_t kTen = kMarch1 + 10 * 3600;

// A record with texts of its own.
struct Hit {
    // The record holds pointers into the strings of the same Hit, so a Hit must outlive each use
    // of its record. The inline arrays are filled by snprintf, which cuts a text to the array and
    // terminates it.
    Hit(const char* host, const char* method, const char* url, uint32_t status, uint32_t bytes, uint32_t time)
        : method(method), url(url) {
        // The fields not set below stay zero: szSite is empty until Site() fills it, which is why
        // the golden texts carry a Server line for the order.cgi hit only.
        std::memset(&record, 0, sizeof record);
        std::snprintf(record.szHost, sizeof record.szHost, "%s", host);
        std::snprintf(record.szDomain, sizeof record.szDomain, "isp.example");
        std::snprintf(record.szOrgType, sizeof record.szOrgType, "example");
        std::snprintf(record.szCountry, sizeof record.szCountry, "United States");
        record.wMethod = std::strcmp(method, "GET") == 0 ? REC_METHOD_GET
                         : std::strcmp(method, "POST") == 0 ? REC_METHOD_POST
                                                            : REC_METHOD_OTHER;
        record.dwStatus = status;
        record.bSuccess = status < 400 ? 1 : 0;
        record.dwBytes = bytes;
        record.tTime = time;
        protocol = "HTTP/1.0";
        agent = "Mozilla/5.0";
        // Last, once the strings have their texts: an assignment may move a string's buffer.
        Point();
    }
    // The copied record still points into the other Hit's strings, so it is pointed at this one's.
    // FourHits depends on this twice: the chained setters return an lvalue, so push_back copies,
    // and a growing vector copies its elements, since the declared copy constructor leaves Hit
    // without a move constructor.
    Hit(const Hit& other)
        : record(other.record), method(other.method), url(other.url), protocol(other.protocol),
          agent(other.agent), referrer(other.referrer), user(other.user) {
        Point();
    }
    // A default assignment would leave the record pointing into the source's strings.
    Hit& operator=(const Hit&) = delete;
    Hit& Protocol(const char* text) { protocol = text; return Point(); }
    Hit& Agent(const char* text) { agent = text; return Point(); }
    Hit& Referrer(const char* text) { referrer = text; return Point(); }
    Hit& User(const char* text) { user = text; return Point(); }
    Hit& Site(const char* text) {
        std::snprintf(record.szSite, sizeof record.szSite, "%s", text);
        return *this;
    }
    Hit& Suffix(const char* text) {
        std::snprintf(record.szOrgType, sizeof record.szOrgType, "%s", text);
        return *this;
    }
    // Must run after each change of a string. An unset text becomes a pointer to an empty string,
    // not null.
    Hit& Point() {
        record.lpszMethod = method.data();
        record.lpszURL = url.data();
        record.lpszProtocol = protocol.data();
        record.lpszAgent = agent.data();
        record.lpszReferrer = referrer.data();
        record.lpszUser = user.data();
        return *this;
    }
    ZanRecord record;
    std::string method, url, protocol, agent, referrer, user;
};

// The four records of the golden texts: two of one client, a failed one of
// another, and the first client again.
std::vector<Hit> FourHits() {
    std::vector<Hit> hits;
    hits.push_back(Hit("10.0.0.1", "GET", "/a/b/page.htm", 200, 2048, kTen).Referrer("http://x.example/"));
    hits.push_back(Hit("10.0.0.1", "GET", "/a/b/logo.gif", 200, 500, kTen + 5));
    hits.push_back(
        Hit("10.0.0.2", "POST", "/order.cgi", 404, 0, kTen + 30).Protocol("HTTP/1.1").User("alice").Agent("curl/8").Site("shop"));
    hits.push_back(Hit("10.0.0.1", "GET", "/index.html", 200, 1000, kTen + 60));
    return hits;
}

time_t FixedClock() { return kMarch1 + 12 * 3600; }

// Holds one run at a time in run_. Start() builds it up to its header, records go in through
// WriteActivityRecord(), and Contents() and Body() read the files back by name to compare them.
class ActivityFilesTest : public EngineTestFixture {
protected:
    // The zone is fixed to UTC because the expected dates and times are written for it; tzset()
    // makes the C library take the new value.
    void SetUp() override {
        EngineTestFixture::SetUp();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // Labels such as "Failed" and "No Suffix" are host texts, so the expected texts hold only
        // with this string file registered.
        std::string strings = qvtest::SourceDir() + "/host/strings/en.txt";
        ASSERT_EQ(0, Register(0, nullptr, nullptr, nullptr, strings.c_str()));
    }
    void TearDown() override {
        // The run goes before the registration: its destructor removes files in a folder under the
        // registration's data folder.
        run_.reset();
        engine.DeRegister(0);
    }
    // A run of the given mode and split, started as ZAN_Cre8Report starts it.
    ReportRun* Start(int32_t mode, int32_t split, int32_t width = 80) {
        // Drops the previous run, so one test can call Start() repeatedly; pointers from an
        // earlier Activity() are invalid afterwards.
        run_.reset(new ReportRun);
        run_->mode = mode;
        run_->profileFile = "00000001.wlp";
        run_->firstLogPath = "/logs/access.log";
        run_->startTime = kMarch1;
        run_->endTime = kMarch1 + 86399;
        ReportRun_InitActivity(run_.get(), "Shop activity", split, width);
        // The clock must be set after ReportRun_InitActivity, which makes a fresh block, and
        // before the header is written, which reads it. ReportRun_StartActivity does all of this
        // in one call and leaves no place for it.
        ActivityOf(run_.get())->clock = &FixedClock;
        EXPECT_EQ(0, ActivityFile_New(run_.get()));
        EXPECT_EQ(0, ActivityFile_WriteHeader(run_.get()));
        return run_.get();
    }
    ActivityRun* Activity() { return ActivityOf(run_.get()); }
    std::string Contents(int32_t file) { return qvtest::ReadFile(Activity()->files[static_cast<size_t>(file)]->fileName); }
    // A file's text after the run's header.
    std::string Body(int32_t file) {
        std::string text = Contents(file);
        EXPECT_EQ(0u, text.rfind(Activity()->header, 0)) << "file " << file << " does not start with the header";
        return text.substr(Activity()->header.size());
    }
    void WriteAll(std::vector<Hit>& hits) {
        // A failed ASSERT leaves only this helper; the calling test goes on with the records
        // written so far.
        for (Hit& hit : hits) ASSERT_EQ(1, WriteActivityRecord(run_.get(), &hit.record));
    }

    ReportRunPtr run_;
};

// Kept as separate strings, since a hex escape takes every hex digit that follows: with "Activity"
// in the same literal, \x0a would take in the A and the c as well.
const std::string M1 = "\x01\x01", M2 = "\x01\x02", M6 = "\x01\x06", M10 = "\x01\x0a", M14 = "\x01\x0e";

TEST_F(ActivityFilesTest, HeaderNamesProfileLogActivityTimesLayoutAndSplit) {
    Start(kActivityColumnsMode, 6);
    // No record is written yet, so the file is the header alone. Split kind 6 shows as By Result,
    // mode 0x1002 as Activity Columns.
    EXPECT_EQ(M10 + "Activity Detail for 00000001.wlp\r\n" +          //
                  M10 + "Log Source: /logs/access.log\r\n\r\n" +       //
                  M2 + "Log File:\t" + M14 + "/logs/access.log\r\n" +  //
                  M2 + "Activity:\t" + M14 + "Shop activity\r\n" +     //
                  M2 + "Created:\t" + M14 + "03/01/24 12:00:00\r\n" +  //
                  M2 + "From:\t" + M14 + "03/01/24 00:00:00\r\n" +     //
                  M2 + "To:\t" + M14 + "03/01/24 23:59:59\r\n" +       //
                  M2 + "Report Type:\t" + M14 + "Activity Columns\r\n" + M2 + "Split:\t" + M14 + "By Result\r\n" +
                  std::string(59, '/') + "\r\n",
              Contents(0));
}

TEST_F(ActivityFilesTest, ColumnLayoutWritesOneClientBlockPerChangeAndOneRowPerRecord) {
    Start(kActivityColumnsMode, 0);
    std::vector<Hit> hits = FourHits();
    WriteAll(hits);
    const std::string dashes(77, '-');
    // Sizes are cut to one decimal, not rounded: 500 / 1024 = 0.488 gives 0.4K and 1000 / 1024 =
    // 0.977 gives 0.9K. The second hit adds only a row, though its referrer differs from the
    // first's: a change of referrer alone starts no client block. The fourth hit gets a block
    // again, since a hit is compared with the file's last block, and that is the one of 10.0.0.2.
    EXPECT_EQ("\r\n" + dashes + "\r\n" +                                      //
                  "Address:\t" + M14 + "10.0.0.1\r\n" +                       //
                  "Browser:\t" + M14 + "Mozilla/5.0\r\n" +                    //
                  "Referrer:\t" + M14 + "http://x.example/\r\n" +             //
                  "Protocol:\t" + M14 + "HTTP/1.0\r\n" +                      //
                  "Date:\t" + M14 + "03/01/24\r\n" + dashes + "\r\n" +        //
                  " 10:00:00\t" + M14 + "GET" + M1 + "\t \t    2.0K \t/a/b/" + M10 + "page.htm\r\n" +
                  " 10:00:05\t" + M14 + "GET" + M1 + "\t \t    0.4K \t/a/b/" + M10 + "logo.gif\r\n" +
                  "\r\n" + dashes + "\r\n" +                                  //
                  "Address:\t" + M14 + "10.0.0.2\r\n" +                       //
                  "Server:\t" + M14 + "shop\r\n" +                            //
                  "Authenticated User:\t" + M14 + "alice\r\n" +               //
                  "Browser:\t" + M14 + "curl/8\r\n" +                         //
                  "Protocol:\t" + M14 + "HTTP/1.1\r\n" +                      //
                  "Date:\t" + M14 + "03/01/24\r\n" + dashes + "\r\n" +        //
                  " 10:00:30\t" + M14 + "POST" + M1 + "\t \t    0.0K \t/" + M10 + "order.cgi\r\n\t\t" + M6 +
                  "Failed, 404 - Not Found\r\n" +                             //
                  "\r\n" + dashes + "\r\n" +                                  //
                  "Address:\t" + M14 + "10.0.0.1\r\n" +                       //
                  "Browser:\t" + M14 + "Mozilla/5.0\r\n" +                    //
                  "Protocol:\t" + M14 + "HTTP/1.0\r\n" +                      //
                  "Date:\t" + M14 + "03/01/24\r\n" + dashes + "\r\n" +        //
                  " 10:01:00\t" + M14 + "GET" + M1 + "\t \t    0.9K \t/" + M10 + "index.html\r\n",
              Body(0));
}

TEST_F(ActivityFilesTest, EventLayoutWritesAResultLineForFailedRecordsOnly) {
    Start(kActivityEventsMode, 0);
    std::vector<Hit> hits = FourHits();
    WriteAll(hits);
    std::string body = Body(0);
    // The event layout repeats the client's lines for each record, where the columns share one
    // block; lines without a value, here User and Server, are absent.
    const std::string first = "Event:\t" + M14 + "GET\r\nDate:\t03/01/24 10:00:00\r\nAddress:\t10.0.0.1\r\n"
                              "Domain:\tisp.example\r\nSuffix:\texample\r\nCountry:\tUnited States\r\n"
                              "Referrer:\thttp://x.example/\r\nBrowser:\tMozilla/5.0\r\nProtocol:\tHTTP/1.0\r\n"
                              "File:\t/a/b/" + M10 + "page.htm\r\nSize:\t2.0K\r\n\r\n\r\n";
    const std::string failed = "Event:\t" + M14 + "POST\r\nDate:\t03/01/24 10:00:30\r\nAddress:\t10.0.0.2\r\n"
                               "Domain:\tisp.example\r\nSuffix:\texample\r\nCountry:\tUnited States\r\n"
                               "Browser:\tcurl/8\r\nProtocol:\tHTTP/1.1\r\nFile:\t/" + M10 + "order.cgi\r\n"
                               "Size:\t0.0K\r\nUser:\talice\r\nServer:\tshop\r\nResult:\t" + M6 +
                               "Failed, 404 - Not Found\r\n\r\n\r\n";
    EXPECT_EQ(0u, body.find(first)) << body;
    EXPECT_NE(std::string::npos, body.find(failed)) << body;
    EXPECT_EQ(1u, [&] {
        size_t n = 0;
        for (size_t at = body.find("Result:"); at != std::string::npos; at = body.find("Result:", at + 1)) ++n;
        return n;
    }());
}

TEST_F(ActivityFilesTest, ALongFolderWrapsAtItsSeparatorsWithinTheLineWidth) {
    Start(kActivityColumnsMode, 0, 50);
    Hit hit("10.0.0.1", "GET", "/catalogue/winter/boots/leather/brown.htm", 200, 0, kTen);
    ASSERT_EQ(1, WriteActivityRecord(run_.get(), &hit.record));
    // The row takes 30 characters before the URL: 20 are left for the folder.
    std::string body = Body(0);
    // Folder parts are kept whole: "/catalogue/winter/" has 18 characters, and "boots/" would make
    // 24, over the 20 left. The next line holds "boots/leather/", 14 characters, and the file name
    // follows it unwrapped although 14 + 9 = 23.
    EXPECT_NE(std::string::npos,
              body.find(" \t/catalogue/winter/\r\n\t\t\t\t\tboots/leather/" + M10 + "brown.htm\r\n"))
        << body;
}

TEST_F(ActivityFilesTest, AnOverlongRecordIsCutToTheRecordText) {
    Start(kActivityEventsMode, 0);
    Hit hit("10.0.0.1", "GET", "/a.htm", 200, 0, kTen);
    hit.Referrer(std::string(5000, 'r').c_str());
    ASSERT_EQ(1, WriteActivityRecord(run_.get(), &hit.record));
    // 3096 - 1 = 3095 bytes, the header not counted. The referrer alone exceeds that, so the lines
    // after it and the closing line breaks are lost.
    EXPECT_EQ(kActivityRecordTextSize - 1, Body(0).size());
}

TEST_F(ActivityFilesTest, SplitByResultMakesAFilePerResultWithTheHostTextsAsKeys) {
    Start(kActivityEventsMode, 6);
    std::vector<Hit> hits = FourHits();
    WriteAll(hits);
    // Two files, not three: the file that Start() made has no key yet and takes that of the first
    // record, Successful; only the 404 record needs a new one.
    ASSERT_EQ(2, ActivityView_Count(run_.get()));
    EXPECT_STREQ("Successful", ActivityView_Key(run_.get(), 0));
    EXPECT_STREQ("Successful", ActivityView_Key(run_.get(), 0) + kActivityKeySize);  // the label behind the key
    EXPECT_STREQ("Failed", ActivityView_Key(run_.get(), 1));
    EXPECT_EQ(3u, [&] {
        std::string body = Body(0);
        size_t n = 0;
        for (size_t at = body.find("Event:"); at != std::string::npos; at = body.find("Event:", at + 1)) ++n;
        return n;
    }());
    std::string failed = Body(1);
    EXPECT_EQ(0u, failed.find("Event:\t" + M14 + "POST")) << failed;
    EXPECT_EQ(std::string::npos, failed.find("GET")) << failed;
}

TEST_F(ActivityFilesTest, AnEmptySplitKeyIsLabelledWithItsHostText) {
    struct Case {
        int32_t kind;
        const char* label;
    } cases[] = {{1, "No Suffix"}, {9, "Unknown Domain"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Start(kActivityEventsMode, c.kind);
        Hit named("10.0.0.1", "GET", "/a.htm", 200, 0, kTen);
        Hit bare("10.0.0.2", "GET", "/b.htm", 200, 0, kTen + 1);
        bare.Suffix("");
        bare.record.szDomain[0] = '\0';
        ASSERT_EQ(1, WriteActivityRecord(run_.get(), &named.record));
        ASSERT_EQ(1, WriteActivityRecord(run_.get(), &bare.record));
        ASSERT_EQ(2, ActivityView_Count(run_.get()));
        // The key itself stays empty; only the label behind its 260 bytes carries the host text.
        // File 0 has the key of the named record, so the empty key made file 1.
        EXPECT_STREQ("", ActivityView_Key(run_.get(), 1));
        EXPECT_STREQ(c.label, ActivityView_Key(run_.get(), 1) + kActivityKeySize);
    }
}

// Split by client address with one host per file.
class ActivityPoolTest : public ActivityFilesTest {
protected:
    // The host number becomes the last part of the address and so, under split kind 8, picks the
    // file: hosts first written in the order 0, 1, 2 get the files 0, 1, 2. The seconds in at show
    // up in the Date line and tell the records apart.
    int Write(int host, uint32_t at) {
        std::string address = "10.0.0." + std::to_string(host);
        Hit hit(address.c_str(), "GET", "/a.htm", 200, 0, kTen + at);
        return WriteActivityRecord(run_.get(), &hit.record);
    }
    std::vector<int> OpenFiles() {
        std::vector<int> open;
        for (size_t i = 0; i < Activity()->files.size(); ++i)
            if (Activity()->files[i]->open) open.push_back(static_cast<int>(i));
        return open;
    }
};

TEST_F(ActivityPoolTest, ASixthFileClosesTheLeastRecentlyUsedAndALaterRecordReopensItAtItsEnd) {
    Start(kActivityEventsMode, 8);
    // Host 0 takes the file that Start() made, so five hosts fill the pool exactly and none is
    // closed.
    for (int host = 0; host < 5; ++host) ASSERT_EQ(1, Write(host, static_cast<uint32_t>(host)));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), OpenFiles());
    // File 0 is viewed and file 4 current: of 1 to 3, file 1 was used least recently.
    ASSERT_EQ(1, Write(5, 5));
    EXPECT_EQ((std::vector<int>{0, 2, 3, 4, 5}), OpenFiles());
    EXPECT_EQ(5, Activity()->openFiles);
    // A record of host 1 reopens file 1 (closing file 2 now) and lands at its end.
    ASSERT_EQ(1, Write(1, 6));
    // File 5 is current and file 0 viewed when room is made, so file 2 is the least recently used
    // of 2, 3 and 4.
    EXPECT_EQ((std::vector<int>{0, 1, 3, 4, 5}), OpenFiles());
    std::string body = Body(1);
    EXPECT_NE(std::string::npos, body.find("Date:\t03/01/24 10:00:01\r\n")) << body;
    EXPECT_NE(std::string::npos, body.find("Date:\t03/01/24 10:00:06\r\n")) << body;
    // The event written before the close must survive and stand ahead of the one written after the
    // reopening.
    EXPECT_LT(body.find("10:00:01"), body.find("10:00:06"));
    // The viewed file is never the one closed: view file 3, then fill up.
    ActivityView_Set(run_.get(), 3);
    ASSERT_EQ(1, Write(6, 7));
    EXPECT_EQ(1, Activity()->files[3]->open);
    EXPECT_EQ(kActivityMostOpenFiles, Activity()->openFiles);
}

TEST_F(ActivityPoolTest, AFileThatCannotBeReopenedFailsTheRecordStep) {
    Start(kActivityEventsMode, 8);
    for (int host = 0; host < 6; ++host) ASSERT_EQ(1, Write(host, static_cast<uint32_t>(host)));
    // The file must be closed before it is deleted: with a descriptor still open, writing would go
    // on into the unlinked file and the step would succeed.
    ASSERT_EQ(0, Activity()->files[1]->open);
    const std::string lost = Activity()->files[1]->fileName;
    ASSERT_EQ(0, ::unlink(lost.c_str()));
    // Host 1 already has a file, so the step tries to reopen it rather than make a new one, and
    // the failure gives 0, which ends the run.
    EXPECT_EQ(0, Write(1, 10));
    EXPECT_FALSE(fs::exists(lost));  // nothing was written in its place
    EXPECT_EQ(0, Activity()->files[1]->open);
}

TEST_F(ActivityPoolTest, ViewBuffersWrapAndCarryTheirAttachedValues) {
    Start(kActivityEventsMode, 8);
    for (int host = 0; host < 3; ++host) ASSERT_EQ(1, Write(host, static_cast<uint32_t>(host)));
    ReportRun* run = run_.get();
    ActivityView_Attach(run, 100);
    // One step back from file 0 wraps to the last, file 2. Its attached value is still 0, so this
    // 0 is a value and not a refusal.
    EXPECT_EQ(0, ActivityView_Previous(run));
    EXPECT_EQ(2, ActivityView_Viewed(run));
    ActivityView_Attach(run, 102);
    EXPECT_EQ(100, ActivityView_Next(run));
    EXPECT_EQ(0, ActivityView_Viewed(run));
    EXPECT_EQ(0, ActivityView_Next(run));
    EXPECT_EQ(1, ActivityView_Viewed(run));
    EXPECT_EQ(102, ActivityView_Set(run, 2));
    EXPECT_EQ(Activity()->files[2]->fileName, ActivityView_Path(run));
    int fd = ActivityView_Descriptor(run);
    ASSERT_GE(fd, 0);
    // Zeroed and filled with 63 bytes at most, so the text stays terminated. pread at offset 0
    // leaves the position of the descriptor alone, which the run's writing shares.
    char head[64] = {};
    ASSERT_GT(::pread(fd, head, sizeof head - 1, 0), 0);
    EXPECT_EQ(0, std::string(head).find(M10 + "Activity Detail for"));

    // Outside 0 to count - 1: refused, nothing moves.
    for (int32_t bad : {-1, 3, 1000}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(0, ActivityView_Set(run, bad));
        EXPECT_EQ(nullptr, ActivityView_Key(run, bad));
        EXPECT_EQ(2, ActivityView_Viewed(run));
    }
}

TEST_F(ActivityPoolTest, WithOneFilePreviousAndNextStayOnIt) {
    Start(kActivityEventsMode, 0);
    ActivityView_Attach(run_.get(), 9);
    EXPECT_EQ(9, ActivityView_Previous(run_.get()));
    EXPECT_EQ(0, ActivityView_Viewed(run_.get()));
    EXPECT_EQ(9, ActivityView_Next(run_.get()));
    EXPECT_EQ(0, ActivityView_Viewed(run_.get()));
}

TEST_F(ActivityFilesTest, ARunWithoutActivityFilesAnswersNothing) {
    run_.reset(new ReportRun);
    ReportRun* run = run_.get();
    // The cast gives both list elements one type; with a bare nullptr the type of the list could
    // not be deduced.
    for (ReportRun* r : {run, static_cast<ReportRun*>(nullptr)}) {
        EXPECT_EQ(0, ActivityView_Count(r));
        EXPECT_EQ(0, ActivityView_Viewed(r));
        EXPECT_EQ(-1, ActivityView_Descriptor(r));
        EXPECT_EQ("", ActivityView_Path(r));
        EXPECT_EQ(nullptr, ActivityView_Key(r, 0));
        EXPECT_EQ(0, ActivityView_Set(r, 0));
        EXPECT_EQ(0, ActivityView_Next(r));
        EXPECT_EQ(0, ActivityView_Previous(r));
        ActivityView_Attach(r, 5);
    }
    Hit hit("10.0.0.1", "GET", "/a.htm", 200, 0, kTen);
    EXPECT_EQ(1, WriteActivityRecord(run, &hit.record));  // nothing to write
}

TEST_F(ActivityFilesTest, EachRunWritesInAPrivateFolderUnderTheDataFolderThatItsEndRemoves) {
    Start(kActivityEventsMode, 6);
    std::vector<Hit> hits = FourHits();
    WriteAll(hits);
    const std::string folder = Activity()->folder;
    EXPECT_EQ(0u, folder.rfind(dataFolder(), 0)) << folder;
    struct stat info {};
    ASSERT_EQ(0, ::stat(folder.c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777u);
    EXPECT_EQ(folder + "~000_000.TMP", Activity()->files[0]->fileName);
    EXPECT_EQ(folder + "~000_001.TMP", Activity()->files[1]->fileName);

    // A second run has a folder of its own.
    ReportRunPtr other(new ReportRun);
    other->mode = kActivityEventsMode;
    ASSERT_EQ(0, ReportRun_StartActivity(other.get(), "Other", 0, 80));
    const std::string otherFolder = ActivityOf(other.get())->folder;
    EXPECT_NE(folder, otherFolder);
    // The iterator distance counts the folder's entries: this run's two files, for Successful and
    // Failed, and nothing of the other run's.
    EXPECT_EQ(2u, static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator())));

    run_.reset();
    other.reset();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(otherFolder));
}

TEST_F(ActivityFilesTest, AFolderThatCannotBeMadeFailsTheFirstFile) {
    // mkdtemp makes only the last folder of its path, so the missing parents make it fail.
    engine.ReplaceDataFolder(dir / "no/such/folder/");
    run_.reset(new ReportRun);
    run_->mode = kActivityEventsMode;
    EXPECT_EQ(kActivityFileFailed, ReportRun_StartActivity(run_.get(), "Shop", 0, 80));
    // A failed creation adds nothing, so the run counts no files although it has an activity
    // block.
    EXPECT_EQ(0, ActivityView_Count(run_.get()));
}

}  // namespace activity_files_test
}  // namespace
ZAN_NAMESPACE_END
