// quorvane company: a domain looked up in the intranet list and the company
// file of an application folder, and the file's self-check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/CompanyFile.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

// Each test starts with an application folder that has no company file, intranet list or module
// ini, and writes just those it needs, so leaving one out tests its absence.
class CompanyCommandTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(app / "qvm_log"); }

    // The text is scrambled with the addend before it is written. The engine can read it only with
    // the same number, either its default or the CompanyFileAddend of the module ini.
    void WriteCompanies(const std::string& clear, uint8_t addend = qvtest::kCompanyFileAddend) {
        qvtest::WriteFile(app / "COMPANY.SML", qvtest::ScrambledCompanyText(clear, addend));
    }

    qvtest::TempDir app;
};

TEST_F(CompanyCommandTest, FindPrintsTheOrganisationAndItsPlace) {
    // The first organisation contains a comma itself, so a line can't simply be split into five
    // fields: city, state and country are the last three, and what lies between them and the
    // domain is the name.
    WriteCompanies(qvtest::CompanyFileText({"blue.example,blue river tools & dies, inc,springfield,IL,US",
                                             "red.example,red company,toronto,ON,CA"}));
    qvtest::WriteFile(app / "QVINTRA.TXT", "office.lan,home office,portland,OR,US,office.lan\r\n");

    // The domain is found whatever its case and printed as typed. Names from the company file come
    // out capitalised, while home office from the intranet list below is printed as written.
    auto run = qvtest::RunQuorvane({"company", "find", "--app", app.path(), "BLUE.example"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ("domain:        BLUE.example\n"
              "organisation:  Blue River Tools & Dies, Inc\n"
              "city:          Springfield\n"
              "state:         IL\n"
              "country:       US\n"
              "from:          COMPANY.SML\n",
              run.out);

    run = qvtest::RunQuorvane({"company", "find", "--app", app.path(), "office.lan"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("organisation:  home office\n"));
    EXPECT_NE(std::string::npos, run.out.find("from:          QVINTRA.TXT\n"));

    run = qvtest::RunQuorvane({"company", "find", "--app", app.path(), "green.example"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_NE(std::string::npos, run.err.find("green.example is in neither the intranet list nor COMPANY.SML"));
}

TEST_F(CompanyCommandTest, TheAddendOfTheModuleIniIsUsed) {
    // The same file is looked up twice with only the ini added in between, so the first failure
    // and the later success both come down to the addend.
    WriteCompanies(qvtest::CompanyFileText({"blue.example,blue,boston,MA,US"}), 100);
    EXPECT_EQ(1, qvtest::RunQuorvane({"company", "find", "--app", app.path(), "blue.example"}).status);
    qvtest::WriteFile(app / "qvm_log/qvm_log.ini", "[Defaults]\r\nCompanyFileAddend=100\r\n");
    auto run = qvtest::RunQuorvane({"company", "find", "--app", app.path(), "blue.example"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("city:          Boston\n"));
}

TEST_F(CompanyCommandTest, CheckLooksEveryDomainUpAndReportsTheMissing) {
    // The lookup needs the domains in ascending order. Here they are and all three are found; the
    // same lines in reverse order below leave two not found, which turns the status to 1.
    WriteCompanies(qvtest::CompanyFileText({"a.example,a,x,y,US", "b.example,b,x,y,US", "c.example,c,x,y,US"}));
    auto run = qvtest::RunQuorvane({"company", "check", "--app", app.path()});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("checking COMPANY.SML ("));
    EXPECT_NE(std::string::npos, run.out.find("3 domains looked up, 0 not found\n"));
    EXPECT_EQ(std::string::npos, run.err.find("Couldn't find")) << "nothing is missing: " << run.err;

    // Out of order: off a terminal the check is not stopped, and tells the count.
    WriteCompanies(qvtest::CompanyFileText({"c.example,c,x,y,US", "b.example,b,x,y,US", "a.example,a,x,y,US"}));
    run = qvtest::RunQuorvane({"company", "check", "--app", app.path()});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.out.find("3 domains looked up, 2 not found\n"));
    EXPECT_NE(std::string::npos, run.err.find("quorvane: Error: Couldn't find 2 domains.")) << run.err;
}

TEST_F(CompanyCommandTest, WithoutACompanyFileAndUsage) {
    auto run = qvtest::RunQuorvane({"company", "check", "--app", app.path()});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find("has no COMPANY.BIG or COMPANY.SML"));
    run = qvtest::RunQuorvane({"company", "find", "--app", app.path(), "blue.example"});
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find("has no COMPANY.BIG or COMPANY.SML"));
    // The arguments are checked before the engine or a folder is opened, so these runs need no
    // --app. They give 2, where a missing company file gives 1.
    EXPECT_EQ(2, qvtest::RunQuorvane({"company"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"company", "find"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"company", "check", "extra"}).status);
}

}  // namespace
