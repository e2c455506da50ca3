/*
 * Checks the stored form of status-log entries, using one HTTP profile with a fixed ProfileID and
 * its record. The first test looks at entries in memory, by their field ids and texts; the second
 * writes to the scratch cartridge's log and reads it back. A third, disabled by its name, rewrites
 * the log fixture in the source tree. SetStatus changes the record between entries, which shows
 * that an entry takes the texts as they stand when it is built.
 */
#include "cartridge/engine/StatusLogEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineTestSupport.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorStatus.h"

namespace {
namespace status_log_entries_test {

using namespace qvm;
using qvmtest::CartridgeTest;

// Keeps the order of the fields, so a comparison fails on a swapped pair as well as on a missing
// or extra field.
std::vector<int32_t> Ids(const StatusEntry& entry) {
    std::vector<int32_t> ids;
    for (const auto& field : entry.fields()) ids.push_back(field.id);
    return ids;
}

std::string Text(const StatusEntry& entry, int32_t id) {
    for (const auto& field : entry.fields())
        if (field.id == id) return field.text;
    // Differs from an empty text, so a missing field and an empty one can be told apart.
    return "<none>";
}

using qvmtest::ReadStatusLog;

class EntriesTest : public CartridgeTest {
protected:
    // The profile file has to be written before Attach, which loads it; the record can be made
    // only once the profile exists.
    void SetUp() override {
        CartridgeTest::SetUp();
        qvtest::WriteFile(Dat("lert0000.amp"), "[Profile]\r\nDescription=Web\r\nProfileID=4242\r\n"
                                               "[Monitor]\r\nMonitorType=HTTP\r\nHostName=www.example.net\r\n");
        Attach();
        profile_ = TheCartridge()->Profiles.at(0);
        record_ = NewMonitorStatus(profile_.get());
    }
    void TearDown() override {
        // The record goes before the profile it was made from, and both before the base fixture
        // tears down.
        record_.reset();
        profile_.reset();
        CartridgeTest::TearDown();
    }
    std::shared_ptr<MonitorProfile> profile_;
    std::shared_ptr<MonitorStatus> record_;
};

TEST_F(EntriesTest, EachKindCarriesExactlyItsFields) {
    using Ids_ = std::vector<int32_t>;
    EXPECT_EQ(Ids(HelloEntry()), (Ids_{1, 4, 9}));
    EXPECT_EQ(Text(GoodbyeEntry(), kFieldKind), "GOODBYE");
    // Sets the status text and display state only. State stays 1, so the log-file entry below
    // still says UP while the display field begins with 0.
    record_->SetStatus("Up", 0);
    StatusEntry init = InitEntry(*record_, "UP");
    EXPECT_EQ(Ids(init), (Ids_{1, 2, 3, 4, 5, 6, 8, 10}));
    EXPECT_EQ(Text(init, kFieldHost), "www.example.net");
    EXPECT_EQ(Text(init, kFieldType), "HTTP");
    EXPECT_EQ(Text(init, kFieldDetail), "PROFILE");
    EXPECT_EQ(Text(init, kFieldProfileId), "4242");
    EXPECT_EQ(Text(init, kFieldDisplay), "0 Up");
    StatusEntry logfile = InitLogFileEntry(*record_, 77);
    EXPECT_EQ(Ids(logfile), (Ids_{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Text(logfile, kFieldState), "UP");  // State 1
    EXPECT_EQ(Text(logfile, kFieldPreviousId), "77");
    record_->SetStatus("Testing...", 0);
    StatusEntry change = StatusChangeEntry(*record_, "DOWN", "1 Cannot Resolve Address");
    EXPECT_EQ(Ids(change), (Ids_{1, 2, 3, 4, 5, 6, 8, 10, 11}));
    // The detail is the record's status text, not the result passed in; that one goes into field
    // 11.
    EXPECT_EQ(Text(change, kFieldDetail), "Testing...");
    EXPECT_EQ(Text(change, kFieldDisplay), "0 Testing...");
    StatusEntry disabled = StatusDisabledEntry(*record_, "0 OK");
    EXPECT_EQ(Ids(disabled), (Ids_{1, 2, 3, 4, 5, 8, 10, 11}));
    EXPECT_EQ(Text(disabled, kFieldState), "DISABLED");
    EXPECT_EQ(Ids(RecoveryEntry(*record_, "exec restart.sh", "0 Successfully Launched Executable")),
              (Ids_{1, 2, 3, 4, 6, 8, 10, 12}));
    // A null result drops field 12, the one difference from the ids of the launch above.
    EXPECT_EQ(Ids(RecoveryEntry(*record_, "reboot Local System", nullptr)), (Ids_{1, 2, 3, 4, 6, 8, 10}));
    EXPECT_EQ(Text(StatusEntry().Add(6, std::string(400, 'a')), 6).size(), 259u);
}

TEST_F(EntriesTest, StartupEntriesAndTheFlushOfAProfilesHistory) {
    NewMonitorStatus(nullptr);  // harmless
    // Anything but 1 must be logged as DOWN, which the second entry shows.
    record_->State = 0;
    WriteStartupEntries();
    WriteProfileInitEntry(profile_.get(), 4242);
    auto entries = ReadStatusLog(Cartridge("qvm_alrt.log"));
    // One HELLO, one entry for the single record at startup and one from WriteProfileInitEntry.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0][1], (std::pair<int32_t, std::string>{4, "HELLO"}));
    // These entries hold ids 1 to 10 without a gap, so position n holds id n + 1: position 4 is
    // the state and 6 the previous ProfileID. HELLO has ids 1, 4 and 9, so its kind is at position
    // 1.
    EXPECT_EQ(entries[1][4], (std::pair<int32_t, std::string>{5, "DOWN"}));
    EXPECT_EQ(entries[1][5], (std::pair<int32_t, std::string>{6, "LOGFILE"}));
    EXPECT_EQ(entries[1][6], (std::pair<int32_t, std::string>{7, "0"}));
    EXPECT_EQ(entries[2][6], (std::pair<int32_t, std::string>{7, "4242"}));
    MonitorProfile stranger;
    WriteProfileInitEntry(&stranger, 1);  // no record: nothing written
    EXPECT_EQ(ReadStatusLog(Cartridge("qvm_alrt.log")).size(), 3u);
}

// Writes tests/fixtures/monitor/qvm_alrt.log again:
//   cartridge_tests --gtest_also_run_disabled_tests --gtest_filter='*WriteFixtureLog*'
TEST_F(EntriesTest, DISABLED_WriteFixtureLog) {
    // The path lies in the source tree, not in the scratch folder. The old file is removed first
    // because Write appends.
    const std::string path = qvtest::SourceDir() + "/tests/fixtures/monitor/qvm_alrt.log";
    ::unlink(path.c_str());
    HelloEntry().Write(path);
    // The calls from here on follow a run in order, from start to GOODBYE; each SetStatus must
    // precede the entry that is to show it.
    record_->SetStatus("Initializing", 1);
    InitLogFileEntry(*record_, 0).Write(path);
    record_->SetStatus("Up", 0);
    InitEntry(*record_, "UP").Write(path);
    record_->SetStatus("Testing...", 0);
    StatusChangeEntry(*record_, "DOWN", "4 Cannot connect to host").Write(path);
    record_->SetStatus("Down / Verifying", 1);
    StatusDisabledEntry(*record_, "0 OK").Write(path);
    GoodbyeEntry().Write(path);
}

}  // namespace status_log_entries_test
}  // namespace
