/*
 * Tests the JSON-lines journal reader through its public interface, and the mapping functions
 * beside it. Each reader test writes a file into a temporary folder, opens it, seeks to a start
 * time and walks the entries with Next. Between them they cover the streaming across blocks, the
 * accepted forms of a field, and the count of lines passed over as no entries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/services/EventJournal.h"
#include "tests/support/TempDir.h"

namespace {
namespace json_journal_test {

using namespace qv::services;

// The message goes in unescaped, so it must hold no quotes, backslashes or control characters.
std::string Entry(uint64_t usec, const std::string& message) {
    return "{\"__REALTIME_TIMESTAMP\":\"" + std::to_string(usec) + "\",\"MESSAGE\":\"" + message + "\"}";
}

std::vector<std::string> Messages(JournalReader& journal, uint64_t since) {
    std::vector<std::string> out;
    // EXPECT and not ASSERT, since an ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(journal.SeekRealtime(since));
    JournalEntry entry;
    while (journal.Next(&entry) == 1) out.emplace_back(entry.Message);
    return out;
}

// The reader fetches blocks of 1 MiB, so a line may start in one block and end in a later one, and
// the 3 MiB message needs several reads before its line end turns up.
TEST(JsonJournalTest, LinesAcrossBlocksLongLinesAndALastLineWithoutItsEnd) {
    qvtest::TempDir dir;
    const std::string filler(1000, 'f');
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {  // about 3 MB: lines cross the blocks
        text += Entry(1000 + i, filler + std::to_string(i)) + "\n";
        expected.push_back(filler + std::to_string(i));
    }
    const std::string huge(3 << 20, 'h');  // longer than a block
    // The carriage return and the two blank lines must neither yield entries nor count as skipped.
    text += Entry(9000, huge) + "\r\n\n   \n";
    expected.push_back(huge);
    text += Entry(9001, "last");
    expected.push_back("last");
    qvtest::WriteFile(dir / "j.json", text);
    std::string error;
    auto journal = OpenJsonJournal(dir / "j.json", &error);
    ASSERT_TRUE(journal) << error;
    EXPECT_EQ(Messages(*journal, 0), expected);
    // Seeking rewinds the file and clears the end state. The first 3000 entries, stamped 1000 to
    // 3999, are passed over as too early, which does not count as skipped either.
    EXPECT_EQ(Messages(*journal, 9000), (std::vector<std::string>{huge, "last"})) << "a second walk";
    EXPECT_EQ(journal->Skipped(), 0u);
}

// Two lines are entries and five are not: a bad escape, a time that is no number, an array instead
// of an object, a nested object and a string without its end.
TEST(JsonJournalTest, FieldFormsAndLinesThatAreNoEntries) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "j.json",
                      "{\"__REALTIME_TIMESTAMP\":5,\"PRIORITY\":\"9\",\"SYSLOG_FACILITY\":\"24\",\"MESSAGE\":null}\n"
                      "{ \"__REALTIME_TIMESTAMP\" : \"6\" , \"SYSLOG_IDENTIFIER\" : [\"one\",\"two\"], "
                      "\"MESSAGE\":\"\\ud83d\\ude00 \\\\ \\/\", \"PRIORITY\":\"4\", \"PRIORITY\":\"1\"}\n"
                      "{\"__REALTIME_TIMESTAMP\":\"7\",\"MESSAGE\":\"bad escape \\q\"}\n"
                      "{\"__REALTIME_TIMESTAMP\":\"x7\"}\n"
                      "[1,2]\n"
                      "{\"__REALTIME_TIMESTAMP\":\"8\",\"X\":{\"nested\":1}}\n"
                      "{\"__REALTIME_TIMESTAMP\":\"9\",\"MESSAGE\":\"unterminated}\n");
    std::string error;
    auto journal = OpenJsonJournal(dir / "j.json", &error);
    ASSERT_TRUE(journal);
    ASSERT_TRUE(journal->SeekRealtime(0));
    JournalEntry entry;
    ASSERT_EQ(journal->Next(&entry), 1);
    EXPECT_EQ(entry.RealtimeUsec, 5u);
    // PRIORITY 9 and SYSLOG_FACILITY 24 lie above the limits of 7 and 23, so both fields stay -1
    // while the entry itself is kept.
    EXPECT_EQ(entry.Priority, -1) << "out of range";
    EXPECT_EQ(entry.Facility, -1);
    EXPECT_FALSE(entry.HasMessage) << "null";
    ASSERT_EQ(journal->Next(&entry), 1);
    EXPECT_EQ(entry.Identifier, "one");
    // The surrogate pair d83d de00 joins to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes
    // four bytes in UTF-8.
    EXPECT_EQ(entry.Message, "\xf0\x9f\x98\x80 \\ /");
    EXPECT_EQ(entry.Priority, 4) << "the first of a repeated field";
    EXPECT_EQ(journal->Next(&entry), 0);
    EXPECT_EQ(journal->Skipped(), 5u);

    EXPECT_FALSE(OpenJsonJournal(dir / "missing.json", &error));
    EXPECT_NE(error.find("missing.json"), std::string::npos);
    // Opening a folder for reading succeeds, so the reader has to check the file type to refuse
    // it.
    EXPECT_FALSE(OpenJsonJournal(dir.path(), &error)) << "a folder";
}

TEST(JournalMappingTest, LogsTypesAndCategories) {
    EXPECT_EQ(EventLogOfFacility(4), kSecurityLog);
    EXPECT_EQ(EventLogOfFacility(10), kSecurityLog);
    for (int f : {0, 3, 5, 9}) EXPECT_EQ(EventLogOfFacility(f), kSystemLog) << f;
    for (int f : {-1, 1, 2, 16, 23}) EXPECT_EQ(EventLogOfFacility(f), kApplicationLog) << f;
    // Indexed by priority, 0 to 7.
    const int types[] = {1, 1, 1, 1, 2, 4, 4, 4};
    for (int p = 0; p < 8; ++p) EXPECT_EQ(EventTypeOfPriority(p), types[p]) << p;
    EXPECT_EQ(EventTypeOfPriority(-1), 0);
    EXPECT_STREQ(FacilityName(10), "authpriv");
    EXPECT_STREQ(FacilityName(23), "local7");
    EXPECT_EQ(FacilityName(-1), nullptr);
    EXPECT_EQ(FacilityName(24), nullptr);
}

}  // namespace json_journal_test
}  // namespace
