// Registration and deregistration with every layer wired (LayerWiring.cpp):
// the DNS FIFO, the network libraries, the transfer server list and the
// download lists follow the engine's registrations, and the exports reach
// the library's engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "analysis/DNSFifo.h"
#include "analysis/HitSteps.h"
#include "foundation/EngineTestFixture.h"
#include "logsource/zanrec.h"
#include "remotelogs/UrlTransfer.h"
#include "webreport/CharacterizeStats.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace layer_wiring_test {

int displayCalls = 0;
int DisplayA(void*, const char*, const char*, uint16_t, uint16_t, uint32_t) { return ++displayCalls; }
int DisplayB(void*, const char*, const char*, uint16_t, uint16_t, uint32_t) { return ++displayCalls; }

int idleCalls = 0;
void Idle() { ++idleCalls; }

using LayerWiringTest = EngineTestFixture;

TEST_F(LayerWiringTest, FourClientsAtOnceAndAFifthIsRefusedWithoutChangingAnything) {
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(Register(100 + i, nullptr, nullptr, DisplayA), i);
    EXPECT_EQ(engine.LiveRegistrations(), 4);
    uint32_t slots = TheDNSFifo().size();

    WriteModuleIni("[defaults]\r\nDNSLookupQueueSize=500\r\n");
    qvtest::WriteFile(dir / "other.txt", "5614=Other\n");
    std::string other = dir / "other.txt";
    EXPECT_EQ(Register(999, nullptr, nullptr, DisplayB, other.c_str()), kFailure16);
    EXPECT_EQ(glpfnDisplayReportError, &DisplayA);
    EXPECT_EQ(engine.ResourceModule(), stringFile());
    EXPECT_EQ(TheDNSFifo().size(), slots);
    EXPECT_EQ(engine.Client(3).Tag, 103);
}

TEST_F(LayerWiringTest, DNSQueueSizeIsClampedAndKeptForTheNextRegistration) {
    WriteModuleIni("[defaults]\r\nDNSLookupQueueSize=250000\r\n");
    ASSERT_EQ(Register(), 0);
    uint32_t expected = Flavor::kStream ? 250000 : 100000;
    EXPECT_EQ(engine.Settings().DNSLookupQueueSize, expected);
    EXPECT_EQ(TheDNSFifo().size(), expected);
    engine.DeRegister(0);

    WriteModuleIni("");  // no key: the clamped value of the first registration stays
    ASSERT_EQ(Register(), 0);
    EXPECT_EQ(engine.Settings().DNSLookupQueueSize, expected);
    engine.DeRegister(0);

    WriteModuleIni("[defaults]\r\nDNSLookupQueueSize=1\r\n");
    ASSERT_EQ(Register(), 0);
    EXPECT_EQ(engine.Settings().DNSLookupQueueSize, 2u);
    EXPECT_EQ(TheDNSFifo().size(), 2u);
}

TEST_F(LayerWiringTest, DNSSlotArrayOutlivesTheRegistrationWhileARunUsesIt) {
    ASSERT_EQ(Register(), 0);
    ASSERT_TRUE(TheDNSFifo().allocated());
    DNSFifoSlot* slots = TheDNSFifo().slots();

    TheDNSFifo().BeginUse();  // a report run (or a look-up thread) holds it
    ASSERT_EQ(Register(), 1);
    EXPECT_EQ(TheDNSFifo().slots(), slots);  // not replaced by the new registration
    engine.DeRegister(0);
    engine.DeRegister(1);
    EXPECT_TRUE(TheDNSFifo().allocated());  // not freed under the run
    EXPECT_EQ(slots[0].state, 6);
    TheDNSFifo().EndUse();
    EXPECT_FALSE(TheDNSFifo().allocated());  // freed when the run let go
}

