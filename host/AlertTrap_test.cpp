/*
 * Checks the trap sender in two steps: first how the settings are read, refused and rewritten in
 * the ini file, then a real send to an snmptrapd started for the test. Both use an ini file and a
 * key file in a temporary folder, so no installed settings are touched.
 */
#include "host/AlertTrap.h"

#include <gtest/gtest.h>

#include "platform/ini/Ini.h"
#include "platform/secret/Secret.h"
#include "tests/snmp/SnmpAgent.h"
#include "tests/support/BackgroundProgram.h"
#include "tests/support/TempDir.h"

namespace {

using namespace quorvane;

class AlertTrapTest : public ::testing::Test {
protected:
    void SetUp() override { qv::secret::SetKeyFile(dir_ / "secret.key"); }
    // The suite folder and the key file are settings of the whole process. They are reset here
    // because the folder they point into goes away with the fixture.
    void TearDown() override {
        SetTrapSuiteFolder("");
        qv::secret::SetKeyFile("");
    }
    std::string Ini() const { return dir_ / "quorvane.ini"; }
    qvtest::TempDir dir_;
};

TEST_F(AlertTrapTest, SettingsNeedASinkAndKeepTheCommunityEnciphered) {
    TrapSettings settings;
    std::string error;
    EXPECT_FALSE(ReadTrapSettings(Ini(), &settings, &error));
    EXPECT_NE(error.find("TrapSink"), std::string::npos);
    SetTrapSuiteFolder(dir_.path() + "/");
    // The folder is set but holds no ini file yet, so the send fails for want of a TrapSink.
    EXPECT_EQ(SendAlertTrap("Alert: down"), 0) << "no destination: no trap";

    qvtest::WriteFile(Ini(), "[SNMP]\r\nTrapSink=udp:127.0.0.1:16200\r\nTrapCommunity=s3cret\r\n");
    ASSERT_TRUE(ReadTrapSettings(Ini(), &settings, &error)) << error;
    EXPECT_EQ(settings.community, "s3cret");
    EXPECT_EQ(settings.trapOid, (qv::snmp::Oid{1, 3, 6, 1, 4, 1, 8072, 9999, 9999}));
    const std::string stored = qv::ini::Read(Ini(), "SNMP", "TrapCommunity").value_or("");
    EXPECT_TRUE(qv::secret::HasStoredForm(stored)) << "a clear community is stored enciphered";
    EXPECT_EQ(qvtest::ReadFile(Ini()).find("s3cret"), std::string::npos);
    // The second read meets the enciphered value, so it goes through Decrypt and must give back
    // the same community.
    ASSERT_TRUE(ReadTrapSettings(Ini(), &settings, &error));
    EXPECT_EQ(settings.community, "s3cret");

    // The four values fail for different reasons: an empty part, no digits, a closing dot, and a
    // single number where at least two are needed.
    for (const char* bad : {"1.3..6", "abc", "1.", "7"}) {
        SCOPED_TRACE(bad);
        qv::ini::Write(Ini(), "SNMP", "TrapOID", bad);
        EXPECT_FALSE(ReadTrapSettings(Ini(), &settings, &error));
    }
}

// The whole road of a trap: a private snmptrapd on 127.0.0.1 prints what it
// receives.
TEST_F(AlertTrapTest, ATrapReachesARealTrapReceiverWithTheTextInOneString) {
    const int port = qvtest::FreeUdpPort();
    ASSERT_GT(port, 0);
    qvtest::WriteFile(dir_ / "snmptrapd.conf", "disableAuthorization yes\n");
    ::mkdir((dir_ / "state").c_str(), 0700);
    // -f keeps the receiver in the foreground and -Lo logs to stdout, where ReadLine can follow
    // it. -C with -c limits it to the test's configuration. With MIBS empty it prints identifiers
    // as numbers, which is why "iso.3.6.1..." is expected below.
    qvtest::BackgroundProgram trapd(
        {"/usr/sbin/snmptrapd", "-f", "-Lo", "-C", "-c", dir_ / "snmptrapd.conf",
         "udp:127.0.0.1:" + std::to_string(port)},
        {"SNMP_PERSISTENT_DIR=" + (dir_ / "state"), "MIBS=", "MIBDIRS=" + (dir_ / "state")});
    ASSERT_TRUE(trapd.started());
    bool ready = false;
    // Waits for the receiver's start line before sending. A UDP trap is not repeated, so one sent
    // too early would simply be lost.
    while (auto line = trapd.ReadLine(qvtest::kStateWaitMs))
        if (line->find("NET-SNMP version") != std::string::npos) {
            ready = true;
            break;
        }
    ASSERT_TRUE(ready) << trapd.Errors();
    qvtest::WriteFile(Ini(), "[SNMP]\r\nTrapSink=udp:127.0.0.1:" + std::to_string(port) + "\r\nTrapCommunity=alerts\r\n");
    SetTrapSuiteFolder(dir_.path() + "/");
    const std::string text = "Alert: An alert has been generated for profile Web shop; state DOWN";
    ASSERT_EQ(SendAlertTrap(text.c_str()), 1);
    std::string seen;
    // Collects lines until the text shows up or no more arrive; what was seen then serves as the
    // failure message.
    while (auto line = trapd.ReadLine(qvtest::kStateWaitMs)) {
        seen += *line + "\n";
        if (line->find(text) != std::string::npos) break;
    }
    EXPECT_NE(seen.find(text), std::string::npos) << seen << trapd.Errors();
    EXPECT_NE(seen.find("OID: iso.3.6.1.4.1.8072.9999.9999"), std::string::npos) << seen;
    trapd.Stop(SIGTERM);
}

}  // namespace
