/*
 * Exercises the scheduled report records through the exported calls, on files written into the
 * fixture's data folder. Each enumeration test writes ".AMS" files that name profiles, walks them
 * with PSL_FindScheduledEvent and compares the returned pointers, since the address tells a reused
 * record from a new copy. Other tests send a record through QVM_GetData to a file and back, or
 * check value ranges, release of profile objects, the operation table and the record layout.
 * Message boxes are captured as strings, so a test can check the exact text.
 */
#include "cartridge/reports/ScheduleEvents.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/reports/MemorizedReport.h"
#include "cartridge/reports/ReportFolders.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"

namespace {

class ScheduleEventsTest : public qvmtest::CartridgeTest {
protected:
    // The box hook and both profile files are in place before Attach, so the cartridge finds them
    // from its first moment. A test that needs another profile has to consider that order.
    void SetUp() override {
        CartridgeTest::SetUp();
        qvm::SetReportMessageBox([this](const std::string& text, const std::string& title, unsigned) {
            boxes_.push_back(title + ": " + text);
            return 1;
        });
        Profile("lert0000.amp", "web");
        Profile("lert0001.amp", "db");
        Attach();
    }
    // The hook captures this, so it is removed while the fixture still exists; a box shown later
    // would otherwise append to a destroyed vector.
    void TearDown() override {
        qvm::SetReportMessageBox(nullptr);
        CartridgeTest::TearDown();
    }
    void Profile(const char* file, const char* description) {
        qvtest::WriteFile(Dat(file), std::string("[Profile]\r\nDescription=") + description +
                                         "\r\n[Monitor]\r\nMonitorType=PING\r\nHostName=h.example\r\nPollTime=30\r\n"
                                         "PollTimeUnit=0\r\nFailTime=60\r\nFailTimeUnit=0\r\n");
    }
    // Writes a schedule whose RepeatType 0 and RepeatFrequency 5 differ from the defaults 2 and 1,
    // so a test that sees 5 knows the file was read. extra lands after the last key and so still
    // belongs to [Main] unless it opens a section itself.
    void Schedule(const char* file, const std::string& profile, const std::string& extra = "") {
        qvtest::WriteFile(Dat(file), "[Main]\r\nStartTime=1700000000\r\nRepeatType=0\r\nRepeatFrequency=5\r\n"
                                     "AssociatedProfileFilename=" +
                                         Dat(profile) + "\r\nMemorizedReportFilename=" + Dat("ALERT0.AMR") + "\r\n" +
                                         extra);
    }
    std::vector<std::string> boxes_;
};

TEST_F(ScheduleEventsTest, NoScheduleFilesAnswersThree) {
    // Starts as a non-null junk address, so the null check below proves that the call itself
    // clears the pointer when it answers 3.
    SCHEDULE_EVENT* out = reinterpret_cast<SCHEDULE_EVENT*>(1);
    EXPECT_EQ(PSL_FindScheduledEvent(nullptr, 0, &out), 3);
    EXPECT_EQ(out, nullptr);
}

TEST_F(ScheduleEventsTest, TwoFilesAreEnumeratedThenTheEnd) {
    Schedule("ALERT0.AMS", "lert0000.amp");
    // The lower-case name checks that the extension matches in any case; it still sorts after
    // ALERT0.AMS, which fixes the order expected below.
    Schedule("alert1.ams", "lert0001.amp");
    SCHEDULE_EVENT* first = nullptr;
    SCHEDULE_EVENT* second = nullptr;
    SCHEDULE_EVENT* third = nullptr;
    // A next of 0 starts the enumeration and 1 continues it. Two files therefore give 1, 1 and
    // then 5 for the end, with the pointer left null.
    EXPECT_EQ(PSL_FindScheduledEvent(nullptr, 0, &first), 1);
    EXPECT_EQ(PSL_FindScheduledEvent(nullptr, 1, &second), 1);
    EXPECT_EQ(PSL_FindScheduledEvent(nullptr, 1, &third), 5);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(third, nullptr);
    EXPECT_STREQ(first->Profile->Description, "web");
    EXPECT_STREQ(second->Profile->Description, "db");
    EXPECT_EQ(first->Listed, 1);
    EXPECT_EQ(first->RepeatFrequency, 5);
    EXPECT_EQ(std::string(first->ScheduleFile), Dat("ALERT0.AMS"));
    // Deleting removes the file and drops the record.
    EXPECT_EQ(PSL_DeleteScheduledEvent(nullptr, first), 1);
    EXPECT_FALSE(qv::fs::Exists(Dat("ALERT0.AMS")));
    // The record behind first is gone by now. The pointer serves only as a value to look up and
    // must not be read through.
    EXPECT_FALSE(qvm::IsListedScheduleEvent(first));
    EXPECT_TRUE(qvm::IsListedScheduleEvent(second));
}

TEST_F(ScheduleEventsTest, EnumeratingAgainAddsNoCopyOfAnUnchangedFile) {
    // A list shown anew enumerates every time: an unchanged file's record is
    // handed out again; a changed file gets a new copy, and the one handed
    // out before stays as it was for whoever still holds it.
    Schedule("ALERT0.AMS", "lert0000.amp");
    Schedule("ALERT1.AMS", "lert0001.amp");
    auto enumerate = [] {
        std::vector<SCHEDULE_EVENT*> found;
        SCHEDULE_EVENT* event = nullptr;
        // Passes 0 once and 1 from then on, and ends at any answer other than 1, so an empty
        // folder (3) and a finished walk (5) both stop it. For two files the calls answer 1, 1, 5.
        for (int next = 0; PSL_FindScheduledEvent(nullptr, next, &event) == 1; next = 1) found.push_back(event);
        return found;
    };
    const std::vector<SCHEDULE_EVENT*> first = enumerate();
    ASSERT_EQ(first.size(), 2u);
    // Comparing the vectors compares addresses, so equality means the very same copies in the same
    // order, not merely equal contents.
    for (int round = 0; round < 3; ++round) EXPECT_EQ(enumerate(), first);

    Schedule("ALERT0.AMS", "lert0001.amp");
    const std::vector<SCHEDULE_EVENT*> changed = enumerate();
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_NE(changed[0], first[0]);
    EXPECT_STREQ(changed[0]->Profile->Description, "db");
    EXPECT_STREQ(first[0]->Profile->Description, "web");
    EXPECT_EQ(changed[1], first[1]);
    // The new copy is now the one that matches the file, so it is handed out again although the
    // older copy of ALERT0.AMS is still listed.
    EXPECT_EQ(enumerate(), changed);

    // A record dropped by its holder is listed anew.
    ASSERT_TRUE(qvm::DropScheduleEvent(changed[1]));
    const std::vector<SCHEDULE_EVENT*> again = enumerate();
    ASSERT_EQ(again.size(), 2u);
    // Checked by listing and file name, not by a differing address: the allocator may give the new
    // copy the memory just freed.
    EXPECT_TRUE(qvm::IsListedScheduleEvent(again[1]));
    EXPECT_EQ(std::string(again[1]->ScheduleFile), Dat("ALERT1.AMS"));
}

TEST_F(ScheduleEventsTest, AFileWithoutItsProfileIsReportedAndSkipped) {
    Schedule("ALERT0.AMS", "gone.amp");
    Schedule("ALERT1.AMS", "lert0001.amp");
    SCHEDULE_EVENT* out = nullptr;
    // An empty folder also answers 3; the single captured box shows that here the file was found
    // and refused.
    EXPECT_EQ(PSL_FindScheduledEvent(nullptr, 0, &out), 3);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Alert Cartridge: The schedule data file\r\n" + Dat("ALERT0.AMS") +
                             "\r\nhas no associated Alert profile.\r\nPlease delete the schedule data file and restart "
                             "the schedule dialog.");
    // The refused file does not end the walk: next 1 moves on to ALERT1.AMS, and the call after it
    // answers 5.
    EXPECT_EQ(PSL_FindScheduledEvent(nullptr, 1, &out), 1);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->Profile->Description, "db");
    EXPECT_EQ(PSL_FindScheduledEvent(nullptr, 1, &out), 5);
}

