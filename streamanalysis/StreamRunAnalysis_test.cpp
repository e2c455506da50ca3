// The streaming-media engine's analysis set-up: its context, its working
// template and pre-scan, and the table flags of special reports.
#include "streamanalysis/StreamRunAnalysis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/IntranetList.h"
#include "analysis/NameTableItem.h"
#include "analysis/ReportRun.h"
#include "analysis/RunSettings.h"
#include "analysis/StoredNames.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "foundation/EngineTestFixture.h"
#include "profile/ZanthFile.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace stream_run_analysis_test {

namespace fs = std::filesystem;

constexpr uint32_t kMarch1 = 1709251200;  // 2024-03-01 00:00:00 UTC

struct ProfileDeleter {
    void operator()(AnalysisProfile* profile) const { AnalysisProfile_Free(profile); }
};

// A stream run as the report run's set-up makes it, freed with its context.
struct RunDeleter {
    void operator()(ReportRun* run) const {
        // The context goes first, because freeing it needs the run that points to it.
        ReportRun_DestroyAnalysis(run);
        delete run;
    }
};
using StreamRunPtr = std::unique_ptr<ReportRun, RunDeleter>;

// An included table section for the content list. The element must be the full name as in the
// template, "TopHoursBeginSection" and not "TopHours"; fields not set here are zero.
StreamContentListEntry Section(const char* element, uint16_t rows) {
    StreamContentListEntry entry{};
    entry.Include = 1;
    std::snprintf(entry.ElementName, sizeof entry.ElementName, "%s", element);
    entry.SectionKind = SECTION_KIND_TABLE;
    entry.RowLimit = rows;
    return entry;
}

// The template text of the same kind of section. The row between the repeat marks is written once,
// with [~] for its number; trimming to a limit of 5 turns it into rows 0 to 4.
std::string Section(const std::string& name) {
    return "%%" + name + "BeginSection[TABLE,{" + name + "}]%%\r\n"
           "%%%BeginRepeat%%%<td>%%" + name + "Name[~]%%</td>%%%EndRepeat[0,10]%%%\r\n"
           "%%" + name + "EndSection%%\r\n";
}

class StreamRunAnalysisTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        fs::create_directories(templateFolder());
        // The base address ends in a slash, which the set-up must cut, and of the two default
        // pages only index.html has an extension the engine knows.
        qvtest::WriteFile(profilePath(),
                          "[Profile]\r\nVersion=5\r\nDescription=Media site\r\n"
                          "HomePageBaseDir=http://media.example/site/\r\nHomePageDefaults=index.html default.xyz\r\n");
        // Two chapters with one section each. The content list leaves out the second, so that a
        // test can see it go.
        qvtest::WriteFile(templateFolder() + "template.var",
                          "<QVHDR>h</QVHDR>\r\n%%MainBeginChapter%%\r\n" + Section("TopHours") +
                              "%%MainEndChapter%%\r\n%%MediaBeginChapter%%\r\n" + Section("TopPlayers") +
                              "%%MediaEndChapter%%\r\n");
        qvtest::WriteFile(templateFolder() + "referlog.var",
                          "%%MainBeginChapter%%\r\n" + Section("TopReferers") + "%%MainEndChapter%%\r\n");
        content = {Section("TopHoursBeginSection", 5), Section("TopPlayersBeginSection", 3)};
        // TopPlayers stays in the list but is not included, which must remove its section just as
        // surely as a missing entry would.
        content[1].Include = 0;
        // The limit is kept by the engine after its first read, so a value from another INI could
        // otherwise reach this test.
        ResetBigTableCutoff();
    }
    void TearDown() override {
        StreamTableList_SetDefaults(&TheStreamTables());
        ResetBigTableCutoff();
    }

    std::string templateFolder() const { return engine.MainFolder() + "Template/"; }
    // The images file and the working template lie in different folders, so each has its own count
    // of TEMPn numbers.
    std::string imagesFolder() const { return app() + "Base/Images/"; }
    std::string profilePath() const { return dataFolder() + "00000001.slp"; }

    StreamRunPtr NewRun() {
        StreamRunPtr run(new ReportRun);
        profile_.reset(AnalysisProfile_New());
        EXPECT_NE(0, ReadZanthFile(profilePath().c_str(), profile_.get()));
        // The run only points to the profile; the fixture owns it.
        run->profile = profile_.get();
        run->profileFile = profilePath();
        run->startTime = kMarch1;
        // The end is the last second inside the range: three days less one second, which makes
        // three slots of a day and not four.
        run->endTime = kMarch1 + 3 * 86400 - 1;
        // The run points into the vector. A test that adds entries must set pointer and count
        // again, since push_back may move the storage.
        run->streamContentList = content.data();
        run->contentCount = static_cast<uint16_t>(content.size());
        // Sets the folders the set-up reads: the main folder for templates and strings, the
        // application folder for lookup files.
        FillEnginePaths(run.get());
        return run;
    }
    StreamRunPtr MakeRun() {
        StreamRunPtr run = NewRun();
        EXPECT_EQ(1, CreateRunAnalysis(run.get(), true));
        return run;
    }
    // The numbers of the tables that are on, with spaces between them: "1" when only TopHours is,
    // "1 44" with TopPlayers too.
    static std::string Enabled() {
        std::string used;
        for (uint32_t t = 0; t < StreamTable::kCount; ++t)
            if (TheStreamTables()[t].enabled) used += (used.empty() ? "" : " ") + std::to_string(t);
        return used;
    }

    std::vector<StreamContentListEntry> content;
    std::unique_ptr<AnalysisProfile, ProfileDeleter> profile_;
};

