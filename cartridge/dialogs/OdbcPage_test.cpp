/*
 * Tests the ODBC page, its data source dialog, the connection string helpers and the custom query
 * dialog. The plain tests call the text functions with tables of cases and need no window. The
 * fixture tests show the page on a profile of type kOdbc and queue the user's steps in the script
 * before pressing a button, since the modal dialog runs inside that press. Calls queued between
 * the steps look at the open dialog. The tests that list or connect to real sources need the
 * private ODBC setup and are left early without it.
 */
#include "cartridge/dialogs/OdbcPage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "cartridge/dialogs/CustomQueryDialog.h"
#include "cartridge/dialogs/DetailPageTestFixture.h"
#include "cartridge/dialogs/OdbcDataSourceDialog.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/OdbcProbe.h"
#include "platform/ui/PropertySheet.h"
#include "tests/support/Ci.h"
#include "tests/support/OdbcDataSources.h"
#include "tests/support/TempDir.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// Each test gets its own profile and its own temporary directory for database files.
class OdbcPageTest : public qvmtest::DetailPageTest {
protected:
    void SetUp() override {
        DetailPageTest::SetUp();
        Settings().SetType(kOdbc);
    }
    // A data source of the test's own on an SQLite file.
    std::string AddSource() {
        // An empty name tells the caller that no private ODBC setup could be used, and nothing is
        // registered in that case.
        if (!qvtest::UsePrivateOdbcIni()) return {};
        static int count = 0;
        // The process number keeps parallel runs apart, and the counter keeps sources of one run
        // apart, as in qvtest-4711-1 and qvtest-4711-2.
        const std::string name = "qvtest-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
        EXPECT_TRUE(qvtest::AddSqliteDataSource(name, dir.path() + name + ".db"));
        return name;
    }
    qvtest::TempDir dir;
};

TEST(OdbcConnectionText, ValuesComeFromTheirKeywordsOnly) {
    struct Case {
        const char* connection;
        const char* dsn;
        const char* uid;
        const char* pwd;
    } cases[] = {
        {"DSN=qvtest;UID=scott;PWD=tiger", "qvtest", "scott", "tiger"},
        {"DSN=qvtest;Database=/tmp/a.db;Timeout=100", "qvtest", "", ""},
        {"dsn=Lower;uid=u;", "Lower", "u", ""},
        // A keyword inside another's name or value is not that keyword.
        {"ODSN=x;Database=PWD=y;DSN=real", "real", "", ""},
        // Braced values keep their ";" and lose their braces.
        {"DSN={a;b};PWD={p;w};UID=me", "a;b", "me", "p;w"},
        {"", "", "", ""},
    };
    // Each string is searched for all three keywords, so a row also proves which ones must come
    // back empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connection);
        EXPECT_EQ(ConnectionValue(c.connection, "DSN"), c.dsn);
        EXPECT_EQ(ConnectionValue(c.connection, "UID"), c.uid);
        EXPECT_EQ(ConnectionValue(c.connection, "PWD"), c.pwd);
    }
}

