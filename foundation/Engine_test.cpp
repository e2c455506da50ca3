#include "foundation/Engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/EngineTestFixture.h"

ZAN_NAMESPACE_BEGIN
namespace {

int displayCalls = 0;
int DisplayA(void*, const char*, const char*, uint16_t, uint16_t, uint32_t) { return ++displayCalls; }
int DisplayB(void*, const char*, const char*, uint16_t, uint16_t, uint32_t) { return ++displayCalls; }

int idleCalls = 0;
void Idle() { ++idleCalls; }

int abortDoneCalls = 0;
void AbortDone() { ++abortDoneCalls; }

using EngineTest = EngineTestFixture;

TEST_F(EngineTest, FourClientsAtOnceAndAFifthIsRefusedWithoutChangingAnything) {
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(Register(100 + i, nullptr, nullptr, DisplayA), i);
    EXPECT_EQ(engine.LiveRegistrations(), 4);
    uint32_t slots = engine.dnsFifo.size();

    WriteModuleIni("[defaults]\r\nDNSLookupQueueSize=500\r\n");
    qvtest::WriteFile(dir / "other.txt", "5614=Other\n");
    std::string other = dir / "other.txt";
    EXPECT_EQ(Register(999, nullptr, nullptr, DisplayB, other.c_str()), kFailure16);
    EXPECT_EQ(glpfnDisplayReportError, &DisplayA);
    EXPECT_EQ(engine.ResourceModule, stringFile());
    EXPECT_EQ(engine.dnsFifo.size(), slots);
    EXPECT_EQ(engine.clientSlots[3].Tag, 103);
}

TEST_F(EngineTest, FreedSlotsAreReusedWithoutLimit) {
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(Register(), 0) << "round " << round;
        engine.DeRegister(0);
    }
    ASSERT_EQ(Register(1), 0);
    ASSERT_EQ(Register(2), 1);
    ASSERT_EQ(Register(3), 2);
    engine.DeRegister(1);
    EXPECT_EQ(Register(4), 1);
    EXPECT_EQ(Register(5), 3);
    EXPECT_EQ(engine.clientSlots[1].Tag, 4);
}

TEST_F(EngineTest, OnlyTheLowSixteenBitsNameTheSlot) {
    ASSERT_EQ(Register(), 0);
    ASSERT_EQ(Register(), 1);
    engine.DeRegister(0x00050001);
    EXPECT_EQ(engine.clientSlots[1].InUse, 0);
    EXPECT_EQ(engine.clientSlots[0].InUse, 1);
    engine.DeRegister(7);  // names no slot: frees nothing
    EXPECT_EQ(engine.LiveRegistrations(), 1);
}

TEST_F(EngineTest, DNSQueueSizeIsClampedAndKeptForTheNextRegistration) {
    WriteModuleIni("[defaults]\r\nDNSLookupQueueSize=250000\r\n");
    ASSERT_EQ(Register(), 0);
    uint32_t expected = Flavor::kStream ? 250000 : 100000;
    EXPECT_EQ(engine.settings.DNSLookupQueueSize, expected);
    EXPECT_EQ(engine.dnsFifo.size(), expected);
    engine.DeRegister(0);

    WriteModuleIni("");  // no key: the clamped value of the first registration stays
    ASSERT_EQ(Register(), 0);
    EXPECT_EQ(engine.settings.DNSLookupQueueSize, expected);
    engine.DeRegister(0);

    WriteModuleIni("[defaults]\r\nDNSLookupQueueSize=1\r\n");
    ASSERT_EQ(Register(), 0);
    EXPECT_EQ(engine.settings.DNSLookupQueueSize, 2u);
    EXPECT_EQ(engine.dnsFifo.size(), 2u);
}

TEST_F(EngineTest, DNSSlotArrayOutlivesTheRegistrationWhileARunUsesIt) {
    ASSERT_EQ(Register(), 0);
    ASSERT_TRUE(engine.dnsFifo.allocated());
    DNSFifoSlot* slots = engine.dnsFifo.slots();

    engine.dnsFifo.BeginUse();  // a report run (or a look-up thread) holds it
    ASSERT_EQ(Register(), 1);
    EXPECT_EQ(engine.dnsFifo.slots(), slots);  // not replaced by the new registration
    engine.DeRegister(0);
    engine.DeRegister(1);
    EXPECT_TRUE(engine.dnsFifo.allocated());  // not freed under the run
    EXPECT_EQ(slots[0].state, 6);
    engine.dnsFifo.EndUse();
    EXPECT_FALSE(engine.dnsFifo.allocated());  // freed when the run let go
}

