/*
 * Writes entries to logs in temporary folders and reads them back through ReadAll, which runs the
 * whole reading cycle of opening, fetching, freeing and closing. Some tests also look at the raw
 * bytes of the file, or put hand-written lines in it to see which ones the reader drops. The last
 * two cover appending from two processes at once and going on after the log file was deleted.
 */
#include "platform/statuslog/StatusLog.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace {
namespace status_log_test {

// Builds a writer's record. The zeroed record and the copy of at most 259 characters keep the text
// terminated, so a text of 300 characters is already cut here, before the library sees it.
QVLS_Field Field(int32_t id, const std::string& text) {
    QVLS_Field field{};
    field.id = id;
    std::strncpy(field.text, text.c_str(), sizeof field.text - 1);
    return field;
}

struct Entry {
    std::vector<int32_t> ids;
    std::vector<std::string> texts;
    int32_t time = 0;
};

// Collects the entries the reader accepts, in file order. A log that cannot be opened gives an
// empty list, just like one without entries, so callers check the size they expect.
std::vector<Entry> ReadAll(const std::string& path) {
    std::vector<Entry> entries;
    QVLS_LogRecord log;
    if (!QVLS_LogStatusFileStartup(path.c_str(), &log)) return entries;
    char work[512];
    uint32_t unused;
    int count = 0;
    while (QVLS_ReadField* fields = QVLS_ReadEntryFromLogStatusFile(nullptr, &log, 0, &unused, 4, &count, work)) {
        Entry entry;
        // The reader returns no entry without fields, so fields[0] exists; each field of an entry
        // repeats the entry's time.
        entry.time = fields[0].time;
        for (int i = 0; i < count; ++i) {
            entry.ids.push_back(fields[i].id);
            entry.texts.emplace_back(fields[i].text);
            EXPECT_EQ(fields[i].time, entry.time);
        }
        // Each entry is an allocation of its own that the caller must free before fetching the
        // next.
        QVLS_FreeMemory(&fields, count);
        EXPECT_EQ(fields, nullptr);
        entries.push_back(entry);
    }
    QVLS_LogStatusFileCleanup(&log);
    return entries;
}

TEST(StatusLog, EntriesComeBackWithIdsTextsAndTime) {
    qvtest::TempDir dir;
    std::string log = dir / "qvm_alrt.log";
    QVLS_Field hello[] = {Field(1, "monitor-host"), Field(4, "HELLO"), Field(9, "ops")};
    QVLS_Field odd[] = {Field(6, "tab\there\r\nnext line\\end"), Field(11, std::string(300, 'x'))};
    // Taken before the writes, so that the stored time can be bracketed between two clock readings
    // in whole seconds.
    int32_t before = static_cast<int32_t>(std::time(nullptr));
    ASSERT_EQ(QVLS_WriteEntryIntoLogStatusFile(0, hello, 3, 0, log.c_str(), 0), 1);
    ASSERT_EQ(QVLS_WriteEntryIntoLogStatusFile(0, odd, 2, 0, log.c_str(), 0), 1);
    // An entry without fields is refused and must leave no line behind; the count of two entries
    // below depends on that.
    EXPECT_EQ(QVLS_WriteEntryIntoLogStatusFile(0, odd, 0, 0, log.c_str(), 0), 0);
    const std::string text = qvtest::ReadFile(log);
    EXPECT_NE(text.find("\t1=monitor-host\t4=HELLO\t9=ops\r\n"), std::string::npos) << text;
    // The raw file shows the escapes: a tab inside a text is stored as a backslash and a t, so a
    // real tab can only start a field.
    EXPECT_NE(text.find("\t6=tab\\there\\r\\nnext line\\\\end\t11=" + std::string(259, 'x') + "\r\n"),
              std::string::npos);  // a stored text keeps 259 characters

    std::vector<Entry> entries = ReadAll(log);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].ids, (std::vector<int32_t>{1, 4, 9}));
    EXPECT_EQ(entries[0].texts[1], "HELLO");
    EXPECT_GE(entries[0].time, before);
    EXPECT_LE(entries[0].time, static_cast<int32_t>(std::time(nullptr)));
    EXPECT_EQ(entries[1].texts[0], "tab\there\r\nnext line\\end");
    EXPECT_EQ(entries[1].texts[1], std::string(255, 'x'));  // a read record holds 255 and the time
}