TEST(OdbcConnectionText, AValueCannotAddAKeyword) {
    std::string connection, why;
    ASSERT_TRUE(BuildOdbcConnection("qvtest", "me", "a;DRIVER=/tmp/evil.so", &connection, &why));
    // The ";" puts the password in braces, so what looks like a second attribute stays part of the
    // PWD value.
    EXPECT_EQ(connection, "DSN=qvtest;UID=me;PWD={a;DRIVER=/tmp/evil.so};");
    // The search steps over the braced value as a whole, finds the last ";" at the end of the
    // string and stops there, so DRIVER is not found.
    EXPECT_EQ(ConnectionValue(connection, "DRIVER"), "");
    ASSERT_TRUE(BuildOdbcConnection("qvtest", "", "", &connection, &why));
    EXPECT_EQ(connection, "DSN=qvtest;");
    // An opening brace, a closing brace inside a value and a closing brace alone are each tried as
    // password and as data source name.
    for (const char* bad : {"a}b", "{x", "}"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(BuildOdbcConnection("qvtest", "", bad, &connection, &why));
        EXPECT_FALSE(BuildOdbcConnection(bad, "", "", &connection, &why));
        EXPECT_NE(why.find("may not hold"), std::string::npos);
    }
}

TEST_F(OdbcPageTest, SavesTheThreeFieldsAndAcceptsADataSourceWithoutALogin) {
    // A port is set only to show that saving this page leaves it alone.
    Settings().SetPort(77);
    auto page = Show(kOdbcPageDialog, OdbcPageDlgProc);
    EXPECT_TRUE(page->control(kOdbcPasswordEdit)->password);
    EXPECT_EQ(page->control(kDataSourceEdit)->limit, 80u);
    page->SetText(kDataSourceEdit, "qvtest");
    page->SetText(kOdbcAccountEdit, "");
    page->SetText(kOdbcPasswordEdit, "");
    // The validation reads the stored settings, not the edits, so each change to the edits is
    // saved before it is checked.
    SaveOdbcPage(*page, profile);
    EXPECT_EQ(Settings().GetHostName(), "qvtest");
    EXPECT_EQ(Settings().GetUserName(), "");
    EXPECT_EQ(Settings().GetPort(), 77);
    EXPECT_TRUE(ValidateOdbcPage(*page, profile));
    EXPECT_TRUE(script.boxes.empty());

    // The account name is filled in this time, which shows that a login does not make up for a
    // missing data source name.
    page->SetText(kDataSourceEdit, "");
    page->SetText(kOdbcAccountEdit, "scott");
    SaveOdbcPage(*page, profile);
    EXPECT_FALSE(ValidateOdbcPage(*page, profile));
    EXPECT_EQ(TakeBox(), "Invalid Profile Data: You must enter a valid ODBC data source name.");
    EXPECT_EQ(page->focus(), kDataSourceEdit);
    // The registered validator is the page's.
    EXPECT_FALSE(ValidateTypePage(*page, profile, kWizardMode));
    EXPECT_EQ(TakeBox(), "Invalid Profile Data: You must enter a valid ODBC data source name.");
}

TEST_F(OdbcPageTest, BrowseListsTheDataSourcesAndTakesTheCompletedConnectionWithoutAPassword) {
    const std::string name = AddSource();
    if (name.empty()) QVTEST_SKIP_OUTSIDE_CI("the SQLite ODBC driver is not installed");
    ASSERT_TRUE(OdbcAvailable());
    // The stored login differs from anything the new source returns, so edits left unchanged after
    // Browse would be noticed.
    Settings().SetHostName("old");
    Settings().SetUserName("someone");
    Settings().SetPassword("Old-Secret-9");
    auto page = Show(kOdbcPageDialog, OdbcPageDlgProc);
    EXPECT_TRUE(page->control(kOdbcBrowseButton)->enabled);
    std::vector<std::string> listed;
    std::string dump;
    // Runs first, while the dialog is open and before any input changes it. The captured locals
    // are still alive then, because the script is played inside the Press below.
    script.AddCall([&](Ui& u) {
        dump = u.DescribeText(u.Top());
        if (auto* d = dynamic_cast<Dialog*>(u.Find(u.Top())))
            for (const auto& item : d->itemList(kDataSourceList)->items()) listed.push_back(item.text);
    });
    // Selects by row text, as the position depends on the other sources defined on the machine.
    script.AddInput(kDataSourceList, "select", name);
    // No password: the completed connection string has no "PWD=".
    script.AddInput(kDataSourcePassword, "set", "");
    script.Press("OK");
    ASSERT_TRUE(page->Press(kOdbcBrowseButton));
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end());
    // The stored password went to the dialog but is never shown in clear.
    EXPECT_EQ(dump.find("Old-Secret-9"), std::string::npos) << dump;
    // The name has come back through the driver's completed string, so this also covers
    // ConnectionValue on real driver output.
    EXPECT_EQ(page->Text(kDataSourceEdit), name);
    // The completed string has no login: the page's edits are cleared.
    EXPECT_EQ(page->Text(kOdbcAccountEdit), "");
    EXPECT_EQ(page->Text(kOdbcPasswordEdit), "");
    // Only the edits changed; the profile waits for the page's save.
    EXPECT_EQ(Settings().GetHostName(), "old");
    EXPECT_EQ(Settings().GetPassword(), "Old-Secret-9");
}