TEST_F(EngineTest, SizeChangeWaitsUntilTheArrayIsIdle) {
    ASSERT_EQ(Register(), 0);
    EXPECT_EQ(engine.dnsFifo.size(), 2000u);
    engine.dnsFifo.BeginUse();
    WriteModuleIni("[defaults]\r\nDNSLookupQueueSize=300\r\n");
    ASSERT_EQ(Register(), 1);
    EXPECT_EQ(engine.dnsFifo.size(), 2000u);
    engine.dnsFifo.EndUse();
    ASSERT_EQ(Register(), 2);
    EXPECT_EQ(engine.dnsFifo.size(), 300u);
}

TEST_F(EngineTest, SharedResourcesGoWithTheLastRegistration) {
    int32_t net = -1;
    ASSERT_EQ(Register(0, &net), 0);
    EXPECT_EQ(net, 1);
    EXPECT_EQ(engine.NetLibLoaded, 1);
    ASSERT_EQ(Register(), 1);
    const char* text = LoadResourceString(5520);
    EXPECT_STREQ(text, "%cProfile %s");

    engine.DeRegister(0);
    EXPECT_EQ(engine.NetLibLoaded, 1);
    EXPECT_EQ(LoadResourceString(5520), text);  // still cached: the other client may hold it
    EXPECT_TRUE(engine.dnsFifo.allocated());

    engine.DeRegister(1);
    EXPECT_EQ(engine.NetLibLoaded, 0);
    EXPECT_EQ(engine.hostTexts.CachedCount(), 0u);
    EXPECT_FALSE(engine.dnsFifo.allocated());
}

TEST_F(EngineTest, RegistrationLoadsTheDefaultLabels) {
    ASSERT_EQ(Register(), 0);
    EXPECT_EQ(engine.DefaultDomain, "No Domain");
    EXPECT_EQ(engine.DefaultOrgType, "No Type");
    EXPECT_EQ(engine.DefaultCountry, "No Country");
    engine.DeRegister(0);

    std::string missing = dir / "missing.txt";
    ASSERT_EQ(Register(0, nullptr, nullptr, nullptr, missing.c_str()), 0);
    EXPECT_EQ(engine.DefaultDomain, "String Not Found!");
}

TEST_F(EngineTest, RegistrationStoresItsArguments) {
    int32_t net = 0;
    ASSERT_EQ(Register(42, &net, &Idle, &DisplayA), 0);
    EXPECT_EQ(engine.clientSlots[0].Tag, 42);
    EXPECT_EQ(engine.clientSlots[0].NetResult, 0);
    EXPECT_EQ(engine.DataFolder, dataFolder());
    EXPECT_EQ(glpfnDisplayReportError, &DisplayA);
    EXPECT_EQ(engine.progress.IdleCallback, &Idle);
    EXPECT_EQ(engine.progress.SavedIdleCallback, &Idle);
    ASSERT_NE(engine.TransferServerList, nullptr);
    ServerList* list = engine.TransferServerList;
    engine.DeRegister(0);
    ASSERT_EQ(Register(), 0);
    EXPECT_EQ(engine.TransferServerList, list);  // made once, kept for the process

    // A data folder without its separator gets one; none at all is refused.
    Registration args;
    std::string folder = dir.path() + "plain";
    args.dataFolder = folder.c_str();
    ASSERT_EQ(engine.Register(args), 1);
    EXPECT_EQ(engine.DataFolder, folder + "/");
    args.dataFolder = nullptr;
    EXPECT_EQ(engine.Register(args), kFailure16);
}

TEST_F(EngineTest, RegistrationReadsTheAnalysisSwitches) {
    WriteModuleIni(
        "[defaults]\r\nDisableServerLookup=1\r\nLogFileReloadSize=5\r\nDisableColdFusion=1\r\n"
        "UseHTMLTitleExtensions=1\r\nOverrideIISHomePage=1\r\nForceZeroOffsetToGMT=1\r\n");
    ASSERT_EQ(Register(), 0);
    EXPECT_EQ(engine.settings.DisableServerLookup, 1);
    EXPECT_EQ(engine.settings.LogFileReloadSize, Flavor::kStream ? 5u : 1000000u);
    EXPECT_EQ(engine.settings.DisableColdFusion, 1);
    EXPECT_EQ(engine.settings.UseHTMLTitleExtensions, 1);
    EXPECT_EQ(engine.settings.OverrideIISHomePage, 1);
    EXPECT_EQ(engine.settings.ForceZeroOffsetToGMT, Flavor::kStream ? 0 : 1);
}

