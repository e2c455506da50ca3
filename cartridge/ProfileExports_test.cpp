/*
 * Exercises the profile exports through the C interface against real profile files in a scratch
 * folder. The tests write files, attach the library, collect the host records by enumerating, and
 * pass those records to the other exports. Profiles are written before the attach, or followed by
 * a reattach, when they are meant to appear in the list. The records belong to the cartridge, so a
 * pointer from an earlier enumeration must not be used once its profile is deleted or the library
 * detached.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorStatus.h"
#include "platform/ini/Ini.h"

namespace {

using qvmtest::CartridgeTest;

// Writes the few keys these tests need, with the CR LF line ends of the profile format. The values
// go in as they are, so they must not contain line breaks.
void WriteProfile(const std::string& file, const char* description, const char* type, const char* host) {
    qvtest::WriteFile(file, std::string("[Profile]\r\nMinorVersion=2\r\nDescription=") + description +
                                "\r\n[Monitor]\r\nMonitorType=" + type + "\r\nHostName=" + host + "\r\n");
}

// Follows the host's protocol: each answered record becomes the previous of the next call, until 5
// comes back with a null record. It needs an attached library to return anything, and the order of
// the vector is the order of the list.
std::vector<PROFILE*> Enumerate() {
    std::vector<PROFILE*> records;
    PROFILE* previous = nullptr;
    for (;;) {
        PROFILE* record = nullptr;
        uint32_t result = QVM_FindProfile(nullptr, previous, nullptr, &record);
        if (result == 5) {
            EXPECT_EQ(record, nullptr);
            break;
        }
        EXPECT_EQ(result, 1u);
        records.push_back(record);
        previous = record;
    }
    return records;
}

TEST_F(CartridgeTest, FindProfileEnumeratesInNumberOrderThenAnswersFive) {
    Attach();
    // Starts as a non-null value that is not dereferenced, so the check below shows that the
    // export itself cleared it.
    PROFILE* out = reinterpret_cast<PROFILE*>(1);
    EXPECT_EQ(QVM_FindProfile(nullptr, nullptr, nullptr, &out), 5u);
    EXPECT_EQ(out, nullptr);

    WriteProfile(Dat("lert0010.amp"), "Ten", "HTTP", "b.example");
    WriteProfile(Dat("LERT0002.AMP"), "Two", "FTP", "a.example");
    WriteProfile(Dat("lert0001.amp"), "One", "PING", "c.example");
    // Shares its number with a profile but has another extension; the count of three shows that it
    // is not listed.
    qvtest::WriteFile(Dat("lert0001.rap"), "[Profile]\r\n");
    // The files were written after the first attach, so the library is attached afresh to read
    // them.
    Reattach();
    std::vector<PROFILE*> records = Enumerate();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_STREQ(records[0]->Description, "One");
    EXPECT_STREQ(records[1]->Description, "Two");
    EXPECT_STREQ(records[2]->Description, "Ten");
    EXPECT_STREQ(records[1]->ProfileFile, Dat("LERT0002.AMP").c_str());
    // One host record per listed profile. The count is still three after the next call, because a
    // record supplied by the host needs none from the cartridge.
    EXPECT_EQ(qvm::TheCartridge()->HostRecordCount(), 3u);

    // A record of the host's own is filled in place.
    PROFILE mine{};
    PROFILE* answered = nullptr;
    ASSERT_EQ(QVM_FindProfile(nullptr, nullptr, &mine, &answered), 1u);
    EXPECT_EQ(answered, &mine);
    EXPECT_STREQ(mine.Description, "One");
    EXPECT_EQ(qvm::TheCartridge()->HostRecordCount(), 3u);

    std::string next;
    ASSERT_TRUE(qvm::TheCartridge()->NewProfileFileName(&next));
    EXPECT_EQ(next, Dat("lert0000.amp"));
    // Written without a reattach, yet the next free name must take it into account. With 0000,
    // 0001 and 0002 in use the answer is 0003; the gap is filled before the number after 0010 is
    // tried.
    WriteProfile(Dat("lert0000.amp"), "Zero", "PING", "z");
    ASSERT_TRUE(qvm::TheCartridge()->NewProfileFileName(&next));
    EXPECT_EQ(next, Dat("lert0003.amp"));  // lert0002 is taken in capitals
}

TEST_F(CartridgeTest, CompareSortsByDescriptionTypeAndHost) {
    WriteProfile(Dat("lert0000.amp"), "beta", "HTTP", "zeta");
    WriteProfile(Dat("lert0001.amp"), "Alpha", "FTP", "alpha");
    WriteProfile(Dat("lert0002.amp"), "gamma", "Disk Space", "Mid");
    Attach();
    std::vector<PROFILE*> r = Enumerate();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(QVM_CompareFunc(r[0], r[1], 0), 1);   // "beta" after "Alpha", case aside
    EXPECT_EQ(QVM_CompareFunc(r[1], r[0], 0), -1);
    EXPECT_EQ(QVM_CompareFunc(r[0], r[1], 1), 1);   // protocols by their names: HTTP after FTP
    EXPECT_EQ(QVM_CompareFunc(r[2], r[1], 1), -1);  // "Disk Space" before "FTP"
    EXPECT_EQ(QVM_CompareFunc(r[2], r[1], 2), -1);  // "Mid" before "alpha": with case
    EXPECT_EQ(QVM_CompareFunc(r[0], r[0], 2), 0);
    // Columns 3 and 4 need status records, while 5 and -1 match no case of the switch; all four
    // have to answer 0 in both directions.
    for (int column : {3, 4, 5, -1}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(QVM_CompareFunc(r[0], r[1], column), 0);  // no run-time records yet
        EXPECT_EQ(QVM_CompareFunc(r[1], r[0], column), 0);
    }
}

TEST_F(CartridgeTest, ListTextFitsTheHostsBuffer) {
    WriteProfile(Dat("lert0000.amp"), "Local ping", "PING", "127.0.0.1");
    Attach();
    char line[512];
    EXPECT_EQ(QVM_GetMainListText(nullptr, line, sizeof line), 0u);
    EXPECT_STREQ(line, "220,Profile Description\t50,Type\t150,Host/Device\t50,Status\t150,Last Time Status Changed");
    std::vector<PROFILE*> r = Enumerate();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(QVM_GetMainListText(r[0], line, sizeof line), 1u);
    EXPECT_STREQ(line, "Local ping\tPING\t127.0.0.1\tn/a\tn/a");
    char small[8];
    // The fill makes a missing terminator visible: of "Local ping" seven characters fit, and the
    // eighth byte must be the zero.
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(QVM_GetMainListText(r[0], small, sizeof small), 1u);
    EXPECT_STREQ(small, "Local p");  // cut to the buffer, terminated
    char untouched[4] = "abc";
    // A size of 0 leaves no room even for a terminator, so not one byte may change.
    QVM_GetMainListText(r[0], untouched, 0);
    EXPECT_STREQ(untouched, "abc");
}

TEST_F(CartridgeTest, ProfileEventCopiesTheRecordsLastEventCutToItsFields) {
    WriteProfile(Dat("lert0000.amp"), "Log", "Log File", "/var/log/app.log");
    Attach();
    std::vector<PROFILE*> r = Enumerate();
    ASSERT_EQ(r.size(), 1u);
    PROFILE_EVENT event;
    // Filled with a non-zero pattern so that the zero time and empty texts below prove that the
    // export clears the event even when it answers 0.
    std::memset(&event, 'x', sizeof event);
    EXPECT_EQ(QVM_GetProfileEvent(r[0], &event), 0);  // no run-time record yet
    EXPECT_EQ(event.EventTime, 0);
    EXPECT_STREQ(event.EventText, "");
    EXPECT_EQ(QVM_GetProfileEvent(r[0], nullptr), 0);
    EXPECT_EQ(QVM_GetProfileEvent(nullptr, &event), 0);

    // Creates the status record that a running monitor would have for this profile.
    // QVM_GetProfileEvent finds it through the StatusList, which is why the same call answers 1
    // afterwards.
    auto record = qvm::NewMonitorStatus(static_cast<qvm::MonitorProfile*>(r[0]->Handle));
    ASSERT_TRUE(record);
    {
        // The lock must be released before the export is called on this thread, because the export
        // takes the same mutex.
        std::lock_guard<std::mutex> fields(record->Lock);
        record->EventTime = 1700000000;
        record->EventText = "New LogFile Entry";
        record->EventMessage = std::string(300, 'm');  // longer than the host's field
    }
    EXPECT_EQ(QVM_GetProfileEvent(r[0], &event), 1);
    EXPECT_EQ(event.EventTime, 1700000000);
    EXPECT_STREQ(event.EventText, "New LogFile Entry");
    // Of the 300 characters 255 arrive, the last byte of the field being kept for the terminator.
    EXPECT_EQ(std::string(event.EventMessage), std::string(255, 'm'));
}

TEST_F(CartridgeTest, DeleteRemovesProfileFileAndSchedules) {
    WriteProfile(Dat("lert0000.amp"), "Keep", "PING", "a");
    WriteProfile(Dat("lert0001.amp"), "Drop", "PING", "b");
    // Names the profile in capitals while the file on disk is in small letters, so the schedule is
    // removed only if the two are matched without case. The second schedule belongs to the kept
    // profile and has to survive.
    qvtest::WriteFile(Dat("ALERT0.AMS"), "[Main]\r\nAssociatedProfileFilename=" + Dat("LERT0001.AMP") + "\r\n");
    qvtest::WriteFile(Dat("ALERT1.AMS"), "[Main]\r\nAssociatedProfileFilename=" + Dat("lert0000.amp") + "\r\n");
    Attach();
    std::vector<PROFILE*> r = Enumerate();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(QVM_DeleteProfile(nullptr, r[1]), 1u);  // r[1] is freed by the cartridge now
    EXPECT_FALSE(qvtest::FileExists(Dat("lert0001.amp")));
    EXPECT_FALSE(qvtest::FileExists(Dat("ALERT0.AMS")));
    EXPECT_TRUE(qvtest::FileExists(Dat("ALERT1.AMS")));
    // Enumerated again because the old vector still holds the pointer to the freed record.
    r = Enumerate();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_STREQ(r[0]->Description, "Keep");

    PROFILE stale{};
    // The handle points at the record itself, not at a profile, so the exports have to look it up
    // among the known profiles before using it. Deleting answers 1 and leaves the list alone, and
    // comparing answers 0.
    stale.Handle = &stale;  // names nothing the cartridge knows
    EXPECT_EQ(QVM_DeleteProfile(nullptr, &stale), 1u);
    char line[64];
    EXPECT_EQ(QVM_GetMainListText(&stale, line, sizeof line), 1u);
    EXPECT_EQ(QVM_CompareFunc(&stale, r[0], 1), 0);
    EXPECT_EQ(Enumerate().size(), 1u);
}

// A profile read by path gets a working handle without joining the list: QVM_GetMainListText knows
// its type, but enumeration still finds just the listed one.
TEST_F(CartridgeTest, GetDataCodeSixReadsAProfileOutsideTheList) {
    WriteProfile(Dat("lert0000.amp"), "Listed", "PING", "a");
    WriteProfile(suite_ / "elsewhere.amp", "Outside", "HTTP", "web");
    Attach();
    PROFILE record{};
    std::string path = suite_ / "elsewhere.amp";
    EXPECT_EQ(QVM_GetData(path.data(), &record, 6), 1);
    EXPECT_STREQ(record.Description, "Outside");
    EXPECT_STREQ(record.Host, "web");
    ASSERT_NE(record.Handle, nullptr);
    char line[128];
    QVM_GetMainListText(&record, line, sizeof line);
    EXPECT_STREQ(line, "Outside\tHTTP\tweb\tn/a\tn/a");
    EXPECT_EQ(Enumerate().size(), 1u);  // not in the cartridge's list
    EXPECT_TRUE(qvm::TheCartridge()->ReleaseOutsideProfile(static_cast<qvm::MonitorProfile*>(record.Handle)));
    // The second release has to answer false: the handle is no longer known, and its value serves
    // only for the lookup.
    EXPECT_FALSE(qvm::TheCartridge()->ReleaseOutsideProfile(static_cast<qvm::MonitorProfile*>(record.Handle)));
    EXPECT_EQ(QVM_GetData(path.data(), &record, 6), 1);  // this one is freed when the library is detached
}

}  // namespace
