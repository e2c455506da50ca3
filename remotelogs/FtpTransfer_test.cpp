/*
 * Runs whole FTP transfers through the public ZAN_ calls against a small server in the test
 * process. A test starts the server, writes a profile that names it, opens the transfer, polls it
 * to its end and closes it, and the close scans the mirror into the profile. Results are read from
 * the mirror folder, the list file, the progress texts and the error text. Transfer state, event
 * loop and key file are shared by the process, so setup and teardown have to set and reset them
 * around each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "remotelogs/FtpListing.h"
#include "logsource/LogReadingTestFixture.h"
#include "remotelogs/UrlErrors.h"
#include "remotelogs/UrlTransfer.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/secret/Secret.h"
#include "profile/AnalysisProfileFiles.h"
#include "tests/support/FtpServer.h"
#include "tests/support/TempDir.h"
#include "zanthor/LogList.h"
#include "zanthor/Network.h"
#include "zanthor/ProfileSet.h"
#include "zanthor/UrlTransfer.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace ftp_transfer_test {

constexpr const char* kUser = "logs";
// A distinctive text, so that searching the progress messages and the list file for it cannot
// match by chance.
constexpr const char* kPassword = "Pw-never-shown";

// Builds log lines one second apart from 10:00:00 on, so a count of 3 ends at 10:00:02. The
// seconds are not carried into minutes; keep the count at 60 or less.
std::string LogLines(const char* day, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "10.0.0.1 - - [" + std::string(day) + ":10:00:" + (i < 10 ? "0" : "") + std::to_string(i) +
                " +0000] \"GET /p" + std::to_string(i) + " HTTP/1.0\" 200 1\n";
    return text;
}

// Remote logs fetched through a registered engine (network libraries on)
// from a server on 127.0.0.1: root/logs/access.log, root/logs/other.log and
// root/old/access.log. The profile "00000001.wlp" names the source.
class FtpTransferTest : public LogReadingTestFixture {
protected:
    void SetUp() override {
        LogReadingTestFixture::SetUp();
        // Has to be set before WriteProfile, which encrypts the user name and the password.
        qv::secret::SetKeyFile(dir / "secret.key");
        // The tests compare error and progress texts literally, so changing a line here means
        // changing the expected texts too.
        qvtest::WriteFile(stringFile(), "5601=Logging in to FTP as %s on %s...\n5603=Fetching \n5600=Connecting to \n"
                                        "5563=The transfer timed out.\n5545=Login refused.\n5553=No file.\n");
        // Keeps its trailing slash, since the paths below are made by plain appending.
        root = dir / "root/";
        std::filesystem::create_directories(root + "logs");
        std::filesystem::create_directories(root + "old");
        std::filesystem::create_directories(root + "up");
        qvtest::WriteFile(root + "logs/access.log", LogLines("17/May/2015", 3));
        qvtest::WriteFile(root + "logs/other.log", LogLines("18/May/2015", 2));
        qvtest::WriteFile(root + "old/access.log", LogLines("16/May/2015", 2));
        std::filesystem::create_directories(ProfileFolder());
        progress = qv::eventloop::TheEventLoop().Create(
            "PROGRESS", [this](qv::eventloop::Target&, uint32_t message, uintptr_t, intptr_t lParam) -> intptr_t {
                // For these two messages lParam points to a text. It is copied into a string
                // during the call, so nothing depends on how long the sender keeps it.
                if (message == ZAN_URL_MSG_TEXT || message == ZAN_URL_MSG_BYTES)
                    texts.push_back(reinterpret_cast<const char*>(lParam));
                return 0;
            });
    }
    void TearDown() override {
        // A transfer still open here was left by a test that ended early; it is closed while the
        // profile and the progress target still exist.
        if (transfer) ZAN_CloseFTP(0, transfer, nullptr);
        if (profile) {
            ZAN_FreeURL(profile);
            AnalysisProfile_Free(profile);
        }
        qv::eventloop::TheEventLoop().Destroy(progress);
        // The stall test installs a tick source that is a local variable of its own, so the event
        // loop must not hold on to it for later tests.
        qv::eventloop::TheEventLoop().SetTickSource(nullptr);
        ClearURLError();
        LogReadingTestFixture::TearDown();
        engine.DeRegister(0);
        qv::secret::SetKeyFile("");
    }

    // Starts the server (stalling after that many bytes when not 0) and
    // registers with the download mode given.
    void Start(const char* mode, size_t stallAfter = 0, const char* passive = "0") {
        qvtest::FtpServer::Options options;
        options.root = root;
        options.user = kUser;
        options.password = kPassword;
        options.stallAfter = stallAfter;
        server = std::make_unique<qvtest::FtpServer>(options);
        ASSERT_TRUE(server->ok()) << server->error();
        // The settings file is written before the engine is notified and registered, so that the
        // mode and the passive setting given here are the ones in force.
        WriteModuleIni(std::string("[Defaults]\r\nFTPDownload=") + mode + "\r\nFTPPassive=" + passive + "\r\n");
        engine.NotifyIniFileChanged();
        int32_t net = 0;
        ASSERT_NE(Register(0, &net), 0xFFFF);
        ASSERT_EQ(net, 1);
    }
    // Needs Start first, because the address comes from the running server. Another password can
    // be passed to provoke a refused login.
    void WriteProfile(const std::string& pathList, const char* password = kPassword) {
        std::string text = "[Profile]\r\nVersion=5\r\nDescription=Remote\r\nLogFilePath=" + server->Url(pathList) +
                           "\r\nLogFileUsername=" + *qv::secret::Encrypt(kUser) +
                           "\r\nLogFilePassword=" + *qv::secret::Encrypt(password) + "\r\n";
        qvtest::WriteFile(ProfileFolder() + "00000001.wlp", text);
    }
    // ZAN_OpenURL; answers its status.
    uint16_t Open() {
        // Texts of an earlier run are dropped, so Saw answers for the latest open and what
        // followed it.
        texts.clear();
        return ZAN_OpenURL(progress, "00000001.wlp", &transfer);
    }
    // Polls the transfer to its end (20 s at most); answers whether it
    // ended, and in *polls how many ZAN_PeekURL calls said it ran.
    bool RunToEnd(int* polls = nullptr) {
        // ZAN_PeekURL answers 0 while the transfer runs. A count of 0 therefore means that the
        // very first call found it finished, which the tests take as proof that nothing was
        // fetched. On a timeout *polls is left as it was.
        int running = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ZAN_PeekURL() == 0) {
            ++running;
            // The result is not used; asking between polls exercises the percentage while bytes
            // are still arriving.
            ZAN_GetURLDonePercent(transfer);
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
        if (polls) *polls = running;
        return true;
    }
    // A whole fetch: open, run, close with the scan of the mirror.
    uint16_t Fetch(int* polls = nullptr) {
        // The profile is loaded once and kept, so repeated fetches in a test scan into the same
        // object.
        if (!profile) profile = ZAN_GetSet("00000001.wlp");
        EXPECT_NE(profile, nullptr);
        uint16_t status = Open();
        // A failed open is answered as it is; after a successful one the answer is that of the
        // closing scan. Comparing with 0 covers both.
        if (status != ZAN_URL_OK) return status;
        EXPECT_TRUE(RunToEnd(polls));
        uint16_t scan = ZAN_CloseURL(0, transfer, profile);
        // The handle is gone after the close; TearDown would close it a second time if it stayed
        // set.
        transfer = nullptr;
        return scan;
    }
    std::string Mirror() const { return dataFolder() + "00000001.ftp/"; }
    std::string ListFile() const { return dataFolder() + "00000001.dir"; }
    std::string ErrorText() const {
        char out[ZAN_URL_ERROR_SIZE];
        ZAN_GetURLErrMsg(out);
        return out;
    }
    // Compares whole texts, so a message with anything added before or after does not count.
    bool Saw(const std::string& text) const {
        for (const std::string& t : texts)
            if (t == text) return true;
        return false;
    }
    std::vector<std::string> MirrorFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Mirror()))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives names in no fixed order; sorting lets the tests compare with
        // a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root;
    std::unique_ptr<qvtest::FtpServer> server;
    qv::eventloop::Target* progress = nullptr;
    std::vector<std::string> texts;
    // Not null means open and still to be closed, by the test or else by TearDown.
    void* transfer = nullptr;
    // Loaded by Fetch or by the test itself and freed in TearDown; stays null when a test only
    // opens.
    AnalysisProfile* profile = nullptr;
};

TEST_F(FtpTransferTest, TwoPatternsAreMirroredListedAndScanned) {
    Start("Detect");
    WriteProfile("/logs/*.log|/old/*.log");
    ASSERT_EQ(Fetch(), 0) << ErrorText();
    EXPECT_EQ(ErrorText(), "");
    // Both remote folders hold an access.log. The first keeps its name, the second becomes
    // acce0000.log so that it does not overwrite the other.
    EXPECT_EQ(MirrorFiles(), (std::vector<std::string>{"acce0000.log", "access.log", "other.log"}));
    EXPECT_EQ(qvtest::ReadFile(Mirror() + "access.log"), LogLines("17/May/2015", 3));
    EXPECT_EQ(qvtest::ReadFile(Mirror() + "acce0000.log"), LogLines("16/May/2015", 2));

    // The final "-" in the expected beginning is the first character of the long listing line, the
    // file type of a plain file.
    std::string list = qvtest::ReadFile(ListFile());
    EXPECT_TRUE(list.starts_with("/logs/*.log|/old/*.log\r\n" + Mirror() + "access.log\r\n/logs/access.log\r\n-"))
        << list;
    EXPECT_NE(list.find(Mirror() + "acce0000.log\r\n/old/access.log\r\n"), std::string::npos) << list;

    // Progress names the user, never the password.
    EXPECT_TRUE(Saw("Logging in to FTP as logs on 127.0.0.1...")) << ::testing::PrintToString(texts);
    EXPECT_TRUE(Saw("Fetching /logs/access.log"));
    EXPECT_TRUE(Saw("Fetching /old/access.log"));
    for (const std::string& text : texts) EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
    EXPECT_EQ(list.find(kPassword), std::string::npos);

    // The profile's logs are now the mirror's.
    EXPECT_EQ(ZAN_LogList_Count(profile), 3u);
    // The range spans the mirrored files: it starts with /old/access.log and ends with the second
    // line of other.log, two days and one second later. The unary plus passes a plain value, so
    // the macro does not bind a reference to the field itself.
    EXPECT_EQ(+profile->FirstRecordTime.Seconds, 1431770400u);  // 2015-05-16 10:00:00
    EXPECT_EQ(+profile->LastRecordTime.Seconds, 1431943201u);   // 2015-05-18 10:00:01
}

TEST_F(FtpTransferTest, DetectFetchesOnlyWhatChangedAndDropsWhatVanished) {
    Start("Detect", 0, "1");
    WriteProfile("/logs/*.log");
    ASSERT_EQ(Fetch(), 0) << ErrorText();
    ASSERT_EQ(MirrorFiles(), (std::vector<std::string>{"access.log", "other.log"}));

    // Nothing changed: the second fetch ends at once and transfers nothing.
    qvtest::WriteFile(Mirror() + "other.log", std::string(LogLines("18/May/2015", 2)).replace(0, 8, "10.9.9.9"));
    // Starts at -1 so that the 0 expected below can only have been written by RunToEnd. The
    // altered copy keeps its length and its remote file is untouched; a new transfer would bring
    // back the old address.
    int polls = -1;
    ASSERT_EQ(Fetch(&polls), 0) << ErrorText();
    EXPECT_EQ(polls, 0);
    EXPECT_EQ(qvtest::ReadFile(Mirror() + "other.log").substr(0, 8), "10.9.9.9");  // not fetched again

    // One file grows, one vanishes: the first is fetched again, the second
    // loses its copy, the unchanged one stays as it is.
    qvtest::WriteFile(root + "logs/access.log", LogLines("17/May/2015", 5));
    // Three changes meet in one fetch: access.log has a new size in its listing, other.log is no
    // longer listed, and third.log has no old entry to take a name from.
    std::filesystem::remove(root + "logs/other.log");
    qvtest::WriteFile(root + "logs/third.log", LogLines("19/May/2015", 1));
    qvtest::WriteFile(Mirror() + "gone.log.part", "left by a process that ended mid-transfer\n");
    ASSERT_EQ(Fetch(), 0) << ErrorText();
    // The ".part" file is gone too, so leftovers of a broken transfer do not pile up in the
    // mirror.
    EXPECT_EQ(MirrorFiles(), (std::vector<std::string>{"access.log", "third.log"}));
    EXPECT_EQ(qvtest::ReadFile(Mirror() + "access.log"), LogLines("17/May/2015", 5));
}

TEST_F(FtpTransferTest, OnceModeFetchesOncePerProcess) {
    Start("Once");
    WriteProfile("/logs/access.log");
    TheTransferState().processStartTime = {};  // as in a new process
    ASSERT_EQ(Fetch(), 0) << ErrorText();
    EXPECT_EQ(qvtest::ReadFile(Mirror() + "access.log"), LogLines("17/May/2015", 3));

    // The remote file now has six lines while the copy has three, so the copy's content tells
    // whether a fetch took place.
    qvtest::WriteFile(root + "logs/access.log", LogLines("17/May/2015", 6));
    int polls = -1;
    ASSERT_EQ(Fetch(&polls), 0) << ErrorText();
    EXPECT_EQ(polls, 0);
    EXPECT_EQ(qvtest::ReadFile(Mirror() + "access.log"), LogLines("17/May/2015", 3));
    // The texts were cleared when the second fetch opened, so this message was sent although no
    // bytes were transferred.
    EXPECT_TRUE(Saw("Fetching /logs/access.log"));

    // A later process fetches again.
    TheTransferState().processStartTime.tv_sec += 10;
    // The remote file has not changed since the last fetch; the later start time alone makes the
    // engine take it again.
    ASSERT_EQ(Fetch(), 0) << ErrorText();
    EXPECT_EQ(qvtest::ReadFile(Mirror() + "access.log"), LogLines("17/May/2015", 6));
}

TEST_F(FtpTransferTest, AStalledTransferEndsAfterTransferTimeoutPlusOneTicks) {
    std::string big = LogLines("17/May/2015", 1);
    while (big.size() < 100000) big += big;
    qvtest::WriteFile(root + "logs/access.log", big);
    Start("Detect", 4096, "1");
    // Settings are replaced as a whole, so a copy is changed and handed back to keep the other
    // values.
    EngineSettings settings = engine.Settings();
    settings.TransferTimeout = 30;
    engine.ReplaceSettings(settings);
    WriteProfile("/logs/access.log");
    // Time now moves only through Advance, which makes the timeout exact and the test fast. It is
    // installed before the open so that the transfer starts on this clock.
    qv::eventloop::ManualTickSource ticks;
    qv::eventloop::TheEventLoop().SetTickSource(&ticks);
    profile = ZAN_GetSet("00000001.wlp");
    ASSERT_EQ(Open(), ZAN_URL_OK) << ErrorText();

    // The first burst arrives, then nothing.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (TheTransferState().doneBytes == 0 && std::chrono::steady_clock::now() < deadline) ZAN_PeekURL();
    // The wait above runs on the real clock, since bytes arrive over a real connection while the
    // manual one stands still.
    ASSERT_GT(TheTransferState().doneBytes, 0u);
    // The division truncates: with 4096 of 137216 bytes received it gives 2.
    EXPECT_EQ(ZAN_GetURLDonePercent(transfer), TheTransferState().doneBytes * 100 / big.size());
    // With a timeout of 30, thirty ticks without data are still tolerated and the thirty-first
    // ends the transfer. Polling after each step makes an early end show up at its tick.
    for (int tick = 1; tick <= 30; ++tick) {
        ticks.Advance(1000);
        ASSERT_EQ(ZAN_PeekURL(), 0) << "ended at tick " << tick;
    }
    EXPECT_EQ(ErrorText(), "");
    ticks.Advance(1000);
    EXPECT_EQ(ZAN_PeekURL(), ZAN_URL_FAILED);
    EXPECT_EQ(ErrorText(), "The transfer timed out.");
    ZAN_CloseURL(0, transfer, profile);
    transfer = nullptr;
    // No part of the file is taken for the whole of it.
    EXPECT_EQ(std::filesystem::file_size(Mirror() + "access.log"), 0u);
    EXPECT_FALSE(qvtest::FileExists(Mirror() + "access.log.part"));
    // The file is fetched again next time, though its listing did not change.
    FtpDownloadList list;
    ReadFtpDownloadList(ListFile().c_str(), list);
    ASSERT_EQ(list.entries.size(), 1u);
    // An empty line equals no line of a later listing, since ParseFtpDirListing leaves out entries
    // without one. MatchWithOldList then does not mark the file unchanged.
    EXPECT_EQ(list.entries[0].listing, "");
}

TEST_F(FtpTransferTest, FailuresAreReportedWithTheirTexts) {
    Start("Detect");
    WriteProfile("/logs/*.log", "wrong");
    EXPECT_EQ(Open(), ZAN_URL_FAILED);
    EXPECT_EQ(ErrorText(), "Login refused.");
    // A failed open leaves no handle behind, so there is nothing to close.
    EXPECT_EQ(transfer, nullptr);

    // The login works this time and the folder is missing, so a different text shows which step
    // failed.
    WriteProfile("/none/*.log");
    EXPECT_EQ(Open(), ZAN_URL_FAILED);
    EXPECT_EQ(ErrorText(), "No file.");

    qvtest::WriteFile(ProfileFolder() + "00000001.wlp",
                      "[Profile]\r\nVersion=5\r\nLogFilePath=http://127.0.0.1:1/a.log\r\n");
    EXPECT_EQ(Open(), ZAN_URL_FAILED);
}

TEST_F(FtpTransferTest, UploadsStoreTheFile) {
    Start("Detect");
    std::string local = dir / "x.log";
    qvtest::WriteFile(local, "uploaded line\n");
    texts.clear();
    // An upload takes address, user, password and local file directly and needs no profile.
    ASSERT_EQ(ZAN_Cre8URL(progress, server->Url("/up/x.log").c_str(), kUser, kPassword, local.c_str(), &transfer),
              ZAN_URL_OK)
        << ErrorText();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(ZAN_GetURLDonePercent(transfer), 100);
    // The profile is null because an upload leaves no mirror to scan.
    ZAN_CloseFTP(0, transfer, nullptr);
    transfer = nullptr;
    EXPECT_EQ(ErrorText(), "");
    EXPECT_EQ(qvtest::ReadFile(root + "up/x.log"), "uploaded line\n");
    EXPECT_TRUE(Saw("Logging in to FTP as logs on 127.0.0.1..."));

    EXPECT_EQ(ZAN_Cre8URL(progress, server->Url("/up/y.log").c_str(), kUser, "wrong", local.c_str(), &transfer),
              ZAN_URL_FAILED);
    EXPECT_EQ(ErrorText(), "Login refused.");
    EXPECT_EQ(ZAN_Cre8URL(progress, "http://127.0.0.1:1/y.log", kUser, kPassword, local.c_str(), &transfer),
              ZAN_URL_FAILED);
    // A database source has nothing to upload to and answers success without a transfer, so a
    // caller has to check the handle as well as the status.
    EXPECT_EQ(ZAN_Cre8URL(progress, "odbc:DSN=x", "", "", local.c_str(), &transfer), ZAN_URL_OK);
    EXPECT_EQ(transfer, nullptr);
}

// A cluster of sources with protocols of their own: the streaming-media
// engine's lists have one protocol for all their entries.
#if !ZAN_FLAVOR_STREAM
TEST_F(FtpTransferTest, ClusterMembersAreFetchedIntoMirrorsOfTheirOwn) {
    Start("Detect");
    std::string user = *qv::secret::Encrypt(kUser), password = *qv::secret::Encrypt(kPassword);
    std::string local = dir / "local/";
    std::filesystem::create_directories(local);
    qvtest::WriteFile(local + "here.log", LogLines("15/May/2015", 1));
    // The first member's keys carry no number and the later ones end in 2 and 3. The third member
    // is a local folder, so it needs neither login nor mirror.
    qvtest::WriteFile(ProfileFolder() + "00000001.wlp",
                      "[Profile]\r\nVersion=5\r\nIsServerCluster=1\r\n"
                      "ServerName=front\r\nLogFilePath=" + server->Url("/logs/access.log") + "\r\nLogFileUsername=" +
                          user + "\r\nLogFilePassword=" + password + "\r\n"
                          "ServerName2=back\r\nLogFilePath2=" + server->Url("/old/*.log") + "\r\nLogFileUsername2=" +
                          user + "\r\nLogFilePassword2=" + password + "\r\n"
                          "ServerName3=here\r\nLogFilePath3=file:///" + local + "*.log\r\n");
    ASSERT_EQ(Fetch(), 0) << ErrorText();
    // Both members' files are called access.log, and both keep that name because the server name
    // is part of the mirror's name.
    EXPECT_EQ(qvtest::ReadFile(dataFolder() + "00000001_front.ftp/access.log"), LogLines("17/May/2015", 3));
    EXPECT_EQ(qvtest::ReadFile(dataFolder() + "00000001_back.ftp/access.log"), LogLines("16/May/2015", 2));
    EXPECT_TRUE(qvtest::FileExists(dataFolder() + "00000001_front.dir"));
    EXPECT_TRUE(qvtest::FileExists(dataFolder() + "00000001_back.dir"));
    EXPECT_EQ(ZAN_LogList_Count(profile), 3u);
    EXPECT_EQ(+profile->FirstRecordTime.Seconds, 1431684000u);  // 2015-05-15 10:00:00, the local member
    // 10:00:02 on 17 May, the third line of the member "front". With the local first record it
    // shows that remote and local members are scanned together.
    EXPECT_EQ(+profile->LastRecordTime.Seconds, 1431856802u);

    // A member whose name would leave the data folder is refused.
    qvtest::WriteFile(ProfileFolder() + "00000001.wlp",
                      "[Profile]\r\nVersion=5\r\nIsServerCluster=1\r\nServerName=../x\r\nLogFilePath=" +
                          server->Url("/logs/access.log") + "\r\n");
    EXPECT_EQ(Open(), ZAN_URL_FAILED);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.ftp"));
}
#endif

TEST(UrlTransferState, PercentWithoutATotalIsZero) {
    TransferState& state = TheTransferState();
    // The state belongs to the whole process, so the three values are saved and put back for the
    // tests that follow.
    const uint64_t savedTotal = state.totalBytes, savedDone = state.doneBytes, savedReported = state.lastReportedBytes;
    state.totalBytes = 0;
    state.doneBytes = state.lastReportedBytes = 500;
    // A total of 0 has to be caught before the division. With 1000 as the total, 500 * 100 / 1000
    // gives 50. The null handle does not matter here, as the figures come from the shared state.
    EXPECT_EQ(ZAN_GetURLDonePercent(nullptr), 0);
    state.totalBytes = 1000;
    EXPECT_EQ(ZAN_GetURLDonePercent(nullptr), 50);
    state.totalBytes = savedTotal;
    state.doneBytes = savedDone;
    state.lastReportedBytes = savedReported;
}

}  // namespace ftp_transfer_test
}  // namespace
ZAN_NAMESPACE_END