TEST_F(StreamRunAnalysisTest, TheContextHoldsTheModuleDefaultsTheProfileAndTheTablesItsTemplateAsksFor) {
    StreamRunPtr run = MakeRun();
    ASSERT_NE(nullptr, run->analysis);
    const AnalysisContext& c = *run->analysis;
    EXPECT_EQ(kReportKindDefault, c.reportKind);
    // With no limits or lists written by the test, these counts are those of the built-in
    // defaults.
    EXPECT_EQ(6u, c.documentTypes.size());
    EXPECT_EQ(11u, c.downloadTypes.size());
    EXPECT_EQ(8u, c.usDomains.size());
    EXPECT_EQ(5u, c.fetchTitleTypes.size());
    ASSERT_EQ(8u, c.orgTypes.size());
    EXPECT_EQ("com", c.orgTypes[7].suffix);
    EXPECT_EQ("US", c.homeCountry);
    EXPECT_EQ(3u, c.slotCount);
    EXPECT_EQ(86400u, c.slotLength);
    // The range begins at midnight and a slot is a day long, so the first slot starts exactly
    // where the range does.
    EXPECT_EQ(kMarch1, c.startTime);
    EXPECT_EQ(500u, c.maxTopCount);
    EXPECT_EQ(4000u, c.maxCachedCount);
    EXPECT_EQ(1800u, c.cachedTime);
    // No company file was put into the application folder, and -1 stands for none open.
    EXPECT_EQ(-1, c.companyFile);
    EXPECT_EQ(-1, c.leastDayHits);
    EXPECT_EQ("Media site", c.description);
    EXPECT_EQ("http://media.example/site", c.homePageURL);
    EXPECT_EQ(1, c.defaultPageIsPage);  // index.html is a page type
    EXPECT_EQ(StreamTable::kCount, c.templateTables.tableCount);
    EXPECT_NE(nullptr, c.templateTables.visitorTable);
    // The working template holds the included section only, and so only its
    // table is analysed, as deep as its rows.
    std::string working = qvtest::ReadFile(c.tempPaths[1]);
    // The entry allows 5 rows, so the last one written is number 4.
    EXPECT_NE(std::string::npos, working.find("TopHoursName[4]"));
    EXPECT_EQ(std::string::npos, working.find("TopPlayers"));
    EXPECT_EQ("1", Enabled());
    // The pre-scan keeps the highest row number found in the working template, not the number of
    // rows: 4 for rows 0 to 4.
    EXPECT_EQ(4, TheStreamTables()[StreamTable::TopHours].highestRow);
}

