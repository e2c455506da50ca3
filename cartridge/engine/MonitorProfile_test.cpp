/*
 * Checks profiles against real INI files in the fixture's data folder: reading the current form,
 * converting an older one, and what the host gets to see. The tests attach the cartridge first,
 * since a profile's lists name their files in its data folder. File text goes in through the
 * constructor or a fresh attach, and the results are read back from the public fields, the file or
 * the host record.
 */
#include "cartridge/engine/MonitorProfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/engine/AlertCartridge.h"
#include "platform/ini/Ini.h"

namespace {

using qvm::MonitorProfile;
using qvmtest::CartridgeTest;

TEST_F(CartridgeTest, ProfileReadsItsKeysListsAndSchedule) {
    Attach();
    qvtest::WriteFile(Dat("lert0000.rap"), "[Profile]\r\nType=EMAIL\r\n");
    qvtest::WriteFile(Dat("lert0001.rap"), "[Profile]\r\nType=EMAIL\r\n");
    // HasRecovery stands under [Monitor] here, not [Profile]. The pager section holds only a line
    // naming itself, which must count as no entry.
    qvtest::WriteFile(Dat("lert0000.amp"),
                      "[Profile]\r\nMajorVersion=1\r\nMinorVersion=2\r\nDescription=Web\r\nProfileID=4294967295\r\n"
                      "RelertDelay=30\r\nRelert=1\r\nLogPath=c:\\logs\r\n"
                      "[Monitor]\r\nMonitorType=HTTP\r\nHostName=www\r\nHasRecovery=1\r\n"
                      "[Alert_Email_List]\r\nl0=lert0000.rap\r\nl1=C:\\old\\LERT0001.RAP\r\nl2=lert0009.rap\r\n"
                      "[Alert_Pager_List]\r\nAlert_Pager_List=Alert_Pager_List\r\n"
                      "[Profile_Schedule_WEEK_BOOL_SCHED_T]\r\nday1=BOOL_SCHED_T:000000000000000000000000\r\n");
    ::unlink(Dat("lert0000.rap").c_str());  // a deleted alert profile leaves the list
    MonitorProfile profile(Dat("lert0000.amp"));
    // The largest 32-bit value, which a signed 32-bit parse could not hold.
    EXPECT_EQ(profile.ProfileID, 4294967295u);
    EXPECT_EQ(profile.Description, "Web");
    EXPECT_EQ(profile.LogPath, "c:\\logs");
    EXPECT_EQ(profile.RelertDelay, 30);
    EXPECT_TRUE(profile.Relert);
    EXPECT_EQ(profile.HasRecovery, 1);
    // Of three entries one stays: l0's file is deleted, l2's never existed, and l1 loses its old
    // folder and matches despite its capitals.
    EXPECT_EQ(profile.AlertEmailList, (qvm::TextList{Dat("lert0001.rap")}));
    EXPECT_TRUE(profile.AlertPagerList.empty());
    // Day 1 has 24 zeros, so hour 5 is off; day 2 has no key and keeps the default, on.
    EXPECT_FALSE(profile.Schedule.contains(1, 5));
    EXPECT_TRUE(profile.Schedule.contains(2, 5));
    EXPECT_STREQ(profile.GetSettings()->GetTypeName(), "HTTP");
}

TEST_F(CartridgeTest, OlderFormsKeepTheDefaultsOfWhatTheyLack) {
    Attach();
    // The re-alert and schedule keys are planted: version 1 has none, so their values must be
    // ignored.
    qvtest::WriteFile(Dat("lert0000.amp"),
                      "[Profile]\r\nMinorVersion=1\r\nRelertDelay=30\r\nRelert=1\r\n"
                      "[Monitor]\r\nMonitorType=FTP\r\n"
                      "[Profile_Schedule_WEEK_BOOL_SCHED_T]\r\nday1=BOOL_SCHED_T:000000000000000000000000\r\n");
    MonitorProfile profile(Dat("lert0000.amp"));
    EXPECT_EQ(profile.MinorVersion, 2);  // converted: rewritten in the current form
    // Read from the disk, because the field alone would not prove the rewrite.
    EXPECT_EQ(qv::ini::Read(Dat("lert0000.amp"), "Profile", "MinorVersion"), "2");
    EXPECT_EQ(profile.RelertDelay, 15);
    EXPECT_FALSE(profile.Relert);
    EXPECT_TRUE(profile.Schedule.contains(1, 5));
    EXPECT_STREQ(profile.GetSettings()->GetTypeName(), "FTP");
}

TEST_F(CartridgeTest, DescriptionsHostRecordsAndFiles) {
    Attach();
    MonitorProfile profile;
    EXPECT_FALSE(profile.Read());  // no file name
    profile.SetDescription("First");
    profile.SetDescription("");
    profile.SetDescription(nullptr);
    EXPECT_EQ(profile.Description, "First");
    profile.SetDescription(std::string(100, 'd').c_str());
    EXPECT_EQ(profile.Description, std::string(79, 'd'));

    MonitorProfile empty;
    PROFILE record{};
    empty.FillHostRecord(&record);
    EXPECT_STREQ(record.Description, "N/A");
    EXPECT_STREQ(record.Host, "N/A");
    EXPECT_STREQ(record.Detail, "N/A");
    EXPECT_STREQ(record.ProfileFile, "N/A");
    EXPECT_EQ(record.CartridgeNumber, 4);
    EXPECT_EQ(record.Handle, &empty);

    qvtest::WriteFile(Dat("lert0003.amp"), "[Profile]\r\nDescription=Mail\r\n[Monitor]\r\nMonitorType=SMTP\r\n");
    // The file was written after the first attach, so the cartridge must load its folder again.
    Reattach();
    PROFILE* found = nullptr;
    // The count is 1 because the two local profiles are not in the cartridge's list.
    ASSERT_EQ(QVM_FindProfile(nullptr, nullptr, nullptr, &found), 1u);
    std::string upper = Dat("LERT0003.AMP");
    EXPECT_EQ(qvm::FindMonitorProfileByFile(upper.c_str()), found);
    EXPECT_EQ(qvm::FindMonitorProfileByFile(Dat("lert0004.amp").c_str()), nullptr);
}

}  // namespace
