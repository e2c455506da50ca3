/*
 * Drives the attached cartridge through its library entry points and checks what it leaves on disk
 * and in memory. The tests first put files or folders in place, then attach, and afterwards read
 * back the settings file, the folders and the object that TheCartridge() returns. That object and
 * the protocol table exist between a successful attach and the detach, so the order of calls is
 * part of what is tested.
 */
#include "cartridge/engine/AlertCartridge.h"

#include <gtest/gtest.h>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/engine/ProtocolTable.h"
#include "platform/ini/Ini.h"

namespace {

using qvmtest::CartridgeTest;

TEST_F(CartridgeTest, FirstRunCreatesFoldersAndWritesExactlyTheDefaults) {
    Attach();
    qvm::AlertCartridge* cartridge = qvm::TheCartridge();
    ASSERT_NE(cartridge, nullptr);
    EXPECT_EQ(cartridge->GetInstallFolder(), suite_.path());
    EXPECT_EQ(cartridge->GetDatFolder(), Dat());
    EXPECT_EQ(cartridge->GetIniPath(), Cartridge("qvm_alrt.ini"));
    EXPECT_EQ(cartridge->GetHelpFile(), suite_ / "help/english/qvm_alrt.hlp");
    for (const char* folder : {"datfiles", "queue", "state"}) EXPECT_TRUE(qvtest::FileExists(Cartridge(folder)));
    const std::string ini = qvtest::ReadFile(Cartridge("qvm_alrt.ini"));
    // The whole text is compared, so key order, CRLF line ends and the lack of further keys all
    // count.
    EXPECT_EQ(ini,
              "[General]\r\nDefaultAlertWave=alarm.wav\r\nAlertRetryCount=3\r\nGenerateStartupAlerts=1\r\n"
              "MajorVersion=1\r\nMinorVersion=1\r\n");
    EXPECT_EQ(cartridge->AlertRetryCount, 3);
    EXPECT_TRUE(cartridge->GenerateStartupAlerts);
    EXPECT_EQ(qvm::GetProtocolCount(), 27);

    Reattach();  // a second start writes nothing
    EXPECT_EQ(qvtest::ReadFile(Cartridge("qvm_alrt.ini")), ini);
}

TEST_F(CartridgeTest, VersionKeysAreAddedOnlyBelowMinorVersionOne) {
    struct Case { const char* minor; bool added; } cases[] = {{"0", true}, {"1", false}, {"5", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minor);
        // The values 7 and 0 differ from the defaults 3 and 1, which proves they were read from
        // the file. DefaultAlertWave is left out to show that a file already present is not filled
        // up with defaults.
        const std::string body = std::string("[General]\r\nAlertRetryCount=7\r\nGenerateStartupAlerts=0\r\nMinorVersion=") +
                                 c.minor + "\r\n";
        qvtest::WriteFile(Cartridge("qvm_alrt.ini"), body);
        Reattach();
        // With "0" both version keys end up present; with "1" or "5" MinorVersion stays as it was
        // and MajorVersion stays absent.
        EXPECT_EQ(qv::ini::Read(Cartridge("qvm_alrt.ini"), "General", "MinorVersion"), c.added ? "1" : c.minor);
        EXPECT_EQ(qv::ini::Read(Cartridge("qvm_alrt.ini"), "General", "MajorVersion").has_value(), c.added);
        EXPECT_FALSE(qv::ini::Read(Cartridge("qvm_alrt.ini"), "General", "DefaultAlertWave").has_value());
        EXPECT_EQ(qvm::TheCartridge()->AlertRetryCount, 7);
        EXPECT_FALSE(qvm::TheCartridge()->GenerateStartupAlerts);
    }
}

TEST_F(CartridgeTest, StaleAudioAlertsAreDroppedAndFoldersFoundInAnyCase) {
    ::mkdir(Cartridge("QUEUE").c_str(), 0755);
    qvtest::WriteFile(Cartridge("QUEUE/lert0000.aap"), "[Audio]\r\n");
    // Name and extension are in capitals here, so the removal has to match audio alerts without
    // regard to case; the .eap file beside them must survive.
    qvtest::WriteFile(Cartridge("QUEUE/LERT0001.AAP"), "[Audio]\r\n");
    qvtest::WriteFile(Cartridge("QUEUE/lert0002.eap"), "[Email]\r\n");
    Attach();
    EXPECT_EQ(qvm::TheCartridge()->GetQueueFolder(), Cartridge("QUEUE/"));
    EXPECT_FALSE(qvtest::FileExists(Cartridge("QUEUE/lert0000.aap")));
    EXPECT_FALSE(qvtest::FileExists(Cartridge("QUEUE/LERT0001.AAP")));
    EXPECT_TRUE(qvtest::FileExists(Cartridge("QUEUE/lert0002.eap")));
    // A lower-case folder next to QUEUE would split the queue in two.
    EXPECT_FALSE(qvtest::FileExists(Cartridge("queue")));
}

TEST_F(CartridgeTest, AttachRefusesAMissingFolderAndASecondAttach) {
    EXPECT_EQ(QVM_AttachLibrary((suite_ / "missing").c_str()), 0);
    EXPECT_EQ(QVM_AttachLibrary(nullptr), 0);
    EXPECT_EQ(qvm::TheCartridge(), nullptr);
    Attach();
    // The folder is the one that just worked, so the refusal comes from the cartridge already
    // attached.
    EXPECT_EQ(QVM_AttachLibrary(suite_.path().c_str()), 0);
    QVM_DetachLibrary();
    EXPECT_EQ(qvm::TheCartridge(), nullptr);
    EXPECT_EQ(qvm::GetProtocolCount(), 0);
    QVM_DetachLibrary();  // harmless
}

}  // namespace