TEST_F(StreamRunAnalysisTest, TemporaryFilesAreClaimedByNumberAndRemovedWithTheirContextOnly) {
    // The first run stays alive while the second is made, so its two files keep number 0 taken.
    StreamRunPtr first = MakeRun();
    const std::string images = first->analysis->tempPaths[0];
    const std::string working = first->analysis->tempPaths[1];
    EXPECT_EQ(imagesFolder() + "TEMP0.HTM", images);
    EXPECT_EQ(templateFolder() + "TEMP0.HTM", working);

    // With TEMP0.HTM and TEMP1.HTM there, the next run takes TEMP2.HTM.
    qvtest::WriteFile(imagesFolder() + "TEMP1.HTM", "someone else's");
    qvtest::WriteFile(templateFolder() + "TEMP1.HTM", "someone else's");
    // 0 belongs to the first run and 1 to the files written above, so 2 is the smallest number
    // that can still be created.
    StreamRunPtr second = MakeRun();
    EXPECT_EQ(imagesFolder() + "TEMP2.HTM", second->analysis->tempPaths[0]);
    EXPECT_EQ(templateFolder() + "TEMP2.HTM", second->analysis->tempPaths[1]);

    // A clone knows the names; freeing it removes nothing.
    StreamRunPtr clone = NewRun();
    // The source is the first run, whose files are named TEMP0.HTM; the clone claims none of its
    // own.
    ASSERT_EQ(1, CloneRunAnalysis(clone.get(), first.get(), true));
    EXPECT_EQ(working, clone->analysis->tempPaths[1]);
    EXPECT_EQ("Media site", clone->analysis->description);
    EXPECT_EQ(8u, clone->analysis->orgTypes.size());
    EXPECT_NE(nullptr, clone->analysis->templateTables.tables);
    // Freed before its source, to show that the file outlives a context that knows its name but
    // does not own it.
    clone.reset();
    EXPECT_TRUE(fs::exists(working));

    // This context claimed both files, so both go with it.
    first.reset();
    EXPECT_FALSE(fs::exists(images));
    EXPECT_FALSE(fs::exists(working));
    EXPECT_TRUE(fs::exists(templateFolder() + "TEMP1.HTM")) << "another's file stays";

    // first was reset above, so first.get() is null and the clone has no source: it answers 0, and
    // a run that had no context still has none.
    StreamRunPtr noSource = NewRun();
    EXPECT_EQ(0, CloneRunAnalysis(noSource.get(), first.get(), true));
    EXPECT_EQ(nullptr, noSource->analysis);
}

