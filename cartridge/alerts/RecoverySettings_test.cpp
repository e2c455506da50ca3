/*
 * These tests check what the recovery slots hold after a profile file is read, what reaches the
 * file when they are written, and what a copy takes along. The fixture points the secret module at
 * a key file in a temporary folder before each test, because passwords are enciphered on writing
 * and deciphered on reading, and takes the setting back afterwards. The tests with files go
 * through the overloads that take a file name, so parsing, kind names and parameter sections are
 * exercised together.
 */
#include "cartridge/alerts/RecoverySettings.h"

#include <gtest/gtest.h>

#include "platform/ini/Ini.h"
#include "platform/secret/Secret.h"
#include "tests/support/TempDir.h"

namespace {

using namespace qvm;

class RecoveryTest : public ::testing::Test {
protected:
    void SetUp() override { qv::secret::SetKeyFile(dir_ / "key"); }
    void TearDown() override { qv::secret::SetKeyFile(""); }
    qvtest::TempDir dir_;
};

TEST_F(RecoveryTest, KindNamesAndReadDefaults) {
    // Action 2 has no section of its own, so its record shows the value each missing key reads as.
    // Action 3 has only the command, so its delay reads as 0 and not as the 60 of a new record.
    qvtest::WriteFile(dir_ / "p.amp",
                      "[Recovery]\r\nRecoveryAction1=recover_reboot\r\nRecoveryAction2=RECOVER_REBOOT\r\n"
                      "RecoveryAction3=RECOVER_EXEC_APPLICATION\r\n[Recovery_Action3]\r\nRecoverExecCmd=restart.sh\r\n");
    RecoverySettings settings;
    ASSERT_TRUE(settings.Read(dir_ / "p.amp"));
    EXPECT_EQ(settings.Slots[0].Kind, RECOVER_NO_ACTION);  // the name in lower case is no action
    ASSERT_EQ(settings.Slots[1].Kind, RECOVER_REBOOT);
    const RecoverReboot& reboot = *settings.Slots[1].Reboot;
    EXPECT_TRUE(reboot.RecoverRebootServer.empty());  // this computer
    EXPECT_TRUE(reboot.RecoverRebootWarning.empty());
    EXPECT_EQ(reboot.RecoverRebootWarningTimer, 0);
    EXPECT_EQ(reboot.RecoverAttemptCount, 0);
    EXPECT_FALSE(reboot.RecoverEnableWarning);
    ASSERT_EQ(settings.Slots[2].Kind, RECOVER_EXEC_APPLICATION);
    EXPECT_EQ(settings.Slots[2].Exec->RecoverExecCmd, "restart.sh");
    EXPECT_EQ(settings.Slots[2].Exec->RecoverEffectDelay, 0);
    // A number outside the four kinds takes the name of no action.
    EXPECT_STREQ(RecoverySettings::ActionKindName(7), "RECOVER_NO_ACTION");
    EXPECT_EQ(RecoverySettings::ActionKindFromName("RECOVER_RESTART_SERVICE"), RECOVER_RESTART_SERVICE);
    RecoverReboot fresh;
    EXPECT_EQ(fresh.RecoverRebootWarning, "Please wait for system to be rebooted...");
    EXPECT_EQ(fresh.RecoverRebootWarningTimer, 10);
}

TEST_F(RecoveryTest, ACopyStartsAtTheFirstStage) {
    RecoverySettings settings;
    settings.SetAction(0, RECOVER_RESTART_SERVICE);
    settings.Slots[0].Service->RecoverServiceName = "httpd";
    // Both counters are set to values other than 0, or a copy that took them along would go
    // unnoticed.
    settings.LastRecoveryAction = 2;
    settings.LastRecoveryActionAttempt = 3;
    RecoverySettings copy(settings);
    EXPECT_EQ(copy.LastRecoveryAction, 0);
    EXPECT_EQ(copy.LastRecoveryActionAttempt, 0);
    ASSERT_EQ(copy.Slots[0].Kind, RECOVER_RESTART_SERVICE);
    EXPECT_EQ(copy.Slots[0].Service->RecoverServiceName, "httpd");
    // The copy owns a record of its own, so editing one object leaves the other unchanged.
    EXPECT_NE(copy.Slots[0].Service.get(), settings.Slots[0].Service.get());
}

TEST_F(RecoveryTest, WritesNamesSectionsOfActionsAndEncipheredPasswords) {
    RecoverySettings settings;
    settings.SetAction(0, RECOVER_RESTART_SERVICE);
    settings.Slots[0].Service->RecoverServiceName = "httpd";
    settings.Slots[0].Service->RecoverServicePassword = "svc-secret";
    settings.SetAction(2, RECOVER_REBOOT);
    settings.Slots[2].Reboot->RecoverRebootPassword = "boot-secret";
    std::string file = dir_ / "p.amp";
    ASSERT_TRUE(settings.Write(file));
    EXPECT_EQ(qv::ini::Read(file, "Recovery", "RecoveryAction2"), "RECOVER_NO_ACTION");
    // A slot without an action leaves only its kind name in the file, no parameter section.
    EXPECT_TRUE(qv::ini::Keys(file, "Recovery_Action2").empty());
    // The list is compared in order, so moving a key in the written record fails here too.
    EXPECT_EQ(qv::ini::Keys(file, "Recovery_Action3"),
              (std::vector<std::string>{"RecoverRebootWarning", "RecoverRebootWarningTimer", "RecoverRebootServer",
                                        "RecoverRebootUser", "RecoverRebootPassword", "RecoverEnableWarning",
                                        "RecoverAttemptCount"}));
    const std::string text = qvtest::ReadFile(file);
    EXPECT_EQ(text.find("svc-secret"), std::string::npos);
    EXPECT_EQ(text.find("boot-secret"), std::string::npos);
    RecoverySettings back;
    ASSERT_TRUE(back.Read(file));
    EXPECT_EQ(back.Slots[0].Service->RecoverServicePassword, "svc-secret");
    // The 60 shows that the key was written: a missing key would read as 0.
    EXPECT_EQ(back.Slots[0].Service->RecoverEffectDelay, 60);
    EXPECT_EQ(back.Slots[2].Reboot->RecoverRebootPassword, "boot-secret");
    EXPECT_TRUE(back.Slots[2].Reboot->RecoverEnableWarning);
}

}  // namespace
