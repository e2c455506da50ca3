/*
 * Checks the company lookup from the file up to the analysis step: parsing one line, bisecting a
 * sorted file, the intranet list that is asked before it, the self-check and the title casing of
 * names. The fixture builds an engine whose message, question and ini hooks point at functions
 * here that record into globals. WriteCompanyFile scrambles clear text, writes it and opens it
 * into the context, and Find turns a lookup into one string to compare. Lines must be in sorted
 * order for bisection to find them, and some tests break that order or the line length on purpose.
 */
#include "analysis/CompanyDatabase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "webanalysis/AnalysisContext.h"
#include "analysis/ReportTableDescriptors.h"
#include "foundation/Engine.h"
#include "foundation/UtilityHooks.h"
#include "tests/support/CompanyFile.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace company_database_test {

// Kept in globals because the hooks are plain function pointers. SetUp empties the lists before
// each test.
std::vector<std::string> gShown;
std::vector<std::string> gAsked;
std::vector<std::string> gStatus;
// The reply to "Stop?": 0 lets the self-check go on, 1 ends it.
int gAnswer = 0;
// The path of the ini, not its text. The file does not exist until a test writes it, so defaults
// apply until then.
std::string gModuleIni;

void Capture(const char* title, const char* message) { gShown.push_back(std::string(title) + "|" + message); }
int Ask(const char* title, const char* message) {
    gAsked.push_back(std::string(title) + "|" + message);
    return gAnswer;
}
void Status(const char* text) { gStatus.push_back(text); }
std::string ModuleIni() { return gModuleIni; }

// d000.example ... d(n-1).example, each with its organisation and place.
std::vector<std::string> NumberedLines(int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) {
        char line[160];
        // The zero padding makes text order equal number order (d009 before d010), which bisection
        // depends on. The organisation contains a comma itself and must still come back whole.
        std::snprintf(line, sizeof line, "d%03d.example,organisation number %d, ltd,city %d,st,US", i, i, i);
        lines.push_back(line);
    }
    return lines;
}

class CompanyDatabaseTest : public ::testing::Test {
protected:
    CompanyDatabaseTest() : scope(engine) {}
    // Declared before scope because members are built in this order and scope takes the engine; on
    // the way out the context goes first and the engine last.
    Engine engine;
    ScopedEngine scope;

    void SetUp() override {
        gShown.clear();
        gAsked.clear();
        gStatus.clear();
        gAnswer = 0;
        gModuleIni = dir / "qvm_log.ini";
        engine.Utilities().displayError = &Capture;
        engine.Utilities().askYesNo = &Ask;
        engine.Utilities().moduleIniPath = &ModuleIni;
        context = AnalysisContext_New();
    }

    // Writes COMPANY.SML (scrambled with the addend) and opens it.
    void WriteCompanyFile(const std::string& clear, uint8_t addend = qvtest::kCompanyFileAddend) {
        // Opening does not notice a wrong addend: a file scrambled with another value still opens,
        // and its domains are simply not found. A failed ASSERT here leaves only this helper, not
        // the test that called it.
        qvtest::WriteFile(dir / "COMPANY.SML", qvtest::ScrambledCompanyText(clear, addend));
        ASSERT_EQ(1, CompanyFile_Open(dir.path(), context.get()));
    }

    void AddIntranet(const std::string& name, const std::string& company) {
        IntranetEntry entry;
        entry.domain = name;
        entry.company = company;
        entry.city = "Hometown";
        entry.state = "OR";
        entry.country = "US";
        // Puts the entry straight into the list, without a file or ParseIntranetLine, so only the
        // name and place fields are filled.
        context->intranetEntries.push_back(entry);
    }

    // "organisation|city|state|country", or "(not found)".
    std::string Find(const std::string& key) {
        // The place comes back as the lookup stores it, so expected strings hold the title-cased
        // form: "st" reads "St" and "US" stays as it is.
        CompanyRecord record;
        if (!CompanyDB_Lookup(context.get(), context->companyFileSize, key.c_str(), &record)) return "(not found)";
        return std::string(record.organisation()) + "|" + record.szCity + "|" + record.szState + "|" +
               record.szCountry;
    }

    qvtest::TempDir dir;
    std::unique_ptr<AnalysisContext> context;
};

