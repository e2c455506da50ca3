/*
 * Drives the loading, conversion, rewriting, copying and removal of profiles through real files in
 * the fixture's data folder. A test writes .amp or .rap files, lets Attach load them, then
 * compares the files on disk with the objects that TheCartridge() holds, since a conversion must
 * leave both in agreement. Files that the load is to see must be written before Attach, and
 * Reattach plays the next start over the same folder. The lists of alert profiles hold bare file
 * names on disk but full paths in memory, so the two are checked against different texts.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/AlertProfile.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/ini/Ini.h"

namespace {

using qvm::AlertProfile;
using qvm::MonitorProfile;
using qvmtest::CartridgeTest;

// A profile of MinorVersion 1 with inline e-mail settings switched on.
const char* kVersion1 =
    "[Profile]\r\nMajorVersion=1\r\nMinorVersion=1\r\nDescription=Mail server\r\nProfileID=77\r\n"
    "[AlertConfig]\r\naudio=1\r\nemail=1\r\npager=0\r\nsnmp=0\r\n"
    "[Email]\r\nAddress=ops@example.net\r\nSubject=Down\r\nMessage=<mt>\r\nProfileName=<mt>\r\nTestMode=0\r\n"
    "[Monitor]\r\nMonitorType=SMTP\r\nHostName=mail.example.net\r\nPortID=25\r\n";

// The extension is compared with case, so ".rap" and ".RAP" are counted apart. Subfolders are not
// entered.
size_t FileCount(const std::string& folder, const char* extension) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.path().extension() == extension;
    return count;
}

// The inline [Email] settings of kVersion1 move into an alert profile of their own. Its number is
// the first free one among the alert profiles, here 0000, and has nothing to do with the 0005 of
// the monitor profile.
TEST_F(CartridgeTest, AVersionOneProfileBecomesCurrentWithANamedEmailProfile) {
    qvtest::WriteFile(Dat("lert0005.amp"), kVersion1);
    Attach();
    std::string amp = Dat("lert0005.amp"), rap = Dat("lert0000.rap");
    ASSERT_TRUE(qvtest::FileExists(rap));
    EXPECT_EQ(qv::ini::Read(rap, "Profile", "Description"), "Mail server Email Alert Profile");
    EXPECT_EQ(qv::ini::Read(rap, "Profile", "Type"), "EMAIL");
    EXPECT_EQ(qv::ini::Read(rap, "AlertConfig", "email"), "1");
    EXPECT_EQ(qv::ini::Read(rap, "Email", "Address"), "ops@example.net");
    EXPECT_EQ(qv::ini::Read(amp, "Profile", "MinorVersion"), "2");
    EXPECT_EQ(qv::ini::Read(amp, "Profile", "ProfileID"), "77");
    // The inline switch goes off because the list entry l0 now carries the e-mail alert. The audio
    // switch has no named profile to move to and keeps its value.
    EXPECT_EQ(qv::ini::Read(amp, "AlertConfig", "email"), "0");
    EXPECT_EQ(qv::ini::Read(amp, "AlertConfig", "audio"), "1");
    EXPECT_EQ(qv::ini::Read(amp, "Alert_Email_List", "l0"), "lert0000.rap");
    // kVersion1 has no such key, so the value can only come from the conversion.
    EXPECT_EQ(qv::ini::Read(amp, "Monitor", "HasRecovery"), "1");
    struct stat st;
    ASSERT_EQ(::stat(rap.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permission bits to compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // made new: readable by its owner only
    ASSERT_EQ(qvm::TheCartridge()->EmailProfiles.size(), 1u);
    EXPECT_EQ(qvm::TheCartridge()->EmailProfiles[0]->FileName, rap);
    auto profile = qvm::TheCartridge()->FindProfileByFile(amp);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->AlertEmailList, (qvm::TextList{rap}));
    EXPECT_FALSE(profile->GetAlertConfig()->IsEmailEnabled());

    Reattach();  // converted once: the next start makes nothing new
    EXPECT_EQ(FileCount(Dat(), ".rap"), 1u);
    EXPECT_EQ(qvm::TheCartridge()->EmailProfiles.size(), 1u);
}

// Starts from an older form than kVersion1: the monitor type is a number, so 6 has to become the
// name "HTTP", and WebPagerId has to arrive as PagerID. Mode 2 of the old section ends as
// DeliveryMode 0 of the new file.
TEST_F(CartridgeTest, AVersionZeroWebPagerBecomesANamedPagerProfile) {
    qvtest::WriteFile(Dat("lert0007.amp"),
                      "[Profile]\r\nMinorVersion=0\r\nDescription=Old web\r\n"
                      "[AlertConfig]\r\npager=1\r\n[Pager]\r\nMode=2\r\nWebPagerId=PG-7\r\nAlphaPassword=tap\r\n"
                      "[Monitor]\r\nMonitorType=6\r\nHostName=www.example.net\r\nPortID=80\r\n");
    Attach();
    std::string rap = Dat("lert0000.rap");
    EXPECT_EQ(qv::ini::Read(rap, "Profile", "Type"), "PAGER");
    EXPECT_EQ(qv::ini::Read(rap, "Profile", "Description"), "Old web Pager Alert Profile");
    EXPECT_EQ(qv::ini::Read(rap, "Pager", "PagerID"), "PG-7");
    EXPECT_EQ(qv::ini::Read(rap, "Pager", "DeliveryMode"), "0");
    // The "=" and the "\r" tie the search to a whole value, so the letters "tap" inside some
    // longer text would not fail the test. The next check reads the value back through
    // AlertProfile, which proves that it can still be deciphered.
    EXPECT_EQ(qvtest::ReadFile(rap).find("=tap\r"), std::string::npos);  // the password is enciphered
    EXPECT_EQ(AlertProfile(rap).Alerts->GetPagerAlert()->AlphaPassword, "tap");
    std::string amp = Dat("lert0007.amp");
    EXPECT_EQ(qv::ini::Read(amp, "Monitor", "MonitorType"), "HTTP");
    EXPECT_EQ(qv::ini::Read(amp, "Alert_Pager_List", "l0"), "lert0000.rap");
    EXPECT_EQ(qv::ini::Read(amp, "AlertConfig", "pager"), "0");
    EXPECT_EQ(qvm::TheCartridge()->PagerProfiles.size(), 1u);
}

// With 0000 to 9999 in use there is no four-digit name left. The files are named in capitals, so a
// search that compared names with case would wrongly find lert0000.rap free.
TEST_F(CartridgeTest, NoFreeAlertProfileNameLeavesTheProfileUnconverted) {
    for (int n = 0; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "LERT%04d.RAP", n);
        qvtest::WriteFile(Dat(name), "");  // every name taken (in capitals)
    }
    qvtest::WriteFile(Dat("lert0005.amp"), kVersion1);
    Attach();
    EXPECT_EQ(qvtest::ReadFile(Dat("lert0005.amp")), kVersion1);  // kept as it was
    EXPECT_EQ(qvtest::ReadFile(Dat("LERT0000.RAP")), "");         // nothing written over
    EXPECT_EQ(FileCount(Dat(), ".RAP"), 10000u);
    std::string next;
    // Running out of names is answered with false; the numbering does not go on to five digits.
    EXPECT_FALSE(qvm::TheCartridge()->NewAlertProfileFileName(&next));
}

// Fails the second of the conversion's two writes. The alert profile is already on disk when the
// rewrite of the monitor profile stops, so the conversion has to take back the new file, its entry
// in EmailProfiles and the changes to the profile object.
TEST_F(CartridgeTest, AProfileThatCannotBeRewrittenKeepsItsFileAndLeavesNoAlertProfile) {
    // A file size limit lets the small alert profile be written and stops the
    // larger rewrite of the profile.
    qvtest::WriteFile(Dat("lert0005.amp"), kVersion1);
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, which lets the process raise
    // the soft one again afterwards without privileges.
    struct rlimit limit = old;
    limit.rlim_cur = 3400;  // the alert profile takes about 2500 bytes, the profile about 4200
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error instead, and that is the path under test.
    auto previous = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    Attach();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, previous);
    EXPECT_EQ(qvtest::ReadFile(Dat("lert0005.amp")), kVersion1);
    EXPECT_EQ(FileCount(Dat(), ".rap"), 0u);
    EXPECT_TRUE(qvm::TheCartridge()->EmailProfiles.empty());
    auto profile = qvm::TheCartridge()->FindProfileByFile(Dat("lert0005.amp"));
    ASSERT_NE(profile, nullptr);
    // The object has to go back to version 1 along with the file; the Reattach below then finds an
    // unconverted profile and converts it with the limit lifted.
    EXPECT_EQ(profile->MinorVersion, 1);
    EXPECT_TRUE(profile->GetAlertConfig()->IsEmailEnabled());  // given back
    EXPECT_TRUE(profile->AlertEmailList.empty());
    Reattach();  // converted now that it can be written
    EXPECT_EQ(qv::ini::Read(Dat("lert0005.amp"), "Profile", "MinorVersion"), "2");
    EXPECT_EQ(FileCount(Dat(), ".rap"), 1u);
}

// Write merges into the existing file: known keys get their current form, while the comment line,
// LastPollTime and the section [Foreign] survive. MajorVersion shows the difference between load
// and store, as 7 is read as it stands but 1 is written.
TEST_F(CartridgeTest, WriteStoresTheCurrentFormInOnePieceKeepingForeignLines) {
    Attach();
    // Written after Attach, so the cartridge has not loaded this file and the object below is the
    // test's own.
    qvtest::WriteFile(Dat("lert0001.amp"),
                      "; kept comment\r\n[Profile]\r\nMajorVersion=7\r\nMinorVersion=2\r\nDescription=Web\r\n"
                      "[Monitor]\r\nMonitorType=HTTP\r\nLastPollTime=123\r\nHasRecovery=0\r\n[Foreign]\r\nx=1\r\n");
    MonitorProfile profile(Dat("lert0001.amp"));
    EXPECT_EQ(profile.MajorVersion, 7);
    profile.GetSettings()->SetPassword("s3cret");
    // Slots count from 0 but their keys from 1, so slot 1 is looked for below as RecoveryAction2.
    profile.Recovery->SetAction(1, qvm::RECOVER_EXEC_APPLICATION);
    ASSERT_TRUE(profile.Write());
    const std::string file = Dat("lert0001.amp");
    EXPECT_EQ(qv::ini::Read(file, "Profile", "MajorVersion"), "1");
    EXPECT_EQ(qv::ini::Read(file, "Profile", "MinorVersion"), "2");
    EXPECT_EQ(qv::ini::Read(file, "Monitor", "HasRecovery"), "1");
    EXPECT_EQ(qv::ini::Read(file, "Monitor", "LastPollTime"), "123");
    EXPECT_EQ(qv::ini::Read(file, "Foreign", "x"), "1");
    EXPECT_EQ(qvtest::ReadFile(file).find("; kept comment\r\n"), 0u);
    EXPECT_EQ(qv::ini::Read(file, "Recovery", "RecoveryAction2"), "RECOVER_EXEC_APPLICATION");
    // The input has none of these sections; a full write must give each of them keys even when the
    // profile sets nothing there.
    for (const char* section : {"Audio", "Email", "Pager", "SNMP", "Alert_Pager_List", "Up_Dependency_List",
                                "Profile_Schedule_WEEK_BOOL_SCHED_T"})
        EXPECT_FALSE(qv::ini::Keys(file, section).empty()) << section;
    EXPECT_EQ(qvtest::ReadFile(file).find("s3cret"), std::string::npos);

    // A credential that cannot be enciphered stops the write: the file stays whole.
    const std::string before = qvtest::ReadFile(file);
    // No folder can be made under /proc, so a key can be neither read nor created at this path.
    qv::secret::SetKeyFile("/proc/no-such-folder/key");
    // Without a changed value a rewritten file could equal the old one, and the comparison below
    // would prove nothing.
    profile.Description = "Changed";
    EXPECT_FALSE(profile.Write());
    // Put back so that later work enciphers with the suite's key again.
    qv::secret::SetKeyFile(suite_ / "secret.key");
    EXPECT_EQ(qvtest::ReadFile(file), before);
}

// A copy takes the settings but not the identity or the progress: it gets a new ProfileID, and a
// recovery that had reached stage 2 starts from 0.
TEST_F(CartridgeTest, CopyNewIdAndRecoveryCountersOfACopy) {
    Attach();
    qvtest::WriteFile(Dat("lert0001.amp"), "[Profile]\r\nDescription=Web\r\nProfileID=5\r\n[Monitor]\r\nMonitorType=HTTP\r\n");
    MonitorProfile profile(Dat("lert0001.amp"));
    profile.Recovery->SetAction(0, qvm::RECOVER_REBOOT);
    profile.Recovery->LastRecoveryAction = 2;
    profile.GetAlertConfig()->SetSnmpEnabled(true);
    profile.AlertEmailList = {"x"};
    MonitorProfile copy(profile);
    EXPECT_NE(copy.ProfileID, profile.ProfileID);
    EXPECT_EQ(copy.Description, "Web");
    EXPECT_EQ(copy.Recovery->LastRecoveryAction, 0);
    EXPECT_EQ(copy.Recovery->Slots[0].Kind, qvm::RECOVER_REBOOT);
    EXPECT_TRUE(copy.GetAlertConfig()->IsSnmpEnabled());
    // The values agree but the objects differ, so switching an alert in the copy leaves the
    // original alone.
    EXPECT_NE(copy.GetAlertConfig(), profile.GetAlertConfig());
    EXPECT_EQ(copy.AlertEmailList, profile.AlertEmailList);
    EXPECT_EQ(copy.GetHostRecord(), nullptr);

    // The new number must reach the file at once, as no Write is called before it is read back.
    profile.NewProfileID();
    EXPECT_EQ(qv::ini::Read(Dat("lert0001.amp"), "Profile", "ProfileID"), std::to_string(profile.ProfileID));
}

TEST_F(CartridgeTest, AlertProfilesByTypeAndTheirRemoval) {
    auto rap = [&](const char* name, const char* type) {
        qvtest::WriteFile(Dat(name), std::string("[Profile]\r\nDescription=") + name + "\r\nType=" + type + "\r\n");
    };
    rap("lert0000.rap", "EMAIL");
    rap("lert0001.rap", "email");  // in neither list
    rap("lert0002.rap", "PAGER");
    rap("lert0003.rap", "EMAIL");
    // Two profiles name the alert profile that will go, in front of one that stays, which makes
    // the renumbering visible. A third profile names none.
    for (const char* amp : {"lert0000.amp", "lert0001.amp"})
        qvtest::WriteFile(Dat(amp), "[Profile]\r\nDescription=P\r\n[Monitor]\r\nMonitorType=PING\r\n"
                                    "[Alert_Email_List]\r\nl0=lert0000.rap\r\nl1=lert0003.rap\r\n"
                                    "[Alert_Pager_List]\r\nl0=lert0002.rap\r\n");
    qvtest::WriteFile(Dat("lert0002.amp"), "[Profile]\r\nDescription=Q\r\n[Monitor]\r\nMonitorType=PING\r\n");
    Attach();
    qvm::AlertCartridge& cartridge = *qvm::TheCartridge();
    ASSERT_EQ(cartridge.EmailProfiles.size(), 2u);
    ASSERT_EQ(cartridge.PagerProfiles.size(), 1u);
    std::string next;
    ASSERT_TRUE(cartridge.NewAlertProfileFileName(&next));
    // The file lert0001.rap is in neither list but still occupies its number, so the first free
    // one is 4.
    EXPECT_EQ(next, Dat("lert0004.rap"));

    auto first = cartridge.FindProfileByFile(Dat("lert0000.amp"));
    const std::string untouched = qvtest::ReadFile(Dat("lert0002.amp"));
    // The checks below count on the first entry being lert0000.rap.
    AlertProfile* removed = cartridge.EmailProfiles[0].get();
    ASSERT_TRUE(cartridge.RemoveAlertProfile(removed));
    EXPECT_FALSE(qvtest::FileExists(Dat("lert0000.rap")));
    ASSERT_EQ(cartridge.EmailProfiles.size(), 1u);
    EXPECT_EQ(cartridge.FindProfileByFile(Dat("lert0000.amp")), first);  // the same object, changed in place
    EXPECT_EQ(first->AlertEmailList, (qvm::TextList{Dat("lert0003.rap")}));
    EXPECT_EQ(first->AlertPagerList, (qvm::TextList{Dat("lert0002.rap")}));
    for (const char* amp : {"lert0000.amp", "lert0001.amp"}) {
        // The remaining entry moves up from l1 to l0, and the old l1 must be gone, or the file
        // would name lert0003.rap twice.
        EXPECT_EQ(qv::ini::Read(Dat(amp), "Alert_Email_List", "l0"), "lert0003.rap") << amp;
        EXPECT_FALSE(qv::ini::Read(Dat(amp), "Alert_Email_List", "l1").has_value()) << amp;
    }
    EXPECT_EQ(qvtest::ReadFile(Dat("lert0002.amp")), untouched);  // named nothing: not written
    // An alert profile that belongs to neither list is refused.
    AlertProfile stray;
    EXPECT_FALSE(cartridge.RemoveAlertProfile(&stray));
}

}  // namespace