TEST_F(EngineTest, DateSettingsAreFixedByTheFirstRegistration) {
    std::string system = dir / "system.ini";
    qvtest::WriteFile(system, "[intl]\r\niDate=1\r\nsDate=.\r\nsTime=-\r\n");
    setenv("QUORVANE_SYSTEM_PROFILE", system.c_str(), 1);
    WriteModuleIni("[intl]\r\niDate=99\r\nsTime=h\r\n");
    uint16_t slot = Register();
    unsetenv("QUORVANE_SYSTEM_PROFILE");
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(engine.dates.SystemDateOrder, 1);
    EXPECT_EQ(engine.dates.DateOrder, 1);          // 99: the system's order
    EXPECT_EQ(engine.dates.DateSeparator, '.');    // empty: the system's
    EXPECT_EQ(engine.dates.TimeSeparator, 'h');
    EXPECT_EQ(engine.dates.SystemTimeSeparator, '-');

    engine.DeRegister(0);
    WriteModuleIni("[intl]\r\niDate=2\r\n");
    ASSERT_EQ(Register(), 0);
    EXPECT_EQ(engine.dates.DateOrder, 1);  // a later registration keeps them
}

TEST_F(EngineTest, ModuleDateOrderWinsOverTheSystems) {
    WriteModuleIni("[intl]\r\niDate=2\r\n");
    ASSERT_EQ(Register(), 0);
    EXPECT_EQ(engine.dates.DateOrder, 2);
    EXPECT_EQ(engine.dates.SystemDateOrder, 0);
    EXPECT_EQ(engine.dates.DateSeparator, '/');
    EXPECT_EQ(engine.dates.TimeSeparator, ':');
}

TEST_F(EngineTest, DownloadListsGoAtDeregistrationUnlessDetect) {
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

TEST_F(EngineTest, AcpRegisterEmptiesTheProgressSlots) {
    engine.progress.RealtimeProgressCallback = [](void*, const char*, uint32_t, int32_t, int32_t) { return 0; };
    engine.progress.PercentCallback = [](uint32_t) { return 1; };
    EXPECT_EQ(engine.AcpRegister(nullptr, nullptr), 0);
    EXPECT_EQ(engine.progress.RealtimeProgressCallback, nullptr);
    EXPECT_EQ(engine.progress.PercentCallback, nullptr);
    EXPECT_EQ(engine.progress.IdleCallback, nullptr);
    EXPECT_EQ(engine.NetLibLoaded, 0);  // not asked for
    EXPECT_EQ(engine.AcpRegister(&Idle, nullptr), 0);
    EXPECT_EQ(engine.progress.SavedIdleCallback, &Idle);
}

TEST_F(EngineTest, AbortWithoutARunningUpdateKeepsNoCallback) {
    abortDoneCalls = 0;
    EXPECT_EQ(engine.AbortRealtimeAnalysis(&AbortDone), 0);
    EXPECT_EQ(engine.AbortFlag, 1);
    EXPECT_EQ(engine.AbortDoneCallback, nullptr);
    {
        RealtimeProgressScope update(nullptr);  // the next update clears the flag on entry
        EXPECT_EQ(engine.AbortFlag, 0);
    }
    EXPECT_EQ(abortDoneCalls, 0);
}

TEST_F(EngineTest, AbortDuringAnUpdateCallsBackOnceWhenItEnds) {
    abortDoneCalls = 0;
    {
        RealtimeProgressScope update(nullptr);
        EXPECT_EQ(engine.AbortRealtimeAnalysis(&AbortDone), 1);
        EXPECT_EQ(engine.AbortFlag, 1);
        EXPECT_EQ(abortDoneCalls, 0);
    }
    EXPECT_EQ(abortDoneCalls, 1);
    EXPECT_EQ(engine.AbortDoneCallback, nullptr);
    EXPECT_EQ(engine.RunningRealtimeUpdates, 0);
    EXPECT_EQ(engine.AbortFlag, 0);
}

}  // namespace
ZAN_NAMESPACE_END

ZAN_NAMESPACE_BEGIN
namespace {

TEST_F(EngineTest, ExportsReachTheLibrarysEngine) {
    int32_t cancel = 0;
    int window = 0;
    EXPECT_EQ(ZAN_SetProgressHWND(&window), &window);
    EXPECT_EQ(engine.ProgressWindow, &window);
    EXPECT_EQ(ZAN_SetCancelBOOL(&cancel), &cancel);
    EXPECT_EQ(engine.CancelFlag, &cancel);
#if !ZAN_FLAVOR_STREAM
    EXPECT_EQ(ZAN_GetCancelBOOL(), &cancel);
#endif
    int32_t net = 0;
    uint16_t slot = ZAN_Register(dataFolder().c_str(), 1, 77, &Idle, &net, stringFile().c_str(), 0, nullptr, nullptr);
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(net, 1);
    EXPECT_EQ(engine.clientSlots[0].Tag, 77);
    EXPECT_EQ(ZAN_AbortRealtimeAnalysis(nullptr), 0);
    ZAN_DeRegister(slot);
    EXPECT_EQ(engine.LiveRegistrations(), 0);
    EXPECT_EQ(ZAN_Register(nullptr, 0, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr), kFailure16);
}

}  // namespace
ZAN_NAMESPACE_END