TEST_F(CompanyDatabaseTest, EveryDomainOfASortedFileIsFoundByBisection) {
    WriteCompanyFile(qvtest::CompanyFileText(NumberedLines(300)));
    ASSERT_GT(context->companyFileSize, 10000u);
    for (int i = 0; i < 300; ++i) {
        char key[32];
        // Odd numbers ask in lower case and even ones in capitals, so matching has to ignore case
        // at each position of the file.
        std::snprintf(key, sizeof key, i % 2 ? "d%03d.example" : "D%03d.EXAMPLE", i);
        SCOPED_TRACE(key);
        std::string expected = "Organisation Number " + std::to_string(i) + ", Ltd|City " + std::to_string(i) + "|St|US";
        EXPECT_EQ(expected, Find(key));
    }
    // Misses of different kinds: before the first line, after the last, a key that is only the
    // start of a domain (d000, d150), and keys that run on past one (d1505.example,
    // d150.example.org).
    for (const char* key : {"a.example", "d000", "d150.example.org", "d1505.example", "e.example", "d150"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ("(not found)", Find(key));
    }
    // A second lookup of the run is answered from what the first found.
    EXPECT_EQ("Organisation Number 7, Ltd|City 7|St|US", Find("d007.example"));
}

TEST_F(CompanyDatabaseTest, AKeyThatStartsALongerDomainIsNotFound) {
    std::vector<std::string> lines = NumberedLines(120);
    // Index 60 is right after d059.example and before d060.example, which keeps the file sorted.
    lines.insert(lines.begin() + 60, "d059.example.com,longer domain,x,y,US");
    WriteCompanyFile(qvtest::CompanyFileText(lines));
    EXPECT_EQ("Longer Domain|X|Y|US", Find("d059.example.com"));
    // The start of two neighbouring domains, d059.example and d059.example.com, yet a match with
    // neither: the whole domain has to agree.
    EXPECT_EQ("(not found)", Find("d059.exam"));
    EXPECT_EQ("(not found)", Find("d05"));
}

TEST_F(CompanyDatabaseTest, TheIntranetListIsAskedFirst) {
    WriteCompanyFile(qvtest::CompanyFileText({"blue.example,blue company,boston,MA,US", "red.example,red,x,y,US"}));
    AddIntranet("blue.example", "Blue Intranet");
    // The company file has blue.example too; the intranet organisation in the answer shows which
    // source was asked first.
    EXPECT_EQ("Blue Intranet|Hometown|OR|US", Find("BLUE.example"));
    EXPECT_EQ("Red|X|Y|US", Find("red.example"));
    // With character 30 the key must name the entry's organisation too.
    EXPECT_EQ("Blue Intranet|Hometown|OR|US", Find("blue.example\x1e" "blue intranet"));
    // The file knows blue.example, but a key with a wrong organisation does not fall back to it.
    // The literals are split after \x1e because a hex escape takes in all hex digits that follow,
    // and the b of "blue" would be one.
    EXPECT_EQ("(not found)", Find("blue.example\x1e" "Other"));
    // An empty organisation after the separator is no wildcard.
    EXPECT_EQ("(not found)", Find("blue.example\x1e"));

    // Without a company file only the intranet list answers.
    context = AnalysisContext_New();
    AddIntranet("host.lan", "Home Office");
    EXPECT_EQ("Home Office|Hometown|OR|US", Find("host.lan"));
    EXPECT_EQ("(not found)", Find("red.example"));
}

TEST_F(CompanyDatabaseTest, IntranetNames) {
    AddIntranet("host.lan", "Home Office");
    std::string name;
    EXPECT_EQ(1, IntranetName(context.get(), "HOST.lan", &name));
    // The result is the caller's spelling of the name, character 30 and the organisation of the
    // entry: the longer key that CompanyDB_Lookup also accepts.
    EXPECT_EQ("HOST.lan\x1e" "Home Office", name);
    EXPECT_EQ(0, IntranetName(context.get(), "other.lan", &name));
    // A key that already carries an organisation is refused, so it cannot be extended twice.
    EXPECT_EQ(0, IntranetName(context.get(), "host.lan\x1e" "Home Office", &name));
}

TEST_F(CompanyDatabaseTest, ParseLine) {
    struct Case {
        const char* text;
        int answer;
        // Counts the line end as well, so a reader can step to the next line: the second case has
        // 24 characters and one LF, which makes 25; the fourth has 16 plus CR LF, which makes 18.
        uint16_t length;
        const char* fields;  // domain|organisation|city|state|country
    } cases[] = {
        {"a.example,blue river tools & dies, inc,new york,NY,US\r\nnext", 1, 55,
         "a.example|Blue River Tools & Dies, Inc|New York|NY|US"},
        {"a.example,org,city,st,CA\nnext", 1, 25, "a.example|Org|City|St|CA"},
        {"a.example,org,city,st,CA\r", 1, 25, "a.example|Org|City|St|CA"},
        {"a.example,org,,,\r\n", 1, 18, "a.example|Org|||"},
        {"a.example,org only\r\n", 1, 20, "a.example|Org Only|||"},
        {"a.example,org,city,st,CA", 0, 0, ""},   // no line end
        {"no comma on this line\r\n", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CompanyRecord record;
        uint16_t length = 0;
        ASSERT_EQ(c.answer, CompanyDB_ParseLine(c.text, std::strlen(c.text), &record, &length));
        // After a refused line the record and the length are not looked at.
        if (!c.answer) continue;
        EXPECT_EQ(c.length, length);
        EXPECT_EQ(c.fields, std::string(record.szLine) + "|" + record.organisation() + "|" + record.szCity + "|" +
                                record.szState + "|" + record.szCountry);
    }
    // This line does have its end; it is refused for its length alone.
    std::string tooLong = "a.example," + std::string(300, 'x') + ",c,s,US\r\n";
    CompanyRecord record;
    uint16_t length = 0;
    EXPECT_EQ(0, CompanyDB_ParseLine(tooLong.data(), tooLong.size(), &record, &length));
}

TEST_F(CompanyDatabaseTest, AnOverlongLineEndsTheLookupAndTheCheckInsteadOfReadingForEver) {
    std::vector<std::string> lines = NumberedLines(200);
    // Sorts between d189.example and d190.example, so the file is still in order and only the
    // length of this line causes misses.
    lines.insert(lines.begin() + 190, "d189.zz," + std::string(3000, 'x') + ",c,s,US");
    WriteCompanyFile(qvtest::CompanyFileText(lines));
    // Every lookup ends; those whose bisection meets the long line are not found.
    int found = 0;
    for (int i = 0; i < 200; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "d%03d.example", i);
        found += Find(key) != "(not found)";
    }
    // Loose bounds on purpose: which lookups fail depends on where the bisection lands, but some
    // must fail and more than half must still succeed.
    EXPECT_GT(found, 100);
    EXPECT_LT(found, 200);
    // The check stops at the line it cannot read and reports its count.
    CompanyCheckCounts counts;
    EXPECT_EQ(1, CompanyDB_SelfCheck(context.get(), nullptr, &counts));
    // The lines d000 to d189 come before the long one, which makes 190.
    EXPECT_EQ(190u, counts.lines);
    ASSERT_EQ(1u, gShown.size());
    EXPECT_EQ(" Error |Couldn't find " + std::to_string(counts.missing) + " domains.", gShown[0]);
}

TEST_F(CompanyDatabaseTest, SelfCheckLooksEveryLineUpAndAsksWhetherToStop) {
    WriteCompanyFile(qvtest::CompanyFileText(NumberedLines(50)));
    CompanyCheckCounts counts;
    EXPECT_EQ(1, CompanyDB_SelfCheck(context.get(), &Status, &counts));
    EXPECT_EQ(50u, counts.lines);
    EXPECT_EQ(0u, counts.missing);
    ASSERT_EQ(50u, gStatus.size());
    // The number after "of" is the count of lines so far, not the total: 1 on the first line and
    // 50 on the last.
    EXPECT_EQ("Looking for: d000.example of 1", gStatus[0]);
    EXPECT_EQ("Looking for: d049.example of 50", gStatus[49]);
    EXPECT_TRUE(gAsked.empty());
    EXPECT_TRUE(gShown.empty()) << "every domain found: nothing to report";

    // Lines out of order cannot all be found; "no" goes on to the end...
    std::vector<std::string> lines = NumberedLines(50);
    // Two lines trade places while the set of domains stays the same, so a miss can only come from
    // the broken order.
    std::swap(lines[10], lines[40]);
    WriteCompanyFile(qvtest::CompanyFileText(lines));
    gShown.clear();
    EXPECT_EQ(1, CompanyDB_SelfCheck(context.get(), nullptr, &counts));
    EXPECT_EQ(50u, counts.lines);
    ASSERT_GT(counts.missing, 0u);
    // One question for each miss, as the answer is "no" each time.
    EXPECT_EQ(counts.missing, gAsked.size());
    EXPECT_EQ(0u, gAsked[0].find("Stop?|Couldn't find 1 domains. [d0"));
    // at() throws if no message was shown, which fails the test instead of reading past the end of
    // an empty vector.
    EXPECT_EQ(" Error |Couldn't find " + std::to_string(counts.missing) + " domains.", gShown.at(0));
    // ...and "yes" stops at the first.
    gAsked.clear();
    gShown.clear();
    gAnswer = 1;
    // Stopping at the user's wish answers 0 and skips the closing message; the question has
    // already given the count.
    EXPECT_EQ(0, CompanyDB_SelfCheck(context.get(), nullptr, &counts));
    EXPECT_EQ(1u, counts.missing);
    EXPECT_EQ(1u, gAsked.size());
    EXPECT_TRUE(gShown.empty());

    // Without a company file there is nothing to check.
    context = AnalysisContext_New();
    // The same answer as after a stop, so 0 alone does not tell the two apart.
    EXPECT_EQ(0, CompanyDB_SelfCheck(context.get(), nullptr, &counts));
}

TEST_F(CompanyDatabaseTest, TheAddendIsASettingOfTheModuleIni) {
    std::string text = qvtest::CompanyFileText({"blue.example,blue,boston,MA,US"});
    WriteCompanyFile(text, 7);
    EXPECT_EQ("(not found)", Find("blue.example"));  // read with the default addend
    qvtest::WriteFile(gModuleIni, "[Defaults]\r\nCompanyFileAddend=7\r\n");
    // The setting is read at the call, so the ini written just before takes effect without a new
    // engine.
    ASSERT_EQ(7, CompanyFileAddend());
    ASSERT_EQ(1, CompanyFile_Open(dir.path(), context.get()));  // a file opened again is read afresh
    EXPECT_EQ("Blue|Boston|MA|US", Find("blue.example"));
    // 300 does not fit into one byte. The default is used rather than the remainder, 300 - 256 =
    // 44.
    qvtest::WriteFile(gModuleIni, "[Defaults]\r\nCompanyFileAddend=300\r\n");
    EXPECT_EQ(kDefaultCompanyFileAddend, CompanyFileAddend());
}

// Only raises letters and never lowers them: "E.G." stays. A word also starts after a dash, an
// ampersand or a comma, and the ü of "über" is left alone. Dotted forms are uneven, "U.S.a."
// beside "A.b.c", and a leading "e.g." is kept, so a simpler rule would change these results.
TEST_F(CompanyDatabaseTest, TitleCaseWords) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"blue river tools & dies, inc", "Blue River Tools & Dies, Inc"},
        {"u.s.a. mining", "U.S.a. Mining"},
        {"e.g. widgets a.b.c", "e.g. Widgets A.b.c"},
        {"E.G. widgets", "E.G. Widgets"},
        {"west-end&co,ltd", "West-End&Co,Ltd"},
        {"café über", "Café über"},
        {"", ""},
        {"x", "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        // Works in place on a writable copy, so the text keeps its length.
        TitleCaseWords(text.data());
        EXPECT_EQ(c.expected, text);
    }
}