TEST(StatusLog, DamagedLinesAreSkipped) {
    qvtest::TempDir dir;
    std::string log = dir / "qvm_alrt.log";
    // The second line has no time and the third no numeric id, so both are skipped. The last one
    // would parse, but without its line feed the reader takes it as the end of the log.
    qvtest::WriteFile(log,
                      "1700000000\t4=HELLO\r\n"
                      "garbage without fields\r\n"
                      "1700000001\tx=bad id\r\n"
                      "1700000002\t4=INIT\t8=12\r\n"
                      "1700000003\t4=STATUS\t8=1");  // a writer died in the middle of its line
    std::vector<Entry> entries = ReadAll(log);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].time, 1700000000);
    EXPECT_EQ(entries[1].texts, (std::vector<std::string>{"INIT", "12"}));
    QVLS_LogRecord missing;
    EXPECT_EQ(QVLS_LogStatusFileStartup((dir / "none.log").c_str(), &missing), 0);
}

TEST(StatusLog, ANumberOutOfRangeMakesTheLineDamaged) {
    qvtest::TempDir dir;
    std::string log = dir / "qvm_alrt.log";
    // Each bad number is just past a limit or would look valid if it wrapped: 18446744073709551621
    // is 2^64 + 5 and 4294967300 is 2^32 + 4. In the line with time 1700000002 the first field is
    // good, yet the bad second id discards the whole line.
    qvtest::WriteFile(log,
                      "1700000000\t4=FIRST\r\n"
                      "1234567890123456789012345\t4=HUGE TIME\r\n"
                      "18446744073709551621\t4=TIME WRAPS TO 5\r\n"
                      "2147483648\t4=TIME ONE PAST ITS FIELD\r\n"
                      "1700000001\t1234567890123456789012345=huge id\r\n"
                      "1700000002\t4=OK\t4294967300=id wraps to 4\r\n"
                      "1700000003\t-2147483649=id one below its field\r\n"
                      "2147483647\t2147483647=largest\t-2147483648=smallest\r\n");
    std::vector<Entry> entries = ReadAll(log);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].texts, (std::vector<std::string>{"FIRST"}));
    EXPECT_EQ(entries[1].time, INT32_MAX);
    // A negative id may have the magnitude 2147483648, one more than a positive one, so both ends
    // of the 32-bit range are read.
    EXPECT_EQ(entries[1].ids, (std::vector<int32_t>{INT32_MAX, INT32_MIN}));
}

TEST(StatusLog, TwoProcessesAppendingLeaveWholeEntries) {
    qvtest::TempDir dir;
    std::string log = dir / "qvm_alrt.log";
    const std::string text(200, 'p');
    // The fork comes before the first write to this log, so each process opens the file for
    // itself. A descriptor inherited across fork would share one flock, and the two would not
    // exclude each other.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    auto append = [&](const char* who) {
        for (int i = 0; i < 1000; ++i) {
            QVLS_Field fields[] = {Field(4, "STATUS"), Field(2, who), Field(8, std::to_string(i)), Field(11, text)};
            if (!QVLS_WriteEntryIntoLogStatusFile(0, fields, 4, 0, log.c_str(), 0)) return false;
        }
        return true;
    };
    // _exit ends the child without running destructors or the rest of the test program, so its
    // copy of dir is not destroyed while the parent still works there.
    if (child == 0) ::_exit(append("child") ? 0 : 1);
    EXPECT_TRUE(append("parent"));
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit status 0 means all 1000 writes of the child succeeded; waiting for it also makes the
    // log complete before it is read.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<Entry> entries = ReadAll(log);
    ASSERT_EQ(entries.size(), 2000u);
    int parent = 0, fromChild = 0;
    // How the two writers' entries alternate is left open; only whole entries and the totals are
    // checked.
    for (const Entry& entry : entries) {
        ASSERT_EQ(entry.ids, (std::vector<int32_t>{4, 2, 8, 11}));
        ASSERT_EQ(entry.texts[3], text);
        (entry.texts[1] == "parent" ? parent : fromChild)++;
    }
    EXPECT_EQ(parent, 1000);
    EXPECT_EQ(fromChild, 1000);
}

TEST(StatusLog, AClearedLogIsStartedAgain) {
    qvtest::TempDir dir;
    std::string log = dir / "qvm_alrt.log";
    QVLS_Field first[] = {Field(4, "HELLO")};
    ASSERT_EQ(QVLS_WriteEntryIntoLogStatusFile(0, first, 1, 0, log.c_str(), 0), 1);
    ::unlink(log.c_str());  // the log files were cleared
    QVLS_Field second[] = {Field(4, "GOODBYE")};
    // The library still holds the deleted file open from the first write. It sees that the link
    // count is 0, creates the file again and writes there, so only GOODBYE is found.
    ASSERT_EQ(QVLS_WriteEntryIntoLogStatusFile(0, second, 1, 0, log.c_str(), 0), 1);
    std::vector<Entry> entries = ReadAll(log);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].texts[0], "GOODBYE");
}

}  // namespace status_log_test
}  // namespace