TEST_F(StreamRunAnalysisTest, LimitsOfTheModuleIni) {
    struct Case {
        const char* ini;
        uint32_t maxTop, maxCached, cachedTime;
    } cases[] = {
        {"", 500, 4000, 1800},
        {"MaxTopCount=\r\n", 500, 4000, 1800},  // present but empty
        {"MaxTopCount=250\r\nMaxCachedCount=90\r\nCachedTime=60\r\n", 250, 90, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        // The INI has to be written before the run is made, as the limits are read once, during
        // the set-up, and kept in the context.
        WriteModuleIni(std::string("[Defaults]\r\n") + c.ini);
        StreamRunPtr run = MakeRun();
        EXPECT_EQ(c.maxTop, run->analysis->maxTopCount);
        EXPECT_EQ(c.maxCached, run->analysis->maxCachedCount);
        EXPECT_EQ(c.cachedTime, run->analysis->cachedTime);
    }
}

TEST_F(StreamRunAnalysisTest, LookupFilesOfTheApplicationFolder) {
    // QVINTRA.TXT line by line: a line longer than 298 characters is one
    // entry, and a short last line without a line end is read.
    const std::string longName(400, 'n');
    // The four lines end in three ways: with "\r\n", with "\n\r" and "\n", and with nothing at
    // all. The third has five fields where the others have six.
    qvtest::WriteFile(app() + "QVINTRA.TXT",
                      "a.example,A Inc,Austin,TX,US,10.0.0.0/8\r\n" + longName + ",Long Inc,L,L,US,l.example\n\r"
                      "five,fields,only,here,US\n"
                      "c,,,,,c.x");
    // ADVIEWS.TXT: more view and click words than 52 and 50 bytes hold; the
    // words are kept upper-cased, the name as written.
    std::string views, clicks;
    // Twelve words of 11 or 12 characters with a space before each make 146 characters; the eight
    // click words below make 56.
    for (int i = 0; i < 12; ++i) views += " /ads/b" + std::to_string(i) + ".gif";
    for (int i = 0; i < 8; ++i) clicks += " /go/c" + std::to_string(i);
    qvtest::WriteFile(app() + "ADVIEWS.TXT", "\"" + views + "\" \"" + clicks + "\" \"Spring\"\r\n");
    qvtest::WriteFile(app() + "COMPANY.SML", "small company file");

    StreamRunPtr run = MakeRun();
    const AnalysisContext& c = *run->analysis;
    // Three entries from four lines: the line with five fields is left out, while "c,,,,,c.x"
    // counts, since its empty fields are still fields.
    ASSERT_EQ(3u, c.intranetEntries.size());
    EXPECT_EQ("a.example", c.intranetEntries[0].domain);
    EXPECT_EQ(IntranetEntry::kSubnet, c.intranetEntries[0].kind);
    EXPECT_EQ(longName, c.intranetEntries[1].domain);
    EXPECT_EQ("c", c.intranetEntries[2].domain);
    // The pattern "c.x" is kept as its parts, split at the dot.
    EXPECT_EQ((std::vector<std::string>{"c", "x"}), c.intranetEntries[2].patternParts);
    ASSERT_EQ(1u, c.adEntries.size());
    EXPECT_EQ("Spring", c.adEntries[0].name);
    EXPECT_EQ(12u, c.adEntries[0].viewURLs.size());
    EXPECT_EQ("/ADS/B0.GIF", c.adEntries[0].viewURLs.front());
    EXPECT_EQ("/ADS/B11.GIF", c.adEntries[0].viewURLs.back());
    EXPECT_EQ(8u, c.adEntries[0].clickURLs.size());
    EXPECT_EQ("/GO/C7", c.adEntries[0].clickURLs.back());
    // An open file has a handle other than -1. COMPANY.SML is the small form, hence the 0 below,
    // and its size is the 18 characters written above.
    EXPECT_NE(-1, c.companyFile);
    EXPECT_EQ(0, c.companyFileIsBig);
    EXPECT_EQ(18u, c.companyFileSize);

}

TEST_F(StreamRunAnalysisTest, AReferrerLogReportUsesItsTemplateAndMarksWhatItCannotFillAsEmpty) {
    StreamRunPtr run = MakeRun();
    // Set by hand after the set-up, which always starts with the default kind.
    // PrepareReportTemplate picks the template by this field, so it must be set before that call.
    run->analysis->reportKind = kReportKindReferrerLog;
    content.push_back(Section("TopReferersBeginSection", 4));
    // Both are set again because push_back may have moved the entries and there is now one more.
    run->streamContentList = content.data();
    run->contentCount = static_cast<uint16_t>(content.size());
    ASSERT_EQ(1, PrepareReportTemplate(run.get(), run->analysis));
    // The working template made before gave way to the referrer log's.
    EXPECT_EQ(templateFolder() + "TEMP0.HTM", run->analysis->tempPaths[1]);
    // Had the new file been claimed before the old one was removed, it would be TEMP1.HTM.
    EXPECT_FALSE(fs::exists(templateFolder() + "TEMP1.HTM"));
    std::string working = qvtest::ReadFile(run->analysis->tempPaths[1]);
    // A limit of 4 rows ends at number 3.
    EXPECT_NE(std::string::npos, working.find("TopReferersName[3]"));
    // TopHours is still in the content list, but referlog.var has no such section, and the list
    // cannot add one.
    EXPECT_EQ(std::string::npos, working.find("TopHours"));

    // ResetTableFlags only sets marks, so those left by the set-up are cleared first; otherwise
    // the zeros expected below would prove nothing.
    for (uint32_t t = 0; t < StreamTable::kCount; ++t) TheStreamTables()[t].untouched = 0;
    ResetTableFlags(kReportKindReferrerLog);
    EXPECT_EQ(0u, TheStreamTables()[StreamTable::TopReferers].untouched);
    EXPECT_EQ(0u, TheStreamTables()[StreamTable::TopReferingSites].untouched);
    EXPECT_EQ(1u, TheStreamTables()[StreamTable::TopHours].untouched);
    // Nothing is cleared in between, so the marks add up. TopReferers, 0 after the first call,
    // becomes 1 because the agent list has it; TopBrowsers is in neither list and stays 0.
    ResetTableFlags(kReportKindAgentLog);
    EXPECT_EQ(1u, TheStreamTables()[StreamTable::TopReferers].untouched);
    EXPECT_EQ(0u, TheStreamTables()[StreamTable::TopBrowsers].untouched);
    EXPECT_STREQ("agentlog.var", ReportTemplateName(kReportKindAgentLog));
    EXPECT_STREQ("template.var", ReportTemplateName(kReportKindDefault));
}

TEST_F(StreamRunAnalysisTest, BigTableCutoffSwitchesOffBigTablesAndTablesOfOnlyTheirOtherRow) {
    // Must come before the first use of the limit, which is kept once read.
    WriteModuleIni("[Defaults]\r\nBigTableCutoff=100\r\n");
    StreamRunPtr run = MakeRun();
    SummaryTable* tables = run->analysis->templateTables.tables;
    // The names "row0", "row1" and so on all differ, so each call adds a row and the table ends
    // with exactly that many.
    auto fill = [&](uint32_t table, int rows) {
        for (int i = 0; i < rows; ++i)
            SummaryTable_FindOrAddName(&tables[table], ("row" + std::to_string(i)).c_str());
    };
    // 150 rows are more than the limit of 100, so the table goes off.
    fill(StreamTable::TopCompanies, 150);
    // Exactly the limit, which is not more than the limit, so the table stays on.
    fill(StreamTable::TopUsers, 100);
    // A single row is taken to be the "other" row, so there is nothing to show; the platforms,
    // with two rows, stay on.
    fill(StreamTable::TopBrowsers, 1);
    fill(StreamTable::TopPlatforms, 2);
    // Also one row, but the hours are not among the tables with an "other" row, so they stay on.
    // TopWeekdays gets no rows at all and goes off for that.
    fill(StreamTable::TopHours, 1);
    ApplyBigTableCutoff(run.get());
    const StreamTableList& list = TheStreamTables();
    struct Case {
        uint32_t table;
        uint32_t enabled;
    } cases[] = {
        {StreamTable::TopCompanies, 0}, {StreamTable::TopUsers, 1}, {StreamTable::TopBrowsers, 0},
        {StreamTable::TopPlatforms, 1}, {StreamTable::TopHours, 1},  {StreamTable::TopWeekdays, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(StreamTableName(c.table));
        EXPECT_EQ(c.enabled, list[c.table].enabled);
        // The two flags are opposites here, since each table is left either on and with data or
        // off and without.
        EXPECT_EQ(1 - c.enabled, list[c.table].untouched);
    }
    EXPECT_EQ(100u, GetBigTableCutoff());
    EnableAllTables();
    // Checks enabled alone, as EnableAllTables does not touch the other flag.
    for (const StreamTableState& entry : list) EXPECT_EQ(1u, entry.enabled);
}

TEST_F(StreamRunAnalysisTest, FinishingClosesTheVisitsAndTheLastDay) {
    StreamRunPtr run = MakeRun();
    // No record was analysed, so there are no visits or rows: finishing must cope with that and
    // leave the context on the run.
    FinishRunAnalysis(run.get());
    EXPECT_NE(nullptr, run->analysis);
    ReportRun empty;
    FinishRunAnalysis(&empty);  // without a context: nothing
    FinishRunAnalysis(nullptr);
}

// A stored period analysed in English, reported with a second vocabulary
// whose texts are the English ones with "fr:" before them.
class StoredNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = AnalysisContext_New();
        ASSERT_TRUE(context);
        ASSERT_EQ(1, TemplateTables_AllocTables(&context->templateTables));
        // The current strings start as a copy of the defaults and are then changed, while stored
        // keeps the defaults. Each pair of texts thus differs just by the "fr:" before it.
        context->reportStrings = std::make_unique<ReportStrings>(DefaultReportStrings());
        ReportStrings& current = *context->reportStrings;
        auto translate = [](auto& texts) {
            for (std::string& text : texts) text = "fr:" + text;
        };
        translate(current.legends);
        translate(current.shortWeekdays);
        translate(current.returnCodes);
        translate(current.generic);
        translate(current.suffixes);
        // Index 2 is March, counted from 0. The weekday names in the labels are left alone, so
        // that a label shows which of its parts was translated.
        current.longMonths[2] = "Mars";
        std::snprintf(day().label1, sizeof day().label1, "%s", "Friday, March 01, 2024");
        std::snprintf(day().label2, sizeof day().label2, "%s", "Sunday, March 03, 2024");
        // A mark that shows later whether the creation time was written anew or kept.
        context->creationTimeText = "stored";
    }
    void TearDown() override {
        AnalysisContext_Free(context);
    }

    TemplateTables& day() { return context->templateTables; }
    SummaryTable* Table(uint32_t n) { return &context->templateTables.tables[n]; }
    void AddRow(uint32_t table, const std::string& name) {
        // 0 means the row could not be added, so a test does not go on with a table that lacks it.
        ASSERT_NE(0u, SummaryTable_FindOrAddName(Table(table), name.c_str())) << name;
    }
    // Compares with regard to case and skips places without a row or a name.
    bool HasRow(uint32_t table, const std::string& name) {
        for (const NameTableItem* row : Table(table)->items)
            if (row && row->name && name == row->name) return true;
        return false;
    }

    // The vocabulary the period was analysed with; it is constant, so a test cannot change both
    // sides by mistake.
    const ReportStrings stored = DefaultReportStrings();
    AnalysisContext* context = nullptr;
};