TEST_F(CompanyDatabaseTest, TheStepLooksNewVisitorsUpWhenAnOriginTableIsWanted) {
    WriteCompanyFile(qvtest::CompanyFileText({"blue.example,blue company,boston,MA,US"}));
    ZanRecord record;
    std::memset(&record, 0, sizeof record);
    std::snprintf(record.szDomain, sizeof record.szDomain, "blue.example");
    HitAnalysis hit;
    hit.context = context.get();
    hit.record = &record;
    hit.newVisitor = 1;
    // The step answers 1 whether it looks up, skips or finds nothing; the outcome is in
    // companyLooked and companyFound.
    EXPECT_EQ(1, CompanyLookupStep(hit));
    EXPECT_FALSE(hit.companyLooked);  // no table wants it

    // One enabled origin table is enough to make the step look up a new visitor.
    TheReportTableDescriptors()[TopCities].enabled = 1;
    EXPECT_EQ(1, CompanyLookupStep(hit));
    EXPECT_TRUE(hit.companyLooked);
    EXPECT_TRUE(hit.companyFound);
    EXPECT_EQ("Blue Company", hit.company.company);
    EXPECT_EQ("Boston", hit.company.city);
    EXPECT_EQ("MA", hit.company.state);
    EXPECT_EQ("US", hit.company.country);

    // A copy that still has the wanted table but is no new visitor; the flag is cleared first so
    // that a lookup would show.
    HitAnalysis later = hit;
    later.newVisitor = 0;
    later.companyLooked = false;
    EXPECT_EQ(1, CompanyLookupStep(later));
    EXPECT_FALSE(later.companyLooked);

    // hit points at this record and still holds Blue Company from before, so the miss has to clear
    // the old company as well as the found flag.
    std::snprintf(record.szDomain, sizeof record.szDomain, "red.example");
    EXPECT_EQ(1, CompanyLookupStep(hit));
    EXPECT_TRUE(hit.companyLooked);
    EXPECT_FALSE(hit.companyFound);
    EXPECT_EQ("", hit.company.company);
}

}  // namespace company_database_test
}  // namespace
ZAN_NAMESPACE_END