TEST_F(OdbcPageTest, ASourceThatCannotBeReachedShowsTheDriversMessageWithoutThePassword) {
    if (!qvtest::UsePrivateOdbcIni()) QVTEST_SKIP_OUTSIDE_CI("the SQLite ODBC driver is not installed");
    const std::string name = "qvbroken-" + std::to_string(::getpid());
    // The driver library named here does not exist, so the source is listed but the connection
    // fails on any machine.
    ASSERT_TRUE(qvtest::AddOdbcDataSource(name, {{"Driver", "/nonexistent/libnothing.so"}}));
    auto page = Show(kOdbcPageDialog, OdbcPageDlgProc);
    page->SetText(kDataSourceEdit, "kept");
    script.AddInput(kDataSourceList, "select", name);
    script.AddInput(kDataSourcePassword, "type", "Top-Secret-7");
    // The failed connection leaves the dialog open, so the script can go on with the message box
    // and then needs Cancel to close it.
    script.AddInput(IDOK, "click");
    script.AddCall([&](Ui&) {
        // A failed ASSERT_EQ leaves only this call; it still keeps boxes[0] from being read when
        // there is no box.
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].title, "ODBC Data Source");
        EXPECT_NE(script.boxes[0].text.find("Unable to connect"), std::string::npos);
        EXPECT_EQ(script.boxes[0].text.find("Top-Secret-7"), std::string::npos);
    });
    script.Press("Cancel");
    ASSERT_TRUE(page->Press(kOdbcBrowseButton));
    EXPECT_TRUE(script.Finished()) << script.error();
    // The edit keeps its text because Browse returns early unless the dialog ended with IDOK.
    EXPECT_EQ(page->Text(kDataSourceEdit), "kept");
}

TEST(CustomQueryCheck, OnlyAnEnabledQueryMustBeginWithSelect) {
    struct Case {
        bool enabled;
        const char* query;
        const char* refusal;
    } cases[] = {
        {true, "select count(*) from t", ""},
        {true, "SeLeCt 1", ""},
        {true, "SELECT 1; DROP TABLE t", ""},  // a hint only: the monitor runs one statement, read-only
        {true, " select 1", "Only SQL Query statements are allowed. \nEnter a valid SQL Query."},
        {true, "delete from t", "Only SQL Query statements are allowed. \nEnter a valid SQL Query."},
        {true, "", "Enter a valid SQL Query."},
        {false, "", ""},
        {false, "delete from t", ""},
    };
    // The text must start with "select" in any case of letters, so a single leading space is
    // refused. An empty query has its own message, and a disabled query passes whatever it holds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(QueryRefusal(c.enabled, c.query), c.refusal);
    }
}

TEST_F(OdbcPageTest, TheQueryDialogRefusesAnythingButSelectAndStoresADisabledQueryAsItStands) {
    auto page = Show(kOdbcPageDialog, OdbcPageDlgProc);
    // Set after the page is shown: the query dialog reads the settings when it is opened, not when
    // the page is filled.
    Settings().EnableODBCQuery = false;
    Settings().ODBCQuery = "select 1";
    // Refused, then accepted in the same dialog.
    script.AddCall([&](Ui& u) {
        auto* d = dynamic_cast<Dialog*>(u.Find(u.Top()));
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->control(kQueryEdit)->enabled);
        EXPECT_EQ(d->control(kQueryEdit)->limit, 2047u);
    });
    // The box is ticked before the text is entered, because the edit starts disabled for a query
    // that is not enabled.
    script.AddInput(kEnableQueryCheck, "check", "1");
    script.AddInput(kQueryEdit, "set", "delete from t");
    script.AddInput(IDOK, "click");
    // Looks at the settings while the dialog is still open: a refusal must store neither the tick
    // nor the text.
    script.AddCall([&](Ui&) {
        EXPECT_EQ(TakeBox(), "Invalid Query: Only SQL Query statements are allowed. \nEnter a valid SQL Query.");
        EXPECT_FALSE(Settings().EnableODBCQuery);
        EXPECT_EQ(Settings().ODBCQuery, "select 1");
    });
    // The second try goes into the same dialog, so a refusal has to leave it usable.
    script.AddInput(kQueryEdit, "set", "select count(*) from t");
    script.Press("OK");
    ASSERT_TRUE(page->Press(kOdbcQueryButton));
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_TRUE(Settings().EnableODBCQuery);
    EXPECT_EQ(Settings().ODBCQuery, "select count(*) from t");

    // Unticked: the text in the edit is stored, even a refused one.
    script.AddInput(kQueryEdit, "set", "delete from t");
    script.AddInput(kEnableQueryCheck, "check", "0");
    script.Press("OK");
    ASSERT_TRUE(page->Press(kOdbcQueryButton));
    EXPECT_TRUE(script.Finished()) << script.error();
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_FALSE(Settings().EnableODBCQuery);
    EXPECT_EQ(Settings().ODBCQuery, "delete from t");

    // Cancel changes nothing.
    script.AddInput(kEnableQueryCheck, "check", "1");
    script.AddInput(kQueryEdit, "set", "select 2");
    script.Press("Cancel");
    ASSERT_TRUE(page->Press(kOdbcQueryButton));
    EXPECT_FALSE(Settings().EnableODBCQuery);
    EXPECT_EQ(Settings().ODBCQuery, "delete from t");
}

}  // namespace