TEST_F(StoredNamesTest, StoredEnglishNamesTakeTheCurrentLanguage) {
    struct Case {
        uint32_t table;
        std::string storedName;
        std::string expected;
    };
    const std::string monday = stored.shortWeekdays[1];
    const std::vector<Case> cases = {
        {StreamTable::TopVisitors, stored.legends[kLegendDomestic], "fr:" + stored.legends[kLegendDomestic]},
        // Only the first four legends name visitor rows.
        {StreamTable::TopVisitors, stored.legends[kLegendHits], stored.legends[kLegendHits]},
        {StreamTable::TopWeekdays, "MON", "fr:" + monday},  // any case
        {StreamTable::TopWeekdays, "Funday", "Funday"},     // no stored text: kept
        {StreamTable::TopServerErrors, stored.returnCodes[18], "fr:" + stored.returnCodes[18]},
        {StreamTable::TopClientErrors, stored.returnCodes[15], "fr:" + stored.returnCodes[15]},
        // The form errors take the five generic texts, the last one too.
        {StreamTable::TopFormErrors, stored.generic[kGenericFailedForms], "fr:" + stored.generic[kGenericFailedForms]},
        {StreamTable::TopFormErrors, stored.generic[kGenericSuccessfulForms],
         "fr:" + stored.generic[kGenericSuccessfulForms]},
        {StreamTable::TopSuffixes, stored.suffixes[8], "fr:" + stored.suffixes[8]},
        // A table outside the list keeps a weekday name.
        {StreamTable::TopDocuments, monday, monday},
    };
    // The table above has "MON" written out, which tests the comparison without regard to case
    // only as long as the stored name is "Mon".
    ASSERT_EQ(monday, "Mon");
    // All rows go in before the one translation, so several cases share a table and must not
    // disturb each other.
    for (const Case& c : cases) AddRow(c.table, c.storedName);

    EXPECT_EQ(1, TranslateStoredNames(context, stored));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(StreamTableName(c.table)) + ": " + c.storedName);
        EXPECT_TRUE(HasRow(c.table, c.expected));
        // A translated row is renamed and not added a second time, so the old name must be gone.
        // Rows meant to keep their name are left out of this check.
        if (c.expected != c.storedName) {
            EXPECT_FALSE(HasRow(c.table, c.storedName));
        }
    }
    // Only the month changes: "Friday, March 01, 2024" becomes "Friday, Mars 01, 2024", with the
    // weekday, day and year as stored.
    EXPECT_STREQ("Friday, Mars 01, 2024", day().label1);
    EXPECT_STREQ("Sunday, Mars 03, 2024", day().label2);
    EXPECT_NE("stored", context->creationTimeText);
    EXPECT_FALSE(context->creationTimeText.empty());
}