TEST_F(LayerWiringTest, SizeChangeWaitsUntilTheArrayIsIdle) {
    ASSERT_EQ(Register(), 0);
    EXPECT_EQ(TheDNSFifo().size(), 2000u);
    TheDNSFifo().BeginUse();
    WriteModuleIni("[defaults]\r\nDNSLookupQueueSize=300\r\n");
    ASSERT_EQ(Register(), 1);
    EXPECT_EQ(TheDNSFifo().size(), 2000u);
    TheDNSFifo().EndUse();
    ASSERT_EQ(Register(), 2);
    EXPECT_EQ(TheDNSFifo().size(), 300u);
}

TEST_F(LayerWiringTest, SharedResourcesGoWithTheLastRegistration) {
    int32_t net = -1;
    ASSERT_EQ(Register(0, &net), 0);
    EXPECT_EQ(net, 1);
    EXPECT_EQ(engine.NetLibLoaded(), 1);
    ASSERT_EQ(Register(), 1);
    const char* text = LoadResourceString(5520);
    EXPECT_STREQ(text, "%cProfile %s");

    engine.DeRegister(0);
    EXPECT_EQ(engine.NetLibLoaded(), 1);
    EXPECT_EQ(LoadResourceString(5520), text);  // still cached: the other client may hold it
    EXPECT_TRUE(TheDNSFifo().allocated());

    engine.DeRegister(1);
    EXPECT_EQ(engine.NetLibLoaded(), 0);
    EXPECT_EQ(engine.HostTexts().CachedCount(), 0u);
    EXPECT_FALSE(TheDNSFifo().allocated());
}

TEST_F(LayerWiringTest, RegistrationStoresItsArguments) {
    int32_t net = 0;
    ASSERT_EQ(Register(42, &net, &Idle, &DisplayA), 0);
    EXPECT_EQ(engine.Client(0).Tag, 42);
    EXPECT_EQ(engine.Client(0).NetResult, 0);
    EXPECT_EQ(engine.DataFolder(), dataFolder());
    EXPECT_EQ(glpfnDisplayReportError, &DisplayA);
    EXPECT_EQ(engine.Progress().IdleCallback, &Idle);
    EXPECT_EQ(engine.Progress().SavedIdleCallback, &Idle);
    ASSERT_NE(TheTransferState().servers, nullptr);
    ServerList* list = TheTransferState().servers;
    engine.DeRegister(0);
    ASSERT_EQ(Register(), 0);
    EXPECT_EQ(TheTransferState().servers, list);  // made once, kept for the process

    // A data folder without its separator gets one; none at all is refused.
    Registration args;
    std::string folder = dir.path() + "plain";
    args.dataFolder = folder.c_str();
    ASSERT_EQ(engine.Register(args), 1);
    EXPECT_EQ(engine.DataFolder(), folder + "/");
    args.dataFolder = nullptr;
    EXPECT_EQ(engine.Register(args), kFailure16);
}

TEST_F(LayerWiringTest, DownloadListsGoAtDeregistrationUnlessDetect) {
    std::string data = dataFolder();
    std::filesystem::create_directories(data + "site.ftp");
    qvtest::WriteFile(data + "site.ftp/access.log", "x");
    qvtest::WriteFile(data + "site.dir", "ftp://host/logs\r\n" + data + "site.ftp/access.log\r\n/logs/access.log\r\n-rw\r\n");
    qvtest::WriteFile(data + "OTHER.DIR", "ftp://host/x\r\n");
    std::filesystem::create_directories(data + "folder.dir");

    ASSERT_EQ(Register(), 0);
    engine.DeRegister(0);  // FTPDownload is Detect by default: the mirrors stay
    EXPECT_TRUE(qvtest::FileExists(data + "site.dir"));

    WriteModuleIni("[Defaults]\r\nFTPDownload=Once\r\n");
    engine.NotifyIniFileChanged();
    ASSERT_EQ(Register(), 0);
    ASSERT_EQ(Register(), 1);
    engine.DeRegister(0);  // another client still open: nothing goes yet
    EXPECT_TRUE(qvtest::FileExists(data + "site.dir"));
    engine.DeRegister(1);
    EXPECT_FALSE(qvtest::FileExists(data + "site.dir"));
    EXPECT_FALSE(qvtest::FileExists(data + "site.ftp/access.log"));
    EXPECT_FALSE(qvtest::FileExists(data + "site.ftp"));
    EXPECT_FALSE(qvtest::FileExists(data + "OTHER.DIR"));
    EXPECT_TRUE(qvtest::FileExists(data + "folder.dir"));  // folders are not lists
}

