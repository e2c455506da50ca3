/*
 * Runs the settings against real profile files in a temporary directory: defaults, type names and
 * old type numbers, the write-back of PING ports and clear credentials, round trips and copies.
 * The fixture loads a protocol table of four names and sets a key file before each test, and the
 * expected type codes follow from the order of that table. Most tests build a profile from a few
 * [Monitor] lines and check the object, the file, or both.
 */
#include "cartridge/engine/MonitorSettings.h"

#include <gtest/gtest.h>

#include "cartridge/engine/ProtocolTable.h"
#include "platform/ini/Ini.h"
#include "platform/secret/Secret.h"
#include "tests/support/TempDir.h"

namespace {

using namespace qvm;

class MonitorSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The protocol table is shared by the whole process, so anything loaded earlier is dropped
        // before this one is read.
        FreeProtocolTable();
        // The order fixes the codes the tests expect: PING 13, Finger 14, HTTP 15, FTP 16.
        // "Finger" is in mixed case so that the old name FINGER is found only by the lookup that
        // ignores case.
        qvtest::WriteFile(dir_ / "rivid.ini",
                          "[protocols]\r\nPING=p;t;0;0;0\r\nFinger=f;t;79;1;1\r\nHTTP=h;t;80;1;1\r\nFTP=f;t;21;1;1\r\n");
        LoadProtocolTable(dir_ / "rivid.ini");
        // Needed by the tests that store a password or community, as Write fails when a credential
        // cannot be enciphered.
        qv::secret::SetKeyFile(dir_ / "key");
    }
    void TearDown() override {
        FreeProtocolTable();
        qv::secret::SetKeyFile("");
    }
    // Every call writes the same file, so a second call within a test replaces the first profile.
    std::string Write(const std::string& monitor) {
        std::string file = dir_ / "lert0000.amp";
        qvtest::WriteFile(file, "[Profile]\r\nMinorVersion=2\r\n[Monitor]\r\n" + monitor);
        return file;
    }
    qvtest::TempDir dir_;
};

TEST_F(MonitorSettingsTest, NewObjectAndReaderDefaultsDiffer) {
    MonitorSettings fresh;
    EXPECT_EQ(fresh.PollTime, 1);
    EXPECT_EQ(fresh.FailTime, 1);
    EXPECT_EQ(fresh.FileMonitorFlags, 2);
    EXPECT_TRUE(fresh.EventAllSources);
    EXPECT_EQ(fresh.MonitorType, 13);  // PING
    EXPECT_TRUE(fresh.ResetBaseline);

    // The type is the only key, so every other value checked below is the reader's default for a
    // missing key.
    MonitorSettings read(Write("MonitorType=HTTP\r\n"));
    EXPECT_EQ(read.PollTime, 5);
    EXPECT_EQ(read.FailTime, 5);
    EXPECT_EQ(read.PollTimeUnit, 1);
    EXPECT_EQ(read.FileMonitorFlags, 0);
    EXPECT_FALSE(read.EventAllSources);
    EXPECT_TRUE(read.UpAlarm);
    EXPECT_EQ(read.MonitorType, 15);
    EXPECT_STREQ(read.GetTypeName(), "HTTP");
}

TEST_F(MonitorSettingsTest, APingProfileGetsPortMinusOneWrittenBack) {
    std::string file = Write("MonitorType=PING\r\nPortID=7\r\nLastPollTime=12345\r\n");
    // The constructor itself does the write-back: port 7 is not -1, so Read saves the corrected
    // settings before it returns.
    MonitorSettings settings(file);
    EXPECT_EQ(settings.PortID, -1);
    // 4294967295 is 2^32 - 1, the unsigned form in which -1 is stored.
    EXPECT_EQ(qv::ini::Read(file, "Monitor", "PortID"), "4294967295");
    EXPECT_EQ(qv::ini::Read(file, "Monitor", "LastPollTime"), "12345");  // never written: kept as it was
    EXPECT_EQ(settings.LastPollTime, 12345);
}

