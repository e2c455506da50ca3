/*
 * Checks the exported token lookup of the background report against five hand-built records. The
 * fixture points the process-wide report state at its own vector, and Value passes each request
 * through GetSummaryValueBackground, collecting both answer and status. Because state, report
 * period and time zone are global, TearDown puts them back before the next test. The cases cover
 * the values, the order of the error checks, the automatic period, the language setting and
 * unterminated fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/engine/MonitorThread.h"
#include "cartridge/reports/ReportContext.h"
#include "platform/ini/Ini.h"
#include "qvm/Reports.h"

namespace {

// Value-initialised, so fields not set here are zero; the strings must fit their arrays, as strcpy
// does not check.
qvm::MonitorDataRecord Record(const char* description, const char* host, int state, const char* status,
                              int32_t since) {
    qvm::MonitorDataRecord r{};
    std::strcpy(r.Description, description);
    std::strcpy(r.Host, host);
    std::strcpy(r.TypeName, "Ping");
    std::strcpy(r.StatusText, status);
    r.DisplayState = state;
    r.StateSinceTime = since;
    return r;
}

class BackgroundValues : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        Attach();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // The rows cover states 0, 2, 1, 7 and 3. 915440702 is 4 January 1999, 09:05:02 in UTC,
        // which is why the zone is fixed first.
        records_ = {Record("web <b>", "host&1", 0, "Up", 915440702), Record("db", "10.0.0.2", 2, "Testing...", 0),
                    Record("mail", "m", 1, "testing now", 0), Record("dns", "d", 7, "Testing...", 0),
                    Record("off", "o", 3, "Disabled", 0)};
        // The pointer holds while the vector keeps its size; tests may edit a record in place but
        // must not add any.
        qvm::TheBackgroundReport().Records = records_.data();
        qvm::TheBackgroundReport().Count = static_cast<int>(records_.size());
        std::memset(&report_, 0, sizeof report_);
        std::strcpy(report_.ReportTitle, "Nightly");
        std::memset(&context_, 0, sizeof context_);
        context_.Report = &report_;
    }
    void TearDown() override {
        // Detached here because the vector dies with the fixture and the global state would keep
        // pointing at it.
        qvm::TheBackgroundReport() = {};
        qvm::AutoReportMinutes = 0;
        ::unsetenv("TZ");
        ::tzset();
        CartridgeTest::TearDown();
    }
    std::string Value(const char* token, int row, std::string* status = nullptr) {
        // The filler would show up in a comparison if the call left the status unwritten.
        char text[64] = "untouched";
        // Copying into a string keeps the answer when the next call reuses the static buffer.
        std::string value = GetSummaryValueBackground(&context_, token, row, 0, "", text);
        if (status) *status = text;
        return value;
    }

    std::vector<qvm::MonitorDataRecord> records_;
    qvm::MemorizedReport report_;
    qvm::ReportContext context_;
};

TEST_F(BackgroundValues, EachTokenAnswersFromTheRecordOfItsRow) {
    // The lower-case token shows that names match regardless of case.
    const struct { const char* token; int row; const char* value; } cases[] = {
        {"Var_Alert_Report_Title", 0, "Nightly"},
        {"Var_Alert_Profile_Name", 0, "web <b>"},  // the script escapes, not the cartridge
        {"Var_Alert_Profile_Type", 1, "Ping"},
        {"Var_Alert_Host_Device", 0, "host&1"},
        {"Var_Alert_Status", 0, "UP"},
        {"var_alert_status", 1, "DOWN"},
        {"Var_Alert_Status", 2, "INDETERMINATE"},
        {"Var_Alert_Status", 3, "INDETERMINATE"},
        {"Var_Alert_Status", 4, "DISABLED"},
        {"Var_Alert_Last_Changed", 0, "Mon, Jan 4, 1999, 09:05:02"},
        {"Var_Alert_Last_Changed", 1, "n/a"},
        {"Var_Alert_Num_Profiles", 3, "5"},
        {"Var_Alert_Status_Description", 0, "Up"},
        {"Var_Alert_Status_Description", 1, "Down"},               // "Testing..." with state 2
        {"Var_Alert_Status_Description", 2, "Down / Verifying"},   // any case of "Testing"
        {"Var_Alert_Status_Description", 3, "Testing..."},         // another state keeps the text
        {"Var_Alert_Downtime", 0, ""},                             // a foreground token
        {"Var_Alert_Total_Alerts", 0, ""},
        {"Var_Alert_Auto_Frequency", 0, ""},                       // no automatic report
        {"Default_Report_Language", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.token) + "[" + std::to_string(c.row) + "]");
        std::string status;
        EXPECT_EQ(Value(c.token, c.row, &status), c.value);
        EXPECT_EQ(status, "TOKEN RETREIVED SUCCESSFULLY");
    }
    // The clock moves, so just the shape is checked: " at " starts 12 characters before the end,
    // leaving eight for the time.
    EXPECT_EQ(Value("Var_Alert_Date_And_Time", 0).find(" at "), Value("Var_Alert_Date_And_Time", 0).size() - 12);
}

TEST_F(BackgroundValues, ARowPastTheRecordsIsARetrievalErrorAndAnUnknownNameIsBad) {
    // With five records, row 5 is the first one past the end.
    const struct { const char* token; int row; const char* status; } cases[] = {
        {"Var_Alert_Report_Title", 5, "TOKEN RETRIEVAL ERROR"},
        {"Var_Alert_Status", -1, "TOKEN RETRIEVAL ERROR"},
        {"Var_Alert_Nonsense", 0, "BAD"},
        {"Var_Alert_Nonsense", 99, "BAD"},
        {"", 0, "BAD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        std::string status;
        EXPECT_EQ(Value(c.token, c.row, &status), "");
        EXPECT_EQ(status, c.status);
    }
    // With the state cleared, even row 0 has no record.
    qvm::TheBackgroundReport() = {};
    std::string status;
    EXPECT_EQ(Value("Var_Alert_Status", 0, &status), "");
    EXPECT_EQ(status, "TOKEN RETRIEVAL ERROR");
}

TEST_F(BackgroundValues, AutoFrequencyIsHalfThePeriodInSecondsOnlyForTheAutomaticReport) {
    qvm::AutoReportMinutes = 5;
    // The period is set but the context is not a background one, so the answer is empty; the last
    // check reverses this, with zero minutes in a background context.
    EXPECT_EQ(Value("Var_Alert_Auto_Frequency", 0), "");
    context_.Background = 1;
    EXPECT_EQ(Value("Var_Alert_Auto_Frequency", 0), "150");
    qvm::AutoReportMinutes = 0;
    EXPECT_EQ(Value("Var_Alert_Auto_Frequency", 0), "");
}

TEST_F(BackgroundValues, DefaultLanguageIsTheCartridgeSettingOrEmpty) {
    EXPECT_EQ(Value("Default_Report_Language", 1), "");
    qv::ini::Write(Cartridge("qvm_alrt.ini"), "Language", "Report", "GERMAN");
    // The second call sees the new setting at once, so the language is not cached from the first.
    EXPECT_EQ(Value("Default_Report_Language", 1), "GERMAN");
}

TEST_F(BackgroundValues, ALongValueIsCutToTheBufferAndStaysTerminated) {
    std::string title(600, 'T');
    std::strcpy(report_.ReportTitle, title.substr(0, 255).c_str());
    // Fills the terminator's place too, so the field's size of 256 is what ends the value.
    std::memset(records_[0].Description, 'D', sizeof records_[0].Description);  // no terminator
    EXPECT_EQ(Value("Var_Alert_Report_Title", 0), title.substr(0, 255));
    EXPECT_EQ(Value("Var_Alert_Profile_Name", 0), std::string(256, 'D'));
}

}  // namespace
