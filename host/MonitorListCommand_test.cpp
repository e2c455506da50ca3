/*
 * Runs the quorvane program against throwaway suite folders and checks both what it prints and
 * what it leaves on disk. The fixture copies the example suite for its test, and its helpers cut a
 * printed listing back into rows and columns. One test lists, sorts and deletes in that order,
 * each step relying on the files the step before left. The other builds its own suite from two
 * older profiles, lets a listing convert them, and reads the results back with the ini command.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/ExampleSuite.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

// A suite folder holding the example protocol table and monitor profiles.
class MonitorListTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so what a test deletes is gone only
    // from its own copy.
    void SetUp() override { qvtest::CopyExampleSuite(suite_); }
    // Puts "monitor" in front of the arguments. The key file path lies in the suite folder, so the
    // runs of one test name the same key file and other tests another.
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), "monitor");
        return qvtest::RunQuorvane(args, {"QUORVANE_KEY_FILE=" + suite_ / "key"});
    }
    // The data rows of a listing: the lines after the header, before the count.
    std::vector<std::string> Rows(const std::string& out) {
        std::vector<std::string> rows;
        // Skips the header, which is the first line of the output.
        size_t start = out.find('\n') + 1;
        while (start < out.size()) {
            size_t end = out.find('\n', start);
            std::string line = out.substr(start, end - start);
            // The count line has " profile" in it but no double blank. A table row has at least
            // two blanks between its cells, so a description that contains " profile" does not end
            // the listing early.
            if (line.find(" profile") != std::string::npos && line.find("  ") == std::string::npos) break;
            rows.push_back(line);
            start = end + 1;
        }
        return rows;
    }
    // The columns of a row: the texts between runs of two or more blanks.
    static std::vector<std::string> Columns(const std::string& row) {
        std::vector<std::string> columns;
        size_t pos = 0;
        while (pos < row.size()) {
            // For "PING   n/a" the gap is found at 4, the first column is "PING", and the search
            // goes on at 7. Single blanks stay inside a column, as in "Local host ping". An empty
            // cell would merge with the blanks around it and not appear as a column.
            size_t gap = row.find("  ", pos);
            columns.push_back(row.substr(pos, gap == std::string::npos ? std::string::npos : gap - pos));
            if (gap == std::string::npos) break;
            pos = row.find_first_not_of(' ', gap);
        }
        return columns;
    }
    qvtest::TempDir suite_;
};

TEST_F(MonitorListTest, ListsSortsAndDeletes) {
    auto list = Run({"list", "--app", suite_.path()});
    ASSERT_EQ(list.status, 0) << list.err;
    // Position 0 also shows that the number and comma in front of the heading were cut off.
    EXPECT_EQ(list.out.find("Profile Description"), 0u) << list.out;
    // Exactly two blanks follow a heading only if no value in its column is longer than the
    // heading itself.
    EXPECT_NE(list.out.find("Last Time Status Changed  State  File"), std::string::npos) << list.out;
    std::vector<std::string> rows = Rows(list.out);
    ASSERT_EQ(rows.size(), 6u) << list.out;
    // Without --sort the first row is the first profile enumerated. The "1" before the file name
    // is the display state.
    EXPECT_EQ(Columns(rows[0]),
              (std::vector<std::string>{"Local host ping", "PING", "127.0.0.1", "n/a", "n/a", "1", "lert0000.amp"}))
        << rows[0];
    EXPECT_NE(list.out.find("6 profiles\n"), std::string::npos);
    // The SNMP community of the example was stored in clear: read once, now enciphered.
    EXPECT_EQ(qvtest::ReadFile(suite_ / "qvm_alrt/datfiles/lert0006.amp").find("HostDesc=public"), std::string::npos);

    auto sorted = Run({"list", "--app", suite_.path(), "--sort", "0"});
    ASSERT_EQ(sorted.status, 0) << sorted.err;
    rows = Rows(sorted.out);
    ASSERT_EQ(rows.size(), 6u);
    // Only the first and last rows are checked, enough to tell the ascending order by description
    // from the unsorted one, which starts with "Local host ping".
    EXPECT_EQ(rows[0].find("Intranet web server"), 0u) << sorted.out;
    EXPECT_EQ(rows[5].find("System log errors"), 0u) << sorted.out;
    auto byType = Run({"list", "--app", suite_.path(), "--sort", "1"});
    rows = Rows(byType.out);
    ASSERT_EQ(rows.size(), 6u);
    // The type is the second column, so the text is looked for anywhere in the row and not at its
    // start.
    EXPECT_NE(rows[0].find("Disk Space"), std::string::npos) << byType.out;
    EXPECT_NE(rows[5].find("URL"), std::string::npos) << byType.out;

    auto removed = Run({"delete", "--app", suite_.path(), "lert0002.amp"});
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out, "deleted lert0002.amp (Root file system space)\n");
    EXPECT_FALSE(qvtest::FileExists(suite_ / "qvm_alrt/datfiles/lert0002.amp"));
    auto after = Run({"list", "--app", suite_.path()});
    EXPECT_EQ(after.out.find("Root file system space"), std::string::npos);
    EXPECT_NE(after.out.find("5 profiles\n"), std::string::npos);
    // The profile is already gone, so a second delete fails with 1. The bad sort column below is a
    // usage error and gives 2.
    EXPECT_EQ(Run({"delete", "--app", suite_.path(), "lert0002.amp"}).status, 1);
    EXPECT_EQ(Run({"list", "--app", suite_.path(), "--sort", "9"}).status, 2);
}

}  // namespace

namespace {

// The list command is the only thing run on the old files before they are read back, so the
// conversion must happen during that listing. Each old profile is expected to yield one .rap file,
// and to name it in its own alert list.
TEST(MonitorConversionTest, OlderProfilesBecomeCurrentWithNamedAlertProfiles) {
    namespace fs = std::filesystem;
    qvtest::TempDir suite;
    fs::create_directories(suite / "qvm_alrt/datfiles");
    fs::copy_file(qvtest::SourceDir() + "/examples/rivid.ini", suite / "qvm_alrt/rivid.ini");
    // The old profiles carry the numbers 5 and 7, while the .rap files made from them are expected
    // to count from 0000 in the order of the profiles.
    for (const char* name : {"lert0005.amp", "lert0007.amp"})
        fs::copy_file(qvtest::SourceDir() + "/examples/monitor/old/" + name, suite / ("qvm_alrt/datfiles/" + std::string(name)));
    const std::vector<std::string> env = {"QUORVANE_KEY_FILE=" + suite / "key"};
    auto list = qvtest::RunQuorvane({"monitor", "list", "--app", suite.path()}, env);
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("Mail relay"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("Legacy web check"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("2 profiles"), std::string::npos);

    // Output is returned with its newline, which is why the expected values end in one. A failed
    // read gives "<missing>", so an absent key shows up as a plain mismatch.
    auto get = [&](const std::string& file, const char* section, const char* key) {
        auto result = qvtest::RunQuorvane({"ini", "get", suite / ("qvm_alrt/datfiles/" + file), section, key}, env);
        return result.status == 0 ? result.out : "<missing>";
    };
    // The new description is the monitor's own, "Mail relay", followed by the kind of alert.
    EXPECT_EQ(get("lert0000.rap", "Profile", "Description"), "Mail relay Email Alert Profile\n");
    EXPECT_EQ(get("lert0000.rap", "Profile", "Type"), "EMAIL\n");
    EXPECT_EQ(get("lert0000.rap", "Email", "Address"), "ops@example.net; oncall@example.net\n");
    EXPECT_EQ(get("lert0005.amp", "Profile", "MinorVersion"), "2\n");
    // Entry l0 ties the monitor to the .rap file checked above, so both sides of the link are
    // covered.
    EXPECT_EQ(get("lert0005.amp", "Alert_Email_List", "l0"), "lert0000.rap\n");
    EXPECT_EQ(get("lert0005.amp", "AlertConfig", "email"), "0\n");

    EXPECT_EQ(get("lert0001.rap", "Profile", "Description"), "Legacy web check Pager Alert Profile\n");
    EXPECT_EQ(get("lert0001.rap", "Profile", "Type"), "PAGER\n");
    EXPECT_EQ(get("lert0001.rap", "Pager", "PagerID"), "PG-4711\n");
    EXPECT_EQ(get("lert0001.rap", "Pager", "DeliveryMode"), "0\n");
    EXPECT_EQ(get("lert0007.amp", "Profile", "MinorVersion"), "2\n");
    EXPECT_EQ(get("lert0007.amp", "Monitor", "MonitorType"), "HTTP\n");
    EXPECT_EQ(get("lert0007.amp", "Alert_Pager_List", "l0"), "lert0001.rap\n");
    EXPECT_EQ(get("lert0007.amp", "AlertConfig", "pager"), "0\n");
}

}  // namespace