TEST_F(MonitorSettingsTest, TypeNamesAreMatchedWithCase) {
    MonitorSettings settings(Write("MonitorType=ping\r\n"));
    EXPECT_EQ(settings.MonitorType, 13);  // unrecognised: a new object's PING stays
    EXPECT_FALSE(settings.SetTypeByName("disk space"));
    EXPECT_TRUE(settings.SetTypeByName("Disk Space"));
    EXPECT_EQ(settings.MonitorType, kDiskSpace);
    EXPECT_STREQ(MonitorSettings::TypeName(12), "NT PerfMon");
    // The four protocols take 13 to 16, so 17 is the first code without a name.
    EXPECT_STREQ(MonitorSettings::TypeName(17), "UNKNOWN");
    EXPECT_STREQ(MonitorSettings::TypeName(-1), "UNKNOWN");
}

TEST_F(MonitorSettingsTest, OldTypeNumbersBecomeCurrentTypes) {
    // Each case gives the [Monitor] lines, then the expected type and port. A port of 0 is the
    // default for a missing PortID.
    struct Case { const char* monitor; int type; int port; } cases[] = {
        {"MonitorType=9\r\nPortID=5\r\n", kOdbc, 5},
        {"MonitorType=0\r\nPortID=7\r\n", 13, 7},      // any other code: PING, port as read
        {"PortID=8\r\n", 13, 8},                        // no type number at all
        {"MonitorType=10\r\nPortID=7\r\n", 13, -1},    // the old PING code
        {"MonitorType=1\r\n", kDiskSpace, 0},
        {"MonitorType=2\r\nPortID=53\r\n", kDns, 53},
        {"MonitorType=3\r\n", 14, 0},                   // FINGER names the protocol "Finger"
        {"MonitorType=7\r\n", -1, 0},                   // IRCHAT: not in this table
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.monitor);
        // A new object for each case, so no type or port is carried over from the one before.
        MonitorSettings settings;
        ASSERT_TRUE(settings.ReadVersion0(Write(c.monitor)));
        EXPECT_EQ(settings.MonitorType, c.type);
        EXPECT_EQ(settings.PortID, c.port);
    }
}