TEST_F(ScheduleEventsTest, OutOfRangeValuesReadTheirDefaults) {
    // Expected values follow the keys. ReportRange 9 and -1 fall outside 0 to 5 and read 0, while
    // 5 and RepeatType 4 sit on their upper limits and are kept.
    struct Case {
        const char* keys;
        int range, repeatType, repeatFrequency;
    } cases[] = {
        {"[Main]\r\nReportRange=9\r\n", 0, 2, 1},
        {"[Main]\r\nReportRange=-1\r\nRepeatFrequency=3\r\n", 0, 2, 3},
        {"[Main]\r\nReportRange=5\r\nRepeatType=4\r\n", 5, 4, 1},
        {"[Main]\r\n", 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        qvtest::WriteFile(Dat("X.AMS"), c.keys);
        SCHEDULE_EVENT record{};
        EXPECT_EQ(qvm::ScheduleEvent_Read(&record, Dat("X.AMS").c_str()), 1);
        EXPECT_EQ(record.ReportRange, c.range);
        EXPECT_EQ(record.RepeatType, c.repeatType);
        EXPECT_EQ(record.RepeatFrequency, c.repeatFrequency);
    }
}

// The host's data calls: a record written and read back, the password
// enciphered at rest, the host's bytes untouched.
TEST_F(ScheduleEventsTest, GetDataReadsAndWritesScheduleFiles) {
    char path[260] = {};
    QVM_GetData(nullptr, path, 8);
    EXPECT_EQ(std::string(path), Dat("ALERT0.AMS"));

    SCHEDULE_EVENT record{};
    // This record and the one read back carry different fill bytes, so host bytes leaking through
    // the file would show up as 0xAB in the second.
    std::memset(record.Reserved1, 0xAB, sizeof record.Reserved1);
    QVUI_BufCopy(record.SaveAsFilename, "ftp://127.0.0.1/r/R.HTM", 260);
    QVUI_BufCopy(record.Username, "qv", 41);
    QVUI_BufCopy(record.Password, "s3cret", 40);
    QVUI_BufCopy(record.MemorizedReportFilename, Dat("ALERT0.AMR").c_str(), 260);
    record.StartTime = 1700000000;
    record.RepeatType = 1;
    record.RepeatFrequency = 2;
    record.ReportRange = 3;
    // Code 4 takes the record as in and the file name as out; code 3 below swaps the two roles.
    QVM_GetData(&record, path, 4);
    const std::string stored = qvtest::ReadFile(path);
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_NE(stored.find("SaveAsFilename=ftp://127.0.0.1/r/R.HTM"), std::string::npos);

    SCHEDULE_EVENT back{};
    std::memset(back.Reserved1, 0xCD, sizeof back.Reserved1);
    QVM_GetData(path, &back, 3);
    EXPECT_STREQ(back.ScheduleFile, path);
    EXPECT_STREQ(back.Password, "s3cret");
    EXPECT_STREQ(back.Username, "qv");
    EXPECT_EQ(back.StartTime, 1700000000);
    EXPECT_EQ(back.RepeatType, 1);
    EXPECT_EQ(back.RepeatFrequency, 2);
    EXPECT_EQ(back.ReportRange, 3);
    EXPECT_EQ(back.Reserved1[0], 0xCD);

    char text[260] = {};
    QVM_GetData(&back, text, 2);
    EXPECT_STREQ(text, "ftp://127.0.0.1/r/R.HTM");

    qvtest::WriteFile(Dat("ALERT0.AMR"), "[General]\r\nDescription=Weekly web\r\n[SaveAs]\r\nSaveReportAs=mailto:a@b\r\n"
                                         "SaveToUserName=u\r\n");
    // Has to follow WriteFile, which sets the whole file's contents. The password is stored
    // enciphered, and code 7 gives it back as "pw".
    QVUI_WriteEncrypt("SaveAs", "SaveToPassword", Dat("ALERT0.AMR").c_str(), "pw");
    QVM_GetData(&back, text, 1);
    EXPECT_STREQ(text, "Weekly web");
    MEMORIZED_REPORT_FIELDS fields;
    // Filled with 0x55 so that the zero in Reserved and the string ends can only come from the
    // call.
    std::memset(&fields, 0x55, sizeof fields);
    QVM_GetData(const_cast<char*>(Dat("ALERT0.AMR").c_str()), &fields, 7);
    EXPECT_STREQ(fields.Description, "Weekly web");
    EXPECT_STREQ(fields.UserName, "u");
    EXPECT_STREQ(fields.Password, "pw");
    EXPECT_STREQ(fields.SaveAs, "mailto:a@b");
    EXPECT_EQ(fields.Reserved, 0);

    // Null pointers change nothing and crash nothing.
    for (int code : {1, 2, 3, 4, 7}) EXPECT_EQ(QVM_GetData(nullptr, nullptr, code), 1);
}

TEST_F(ScheduleEventsTest, DeleteScheduledEventReleasesTheProfileObject) {
    PROFILE profile{};
    QVM_GetData(const_cast<char*>(Dat("lert0000.amp").c_str()), &profile, 6);
    ASSERT_NE(profile.Handle, nullptr);
    SCHEDULE_EVENT record{};
    // The record lives on the stack and was never listed, so this covers the release of the object
    // alone. Only the record's own field is nulled; profile.Handle keeps the old address for the
    // check that follows.
    record.ReportObject = profile.Handle;
    EXPECT_EQ(QVM_DeleteScheduledEvent(nullptr, &record), 1);
    EXPECT_EQ(record.ReportObject, nullptr);
    // Already released: the object is no longer the cartridge's.
    EXPECT_FALSE(qvm::TheCartridge()->ReleaseOutsideProfile(static_cast<qvm::MonitorProfile*>(profile.Handle)));
    EXPECT_EQ(QVM_DeleteScheduledEvent(nullptr, nullptr), 1);
}

TEST_F(ScheduleEventsTest, TheOperationTableOffersTheSchedulerEntries) {
    EXPECT_EQ(IsFunctionSupported(8), reinterpret_cast<void*>(&PSL_DeleteScheduledEvent));
    EXPECT_EQ(IsFunctionSupported(9), reinterpret_cast<void*>(&PSL_FindScheduledEvent));
    EXPECT_EQ(IsFunctionSupported(11), reinterpret_cast<void*>(&PSL_StartScheduledEvent));
}

// The host reads these records by byte offset, so a field added, moved or resized breaks it even
// though everything compiles. The numbers hold for 8-byte pointers.
TEST(ScheduleEventLayout, SixtyFourBitOffsets) {
    EXPECT_EQ(sizeof(SCHEDULE_EVENT), 1552u);
    EXPECT_EQ(offsetof(SCHEDULE_EVENT, Profile), 0u);
    EXPECT_EQ(offsetof(SCHEDULE_EVENT, SaveAsFilename), 528u);
    EXPECT_EQ(offsetof(SCHEDULE_EVENT, MemorizedReportFilename), 1190u);
    EXPECT_EQ(offsetof(SCHEDULE_EVENT, ReportObject), 1480u);
    EXPECT_EQ(offsetof(SCHEDULE_EVENT, ReportRange), 1500u);
}

}  // namespace
