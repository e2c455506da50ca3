/*
 * Checks how a report request is written to and read from an .AMR file, how a new file gets its
 * number, and how a URL's prefix maps to a type. The MemorizedReports tests run after the fixture
 * is set up and attached, and reach their files through the Dat and Cartridge paths. The
 * ReportUrlType test needs no fixture because its function takes just a string.
 */
#include "cartridge/reports/MemorizedReport.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cartridge/CartridgeTestFixture.h"
#include "platform/ini/Ini.h"

namespace {

class MemorizedReports : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        Attach();
    }
};

TEST_F(MemorizedReports, ValuesOutOfRangeReadTheDefaults) {
    // The first two rows lie outside the ranges on either side. The third holds 3, 5 and 3, which
    // are still accepted. The last has a letter, an empty value and no [SaveAs] section, and all
    // three read as defaults.
    const struct { const char* body; int reportType, timeRange, urlType; } cases[] = {
        {"[Content]\r\nReportType=7\r\nTimeRange=9\r\n[SaveAs]\r\nURLType=2\r\n", 1, 0, 0},
        {"[Content]\r\nReportType=0\r\nTimeRange=-1\r\n[SaveAs]\r\nURLType=4\r\n", 1, 0, 0},
        {"[Content]\r\nReportType=3\r\nTimeRange=5\r\n[SaveAs]\r\nURLType=3\r\n", 3, 5, 3},
        {"[Content]\r\nReportType=x\r\nTimeRange=\r\n", 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Each row overwrites the same file. Read still answers 1 for bad values, since its answer
        // tells whether the file was there, not whether its contents were usable.
        qvtest::WriteFile(Dat("ALERT0.AMR"), c.body);
        qvm::MemorizedReport report;
        EXPECT_EQ(qvm::MemorizedReport::Read(&report, Dat("ALERT0.AMR").c_str()), 1);
        EXPECT_EQ(report.ReportType, c.reportType);
        EXPECT_EQ(report.TimeRange, c.timeRange);
        EXPECT_EQ(report.URLType, c.urlType);
    }
}

TEST_F(MemorizedReports, AMissingFileAnswersZeroWithTheDefaultsAndItsName) {
    qvm::MemorizedReport report;
    // Filling the record with 'x' proves that Read sets the defaults itself. Without it, a field
    // that Read left alone could pass by chance.
    std::memset(&report, 'x', sizeof report);
    EXPECT_EQ(qvm::MemorizedReport::Read(&report, Dat("missing.AMR").c_str()), 0);
    EXPECT_STREQ(report.FileName, Dat("missing.AMR").c_str());
    EXPECT_STREQ(report.SaveReportAs, "");
    EXPECT_STREQ(report.SaveToPassword, "");
    EXPECT_EQ(report.ReportType, 1);
    EXPECT_EQ(report.TimeRange, 0);
    EXPECT_EQ(report.URLType, 0);
}

TEST_F(MemorizedReports, WrittenAndReadBackWithThePasswordNeverInClearText) {
    qvm::MemorizedReport report;
    // Zeroing ends every string field and leaves those not set below empty.
    std::memset(&report, 0, sizeof report);
    std::strcpy(report.Description, "Weekly summary");
    std::strcpy(report.SaveReportAs, "ftp://reports.example/alerts/summary.htm");
    report.URLType = 1;
    std::strcpy(report.SaveToUserName, "uploader");
    std::strcpy(report.SaveToPassword, "s3cret-pass");
    std::strcpy(report.ReportLanguage, "(Default)");
    std::strcpy(report.ReportStyle, "Corporate");
    std::strcpy(report.ReportTitle, "All devices");
    report.ReportType = 3;
    report.TimeRange = 4;
    const std::string path = Dat("ALERT3.AMR");
    ASSERT_EQ(qvm::MemorizedReport::Write(&report, path.c_str()), 1);
    const std::string text = qvtest::ReadFile(path);
    // The key is looked for as well, because a file that left the password out altogether would
    // also pass the first check.
    EXPECT_EQ(text.find("s3cret-pass"), std::string::npos);
    EXPECT_NE(text.find("SaveToPassword="), std::string::npos);
    EXPECT_NE(text.find("ReportType=3\r\n"), std::string::npos);

    qvm::MemorizedReport back;
    ASSERT_EQ(qvm::MemorizedReport::Read(&back, path.c_str()), 1);
    EXPECT_STREQ(back.Description, "Weekly summary");
    EXPECT_STREQ(back.SaveReportAs, report.SaveReportAs);
    EXPECT_EQ(back.URLType, 1);
    EXPECT_STREQ(back.SaveToUserName, "uploader");
    // Read has to undo whatever form Write gave the password, so the caller gets the clear text
    // back.
    EXPECT_STREQ(back.SaveToPassword, "s3cret-pass");
    EXPECT_STREQ(back.ReportLanguage, "(Default)");
    EXPECT_STREQ(back.ReportStyle, "Corporate");
    EXPECT_STREQ(back.ReportTitle, "All devices");
    EXPECT_EQ(back.ReportType, 3);
    EXPECT_EQ(back.TimeRange, 4);
}

TEST_F(MemorizedReports, NewNamesTakeTheFirstFreeNumberInAnyCase) {
    EXPECT_EQ(qvm::NewMemorizedReportPath(), Dat("ALERT0.AMR"));
    // The lower-case file blocks number 0 and the other blocks 2, so the gap at 1 is answered
    // rather than 3.
    qvtest::WriteFile(Dat("alert0.amr"), "");
    qvtest::WriteFile(Dat("ALERT2.AMR"), "");
    EXPECT_EQ(qvm::NewMemorizedReportPath(), Dat("ALERT1.AMR"));
    // This name is counted in another folder, so the files made under Dat do not matter and the
    // number is 0 again.
    EXPECT_EQ(qvm::NewMemorizedReportFileName(), Cartridge("ALERT0.AMR"));
}

TEST(ReportUrlType, PrefixesAreFoundWithoutRegardToCaseAndNoneIsHttp) {
    // A plain path and an empty string have no known prefix and share type 2 with http.
    const struct { const char* url; int type; } cases[] = {
        {"file:///c:/r.htm", 0}, {"FTP://h/r.htm", 1}, {"mailto:a@b/r.htm", 3},
        {"http://h/r", 2},       {"c:\\r.htm", 2},      {"", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(qvm::GetReportUrlType(c.url), c.type) << c.url;
    EXPECT_EQ(qvm::GetReportUrlType(nullptr), 2);
}

}  // namespace