TEST_F(MonitorSettingsTest, WriteThenReadGivesTheStoredFieldsBack) {
    MonitorSettings settings;
    settings.MonitorType = kLogFile;
    settings.SetHostName("/var/log/app.log");
    settings.SetUserName("reader");
    settings.SetPassword("s3cret");
    settings.HostPath = "path";
    settings.HostDesc = "desc";
    settings.PortID = -1;
    // Needs more than 32 bits, so a lost high half would show.
    settings.FileSize = (uint64_t{3} << 32) | 17;
    // Above 2147483647, the largest int32_t, so a conversion through a signed 32-bit value would
    // show.
    settings.FileEoln = 3000000000u;
    settings.SnmpTrapOidList = {"s6:1", "s2"};
    settings.EventAppList = {"Application Error"};
    settings.EventFilter = std::make_unique<EventLogFilter>();
    settings.EventFilter->BoolOp = 8;
    settings.EventFilter->Param1 = "disk";
    // Assigned directly, so no setter shortens it; 2047 characters are expected back.
    settings.ODBCQuery = std::string(3000, 'q');
    settings.PollTime = 3;
    settings.PollTimeUnit = 0;
    settings.UpAlarm = false;
    settings.Disabled = true;
    std::string file = dir_ / "out.amp";
    ASSERT_TRUE(settings.Write(file));
    EXPECT_EQ(qv::ini::Read(file, "Monitor", "MonitorType"), "Log File");
    EXPECT_EQ(qv::ini::Read(file, "Monitor", "FileSize"), "3;17");
    EXPECT_FALSE(qv::ini::Read(file, "Monitor", "LastPollTime").has_value());
    EXPECT_EQ(qvtest::ReadFile(file).find("s3cret"), std::string::npos);
    // An empty list is still written: its section holds an entry named after the list, which must
    // not come back as an item, as the EventSecList check below confirms.
    EXPECT_EQ(qv::ini::Read(file, "Monitor_Event_Sec", "Monitor_Event_Sec"), "Monitor_Event_Sec");

    // A separate object, so every value compared has come from the file and not from memory.
    MonitorSettings back(file);
    EXPECT_EQ(back.MonitorType, kLogFile);
    EXPECT_EQ(back.HostName, "/var/log/app.log");
    EXPECT_EQ(back.Password, "s3cret");
    EXPECT_EQ(back.PortID, -1);
    EXPECT_EQ(back.FileSize, settings.FileSize);
    EXPECT_EQ(back.FileEoln, 3000000000u);
    EXPECT_EQ(back.SnmpTrapOidList, settings.SnmpTrapOidList);
    EXPECT_EQ(back.EventAppList, settings.EventAppList);
    EXPECT_TRUE(back.EventSecList.empty());
    ASSERT_NE(back.EventFilter, nullptr);
    EXPECT_EQ(*back.EventFilter, *settings.EventFilter);
    EXPECT_EQ(back.ODBCQuery, std::string(2047, 'q'));
    EXPECT_EQ(back.PollTime, 3);
    EXPECT_EQ(back.PollTimeUnit, 0);
    EXPECT_FALSE(back.UpAlarm);
    EXPECT_TRUE(back.Disabled);
}

TEST_F(MonitorSettingsTest, ACopyOwnsItsListsAndEventFilter) {
    MonitorSettings source;
    source.EventFilter = std::make_unique<EventLogFilter>();
    source.EventFilter->Param1 = "first";
    source.EventAppList = {"a"};
    source.FileName = "/x/lert0000.amp";
    source.LastPollTime = 77;
    // Held by a pointer so that the copy can be destroyed while the source is still in use.
    auto copy = std::make_unique<MonitorSettings>(source);
    EXPECT_TRUE(copy->FileName.empty());
    EXPECT_EQ(copy->LastPollTime, 77);
    ASSERT_NE(copy->EventFilter, nullptr);
    EXPECT_NE(copy->EventFilter.get(), source.EventFilter.get());
    copy->EventFilter->Param1 = "changed";
    // If the two shared one filter, it would be freed here and the check of the source below would
    // read a dead object.
    copy.reset();
    EXPECT_EQ(source.EventFilter->Param1, "first");
}

TEST_F(MonitorSettingsTest, CommunityAndPasswordAreStoredEnciphered) {
    std::string file = Write("MonitorType=SNMP Get\r\nHostDesc=public\r\nPassword=opensesame\r\n");
    MonitorSettings settings(file);
    EXPECT_EQ(settings.HostDesc, "public");
    EXPECT_EQ(settings.Password, "opensesame");
    // Read once in clear, the file is rewritten with the stored forms.
    const std::string text = qvtest::ReadFile(file);
    EXPECT_EQ(text.find("public"), std::string::npos) << text;
    EXPECT_EQ(text.find("opensesame"), std::string::npos) << text;
    // The first read took the credentials in clear; this one has to decipher what the write-back
    // stored, so it covers the other path.
    MonitorSettings again(file);
    EXPECT_EQ(again.HostDesc, "public");
    EXPECT_EQ(again.Password, "opensesame");
    // Another type's HostDesc is plain text.
    MonitorSettings url(Write("MonitorType=URL\r\nHostDesc=Welcome\r\n"));
    EXPECT_EQ(url.HostDesc, "Welcome");
    EXPECT_EQ(qv::ini::Read(dir_ / "lert0000.amp", "Monitor", "HostDesc"), "Welcome");
}

}  // namespace