TEST_F(LayerWiringTest, ExportsReachTheLibrarysEngine) {
    int32_t cancel = 0;
    int window = 0;
    EXPECT_EQ(ZAN_SetProgressHWND(&window), &window);
    EXPECT_EQ(engine.ProgressWindow(), &window);
    EXPECT_EQ(ZAN_SetCancelBOOL(&cancel), &cancel);
    EXPECT_EQ(engine.CancelFlag(), &cancel);
#if !ZAN_FLAVOR_STREAM
    EXPECT_EQ(ZAN_GetCancelBOOL(), &cancel);
#endif
    int32_t net = 0;
    uint16_t slot = ZAN_Register(dataFolder().c_str(), 1, 77, &Idle, &net, stringFile().c_str(), 0, nullptr, nullptr);
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(net, 1);
    EXPECT_EQ(engine.Client(0).Tag, 77);
    EXPECT_EQ(ZAN_AbortRealtimeAnalysis(nullptr), 0);
    ZAN_DeRegister(slot);
    EXPECT_EQ(engine.LiveRegistrations(), 0);
    EXPECT_EQ(ZAN_Register(nullptr, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr), kFailure16);
}

#if !ZAN_FLAVOR_STREAM  // only the web engine characterizes
// The wired characterization step lets a record through untouched while no
// run characterizes, and hands it to the statistics from the moment one
// does, in whichever engine is current.
TEST(LayerWiringSteps, CharacterizeStepFollowsTheModeOfTheCurrentEngine) {
    auto step = TheHitSteps().characterizeRecord;
    ASSERT_NE(step, nullptr);
    std::unique_ptr<ZanRecord, void (*)(ZanRecord*)> record(ZanRecord_Alloc(), &ZanRecord_Free);
    ASSERT_NE(record, nullptr);
    std::snprintf(record->szURL, sizeof record->szURL, "/shop/cart.html");
    std::snprintf(record->szDomain, sizeof record->szDomain, "example.com");
    auto domains = [] { return TheCharacterizeState().categories[kCategoryDomains].size(); };

    Engine engine;
    ScopedEngine scope(engine);
    struct Case {
        CharacterizeMode mode;
        int answer;
        size_t domainsAfter;
    };
    for (const Case& c : {Case{CharacterizeMode::kOff, 0, 0}, Case{CharacterizeMode::kAndAnalyze, 0, 1},
                          Case{CharacterizeMode::kOnly, 1, 1}, Case{CharacterizeMode::kOff, 0, 0}}) {
        Characterize_Begin(c.mode);
        EXPECT_EQ(step(record.get()), c.answer) << static_cast<int>(c.mode);
        EXPECT_EQ(domains(), c.domainsAfter) << static_cast<int>(c.mode);
    }
    // Another engine made while this one characterizes has its own mode.
    Characterize_Begin(CharacterizeMode::kOnly);
    {
        Engine other;
        ScopedEngine inner(other);
        EXPECT_EQ(step(record.get()), 0);
        EXPECT_EQ(domains(), 0u);
    }
    EXPECT_EQ(step(record.get()), 1);
    EXPECT_EQ(domains(), 1u);
    Characterize_Begin(CharacterizeMode::kOff);
}
#endif

}  // namespace layer_wiring_test
}  // namespace
ZAN_NAMESPACE_END