TEST_F(StoredNamesTest, AFailingStepAnswersOneAndKeepsTheDayTexts) {
    // Renaming to a suffix text fails, as when memory runs out: the steps
    // before it are done, the suffixes and what follows are not.
    const StoredRowRenameFn failAtGov = [](SummaryTable* table, int32_t row, const char* name) {
        if (std::string(name).find("(.gov)") != std::string::npos) return 0;
        // Every other name goes to the real renaming, so the tables before the suffixes are truly
        // changed.
        return SummaryTable_RenameRow(table, row, name);
    };
    AddRow(StreamTable::TopWeekdays, "Mon");
    // The first suffix text is the one the function above refuses, since its translation still
    // contains "(.gov)".
    AddRow(StreamTable::TopSuffixes, stored.suffixes[0]);

    EXPECT_EQ(1, TranslateStoredNames(context, stored, failAtGov));
    EXPECT_TRUE(HasRow(StreamTable::TopWeekdays, "fr:Mon"));
    EXPECT_TRUE(HasRow(StreamTable::TopSuffixes, stored.suffixes[0]));
    // The labels and the creation time come after the renaming, and are not reached when it stops.
    EXPECT_STREQ("Friday, March 01, 2024", day().label1);
    EXPECT_STREQ("Sunday, March 03, 2024", day().label2);
    EXPECT_EQ("stored", context->creationTimeText);

    // A context made without a vocabulary; like null, it takes the early answer of 1.
    AnalysisContext empty;
    EXPECT_EQ(1, TranslateStoredNames(&empty, stored)) << "no vocabulary: nothing to do";
    EXPECT_EQ(1, TranslateStoredNames(nullptr, stored));
}

}  // namespace stream_run_analysis_test
}  // namespace
ZAN_NAMESPACE_END
