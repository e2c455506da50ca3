/*
 * Checks how a report run builds, clones and gives up its analysis context, working on files
 * written into the test engine's folders. The fixture writes a profile file; MakeRun reads it into
 * a profile, makes a run from it and has CreateRunAnalysis fill the context, which the tests then
 * inspect. Ini settings, profile text, lookup files and attachment loaders must be in place before
 * MakeRun, since building the context is what picks them up. The clone tests make a second run of
 * one day and let CloneRunAnalysis fill it from the first. The test loaders report back through
 * the global gLoad.
 */
#include "webanalysis/AnalysisContext.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/ReportTableDescriptors.h"
#include "analysis/RunTempFiles.h"
#include "analysis/TimeSlots.h"
#include "foundation/EngineTestFixture.h"
#include "logsource/TranslationPlugin.h"
#include "profile/ZanthFile.h"
#include "tests/plugins/ZanXltTestPlugin.h"
#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace analysis_context_test {

namespace fs = std::filesystem;

// A whole number of days (19783 * 86400), so a run that starts here has its first day slot start
// exactly at its own start.
constexpr uint32_t kMarch1 = 1709251200;  // 2024-03-01 00:00:00 UTC

// Lets unique_ptr hand a profile from AnalysisProfile_New back to AnalysisProfile_Free instead of
// calling delete on it.
struct ProfileDeleter {
    void operator()(AnalysisProfile* profile) const { AnalysisProfile_Free(profile); }
};

// An attachment that records how it was made and cloned.
struct RecordedLoad {
    int loads = 0;
    std::string contentGroups;
    std::string pathsProfiles;
    // Taken from the context at load time, so it shows whether the slots were already set up when
    // the loader ran.
    uint32_t slotCount = 0;
    int clones = 0;
};
// Global because the loaders are plain functions with no object of their own to record into.
RecordedLoad gLoad;

class MarkAttachment : public RunAttachment {
public:
    // Returns a fresh object and ignores both arguments; the counter is the only trace that a
    // clone was asked for.
    std::unique_ptr<RunAttachment> CloneFor(const AnalysisContext&, const ReportRun&) const override {
        ++gLoad.clones;
        return std::make_unique<MarkAttachment>();
    }
};

// Writes a null list as "(none)", so a test can tell a list that was not passed from one that is
// empty. The cast only serves the parameter type of FilterStringsToText.
std::string ListText(const FilterString* list) { return list ? FilterStringsToText(const_cast<FilterString*>(list), 500) : "(none)"; }

std::unique_ptr<RunAttachment> LoadCommerce(AnalysisContext& context, ReportRun&, const RunIncludeLists& include) {
    ++gLoad.loads;
    gLoad.contentGroups = ListText(include.contentGroups);
    gLoad.slotCount = context.slotCount;
    return std::make_unique<MarkAttachment>();
}

// Records its list but returns no attachment, so this kind stays empty in the context and adds
// nothing to the clone count.
std::unique_ptr<RunAttachment> LoadPaths(AnalysisContext&, ReportRun&, const RunIncludeLists& include) {
    gLoad.pathsProfiles = ListText(include.pathsProfiles);
    return nullptr;
}

class AnalysisContextTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        // The record outlives a single test, so without this reset the counts of one test would
        // carry over into the next.
        gLoad = RecordedLoad();
        // The default profile, which a test may overwrite before MakeRun. The base SetUp has to
        // come first, as the path is built from dataFolder().
        WriteProfile("[Profile]\r\nVersion=5\r\nDescription=Shop site\r\nHomePageBaseDir=http://www.shop.example/x/\r\n"
                     "HomePageDefaults=index.html default.asp\r\nIncludePathsAnalysisProfiles=own\r\n");
    }
    // Runs after the test body has ended and its local runs are gone, so the plugin is unloaded
    // only once they are freed. Clearing the path keeps the test plugin away from later tests.
    void TearDown() override {
        TheZanXltLoader().SetPluginPathForTesting(std::string());
        ZanXlt_UnloadPlugin();
    }

    std::string profilePath() const { return dataFolder() + "00000001.wlp"; }
    void WriteProfile(const std::string& text) { qvtest::WriteFile(profilePath(), text); }
    void WriteAppFile(const std::string& name, const std::string& text) { qvtest::WriteFile(app() + name, text); }

    // A run over three days of March 2024 for the profile file, with its
    // context (or none when it could not be built).
    ReportRunPtr MakeRun(bool withContext = true, uint32_t days = 3) {
        // Makes a new profile on each call, so text written with WriteProfile since the last call
        // takes effect. The checks here are EXPECT because ASSERT cannot be used in a function
        // that returns a value; callers therefore test the pointer themselves.
        profile_.reset(AnalysisProfile_New());
        EXPECT_NE(0, ReadZanthFile(profilePath().c_str(), profile_.get()));
        // The end is inclusive, hence the - 1: three days give 1709251200 + 259200 - 1 =
        // 1709510399, the last second of March 3.
        ReportRunPtr run(ReportRun_New(profile_.get(), profilePath().c_str(), "./reports/out.htm", 0, kMarch1,
                                       kMarch1 + days * 86400 - 1, kRunModeAnalyse, nullptr, nullptr, nullptr, 0));
        EXPECT_NE(nullptr, run);
        if (run && withContext) {
            EXPECT_EQ(1, CreateRunAnalysis(run.get(), true));
        }
        return run;
    }

    std::unique_ptr<AnalysisProfile, ProfileDeleter> profile_;
};

// Looks at the run alone, without a context. The timeout of 7 in the ini arrives as 7000, and the
// output path "./reports/out.htm" is placed under the datfiles folder with its "./" dropped.
TEST_F(AnalysisContextTest, ARunTakesItsFoldersLanguageOutputPathAndLimits) {
    WriteModuleIni("[Defaults]\r\nDNSTimeout=7\r\n[MaxTableSizes]\r\nTopUsers=300\r\n");
    ReportRunPtr run = MakeRun(false);
    ASSERT_NE(nullptr, run);
    EXPECT_EQ("ENGLISH", run->language);
    EXPECT_EQ(engine.MainFolder(), run->mainFolder);
    EXPECT_EQ(engine.DatfilesFolder(), run->datfilesFolder);
    EXPECT_EQ(app(), run->applicationFolder);
    EXPECT_EQ(engine.DatfilesFolder() + "reports/out.htm", run->outputPath);
    EXPECT_EQ(7000u, run->dnsTimeout);
    ASSERT_NE(nullptr, run->tableLimits);
    EXPECT_EQ(300, run->tableLimits->limit[TopUsers]);
    EXPECT_NE(nullptr, run->recordQueue);
    // MakeRun(false) skipped CreateRunAnalysis, and making the run does not create a context by
    // itself.
    EXPECT_EQ(nullptr, run->analysis);
}

TEST_F(AnalysisContextTest, TheContextHoldsTheDefaultsOfTheModuleIniAndTheRun) {
    ReportRunPtr run = MakeRun();
    ASSERT_NE(nullptr, run);
    const AnalysisContext& c = *run->analysis;
    EXPECT_EQ(kAnalysisContextSize, c.size);
    EXPECT_EQ(500u, c.maxTopCount);
    EXPECT_EQ(4000u, c.maxCachedCount);
    EXPECT_EQ(1800u, c.cachedTime);
    EXPECT_EQ(6u, c.documentTypes.size());
    EXPECT_EQ(11u, c.downloadTypes.size());
    EXPECT_EQ((std::vector<std::string>{"com", "edu", "net", "org", "gov", "mil", "int", "arpa"}), c.usDomains);
    EXPECT_EQ("US", c.homeCountry);
    ASSERT_EQ(8u, c.orgTypes.size());
    EXPECT_EQ("gov", c.orgTypes[0].suffix);
    EXPECT_STREQ("Government (.gov)", OrgTypeLabel(c, 0));
    EXPECT_STREQ("Company (.com)", OrgTypeLabel(c, 7));
    // Three days: three day slots of kind 9 from midnight.
    EXPECT_EQ(3, c.slotCount);
    // Kind, length and start go together: 3 slots of 86400 seconds from kMarch1 cover exactly the
    // range of the run.
    EXPECT_EQ(9, c.slotKind);
    EXPECT_EQ(86400u, c.slotLength);
    EXPECT_EQ(kMarch1, c.firstSlotStart);
    EXPECT_EQ("03/01/2024 00:00:00 - 03/03/2024 23:59:59", c.rangeText);
    EXPECT_FALSE(c.creationTimeText.empty());
    EXPECT_EQ(0xFFFFFFFFu, c.templateTables.minValue1);
    EXPECT_EQ(kReportTableCount, c.templateTables.tableCount);
    EXPECT_NE(nullptr, c.templateTables.visitorTable);
    EXPECT_NE(nullptr, c.carryOverVisitorTable);
    EXPECT_NE(nullptr, c.stringMap);
    EXPECT_EQ(engine.DatfilesFolder() + "reports/out.htm", c.tempPaths[2]);
    // A negative value means that no company file is open; this test puts none into the
    // application folder. File descriptor 0 would be valid, so tests for an open file use >= 0.
    EXPECT_EQ(-1, c.companyFile);
    EXPECT_EQ(1, c.runLogFormat);
}

TEST_F(AnalysisContextTest, LimitsOfTheModuleIni) {
    struct LimitCase {
        const char* ini;
        uint32_t maxTop;
        uint32_t cachedTime;
    };
    // The cap is 64000: 70000 is cut to it, and -5 ends there too rather than at zero or at the
    // default. An empty value counts as not set and gives 500, while 63999, just under the cap, is
    // kept. CachedTime is read independently of it.
    const LimitCase cases[] = {
        {"MaxTopCount=70000\r\n", 64000, 1800},
        {"MaxTopCount=-5\r\n", 64000, 1800},
        {"MaxTopCount=\r\n", 500, 1800},
        {"MaxTopCount=63999\r\nCachedTime=600\r\n", 63999, 600},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.ini);
        WriteModuleIni(std::string("[Defaults]\r\n") + c.ini);
        ReportRunPtr run = MakeRun();
        ASSERT_NE(nullptr, run);
        EXPECT_EQ(c.maxTop, run->analysis->maxTopCount);
        EXPECT_EQ(c.cachedTime, run->analysis->cachedTime);
    }
}

// Each suffix in an OrgType value becomes an entry of its own under the shared label, with a space
// or a semicolon between suffixes. So gov;gouv.fr gives two entries that both read "Government
// (.gov)".
TEST_F(AnalysisContextTest, OrganisationTypesOfTheModuleIniKeepTheirLabelsInAClone) {
    WriteModuleIni("[Defaults]\r\ncom_OrgType=com biz\r\ngov_OrgType=gov;gouv.fr\r\n");
    ReportRunPtr run = MakeRun();
    ASSERT_NE(nullptr, run);
    const AnalysisContext& c = *run->analysis;
    std::vector<std::string> labels;
    for (size_t i = 0; i < c.orgTypes.size(); ++i) labels.push_back(c.orgTypes[i].suffix + "=" + OrgTypeLabel(c, i));
    // The gov entries come first although the ini names com first, so the order of the list does
    // not follow the ini.
    EXPECT_EQ(labels.front(), "gov=Government (.gov)");
    EXPECT_EQ(labels[1], "gouv.fr=Government (.gov)");
    EXPECT_EQ(labels[labels.size() - 2], "com=Company (.com)");
    EXPECT_EQ(labels.back(), "biz=Company (.com)");

    // A run for the first day only, with no output path. CloneRunAnalysis fills its context from
    // the three-day run.
    ReportRunPtr period(ReportRun_New(profile_.get(), profilePath().c_str(), nullptr, 0, kMarch1, kMarch1 + 86399,
                                      kRunModeAnalyse, nullptr, nullptr, nullptr, 0));
    ASSERT_EQ(1, CloneRunAnalysis(period.get(), run.get(), false));
    const AnalysisContext& clone = *period->analysis;
    ASSERT_EQ(c.orgTypes, clone.orgTypes);
    EXPECT_NE(c.reportStrings.get(), clone.reportStrings.get()) << "the clone has its own vocabulary";
    // Compared as text because each context draws its labels from its own report strings; equal
    // pointers are not to be expected.
    for (size_t i = 0; i < clone.orgTypes.size(); ++i) EXPECT_STREQ(OrgTypeLabel(c, i), OrgTypeLabel(clone, i));
    // The clone takes over the slots of its source: it has the same count although its own range
    // is a single day.
    EXPECT_EQ(c.slotCount, clone.slotCount);
    EXPECT_EQ(c.homePagePath, clone.homePagePath);
    EXPECT_EQ(nullptr, clone.templateTables.tables) << "asked without tables";
    EXPECT_EQ(nullptr, clone.stringMap);
    EXPECT_TRUE(clone.regionTexts[0].empty());
}

TEST_F(AnalysisContextTest, IntranetLines) {
    struct LineCase {
        const char* line;
        bool entry;
        int32_t kind;
    };
    // The sixth field decides the kind: an address with a slash is a subnet, two addresses joined
    // by a dash are a range, and a name is a host pattern. With only five fields there is no entry
    // at all.
    const LineCase cases[] = {
        {"lab.example.com,Example Labs,Boston,MA,US,10.1.0.0/16", true, IntranetEntry::kSubnet},
        {"lab.example.com,Example Labs,Boston,MA,US,10.1.0.1-10.1.0.99", true, IntranetEntry::kAddressRange},
        {"lab.example.com,Example Labs,Boston,MA,US,*.lab.example.com", true, IntranetEntry::kHostPattern},
        {"lab.example.com,Example Labs,Boston,MA,US", false, 0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        IntranetEntry entry;
        ASSERT_EQ(c.entry, ParseIntranetLine(c.line, &entry));
        // For a refused line only the answer counts; the fields of the entry are not looked at.
        if (!c.entry) continue;
        EXPECT_EQ(c.kind, entry.kind);
        EXPECT_EQ("Example Labs", entry.company);
        EXPECT_EQ("US", entry.country);
    }
    IntranetEntry pattern;
    ASSERT_TRUE(ParseIntranetLine("h,Org,City,ST,US,*.lab.example.com", &pattern));
    // The pattern is split at its dots, and the star stays as a part of its own.
    EXPECT_EQ((std::vector<std::string>{"*", "lab", "example", "com"}), pattern.patternParts);

    // The file, line by line: CR LF and LF CR pairs end one line, a line of
    // any length is read whole, and a short last line without a line end
    // counts.
    const std::string longName(400, 'n');
    // The fourth line is 827 characters long: 400 for the name, 19 for the middle fields and 408
    // for the pattern. The last line shows that the fields between domain and pattern may be
    // empty.
    WriteAppFile("qvintra.txt",
                 "a.example,A Inc,Austin,TX,US,10.0.0.0/8\r\n"
                 "five,fields,only,here,US\n\r"
                 "b.example,B Inc,Bonn,NRW,DE,b.example\n" +
                     longName + ",Long Inc,Lyon,,FR," + longName + ".example\n"
                     "c,,,,,c.x");
    // Written as qvintra.txt but asked for in capitals, so the file has to be found whatever the
    // case of its name.
    std::vector<IntranetEntry> entries = LoadIntranetFile(app() + "QVINTRA.TXT");
    // Five lines give four entries: the second has only five fields and is passed over without
    // ending the read.
    ASSERT_EQ(4u, entries.size());
    EXPECT_EQ("a.example", entries[0].domain);
    EXPECT_EQ(IntranetEntry::kSubnet, entries[0].kind);
    EXPECT_EQ("b.example", entries[1].domain);
    EXPECT_EQ(IntranetEntry::kHostPattern, entries[1].kind);
    EXPECT_EQ(longName, entries[2].domain);
    EXPECT_EQ("Long Inc", entries[2].company);
    EXPECT_EQ((std::vector<std::string>{longName, "example"}), entries[2].patternParts);
    EXPECT_EQ("c", entries[3].domain);
    EXPECT_EQ((std::vector<std::string>{"c", "x"}), entries[3].patternParts);
}

// HomePageBaseDir ends in a slash; homePageURL drops it and homePagePath keeps it. Without the
// setting the path falls back to "/" while the URL stays empty.
TEST_F(AnalysisContextTest, HomePageAndDefaultPagesOfTheProfileFile) {
    ReportRunPtr run = MakeRun();
    ASSERT_NE(nullptr, run);
    EXPECT_EQ("Shop site", run->analysis->description);
    EXPECT_EQ("http://www.shop.example/x", run->analysis->homePageURL);
    EXPECT_EQ("http://www.shop.example/x/", run->analysis->homePagePath);
    EXPECT_EQ("index.html default.asp", FilterStringsToText(run->analysis->defaultPages.get(), 200));
    // The list holds index.html, whose type is a document type; below, default.asp alone gives 0.
    EXPECT_EQ(1, run->analysis->defaultPageIsPage);

    WriteProfile("[Profile]\r\nVersion=5\r\nDescription=No home\r\nHomePageDefaults=default.asp\r\n");
    run = MakeRun();
    ASSERT_NE(nullptr, run);
    EXPECT_EQ("/", run->analysis->homePagePath);
    EXPECT_EQ("", run->analysis->homePageURL);
    EXPECT_EQ(0, run->analysis->defaultPageIsPage) << "asp is no document type by default";
}

TEST_F(AnalysisContextTest, LookupFilesOfTheApplicationFolder) {
    WriteAppFile("QVINTRA.TXT", "lab.example.com,Example Labs,Boston,MA,US,10.1.0.0/16\r\n");
    // A line has three quoted fields: the images, separated by spaces, then the targets, then the
    // name. An empty second field gives an empty target list, and the blank line between the two
    // adds no entry.
    WriteAppFile("AdViews.txt", "\"/ads/a.gif /ads/b.gif\" \"/go/spring\" \"Spring\"\r\n\r\n"
                                "\"/ads/c.gif\" \"\" \"Summer\"\r\n");
    WriteAppFile("COMPANY.SML", "example.com,Example Inc,Boston,MA,US\r\n");
    ReportRunPtr run = MakeRun();
    ASSERT_NE(nullptr, run);
    const AnalysisContext& c = *run->analysis;
    ASSERT_EQ(1u, c.intranetEntries.size());
    ASSERT_EQ(2u, c.adEntries.size());
    EXPECT_EQ((AdViewsEntry{"Spring", {"/ads/a.gif", "/ads/b.gif"}, {"/go/spring"}}), c.adEntries[0]);
    EXPECT_EQ((AdViewsEntry{"Summer", {"/ads/c.gif"}, {}}), c.adEntries[1]);
    EXPECT_GE(c.companyFile, 0);
    EXPECT_EQ(0, c.companyFileIsBig);
    // The 36 characters of the line plus CR and LF. The text is not scrambled here, as only
    // opening and measuring the file are checked.
    EXPECT_EQ(38u, c.companyFileSize);

    ReportRunPtr period(ReportRun_New(profile_.get(), profilePath().c_str(), nullptr, 0, kMarch1, kMarch1 + 86399,
                                      kRunModeAnalyse, nullptr, nullptr, nullptr, 0));
    ASSERT_EQ(1, CloneRunAnalysis(period.get(), run.get(), true));
    // Equal by value: the clone carries the same intranet and ad entries as its source.
    EXPECT_EQ(c.intranetEntries, period->analysis->intranetEntries);
    EXPECT_EQ(c.adEntries, period->analysis->adEntries);
    EXPECT_GE(period->analysis->companyFile, 0);
    EXPECT_NE(c.companyFile, period->analysis->companyFile) << "the clone opens its own";
    EXPECT_EQ(kReportTableCount, period->analysis->templateTables.tableCount);
}

TEST_F(AnalysisContextTest, BothTemporaryFilesAreMadeAndBothRemovedWithTheContext) {
    // The folders do not exist yet: they are made.
    ReportRunPtr run = MakeRun();
    ASSERT_NE(nullptr, run);
    // A copy, since the context that holds the names is gone by the time the files are checked for
    // removal.
    std::array<std::string, 3> temp = run->analysis->tempPaths;
    // rfind with position 0 can only match at the start, so a result of 0 means the path begins
    // with this prefix.
    ASSERT_EQ(0u, temp[0].rfind(app() + "Base/Images/HTM", 0)) << temp[0];
    ASSERT_EQ(0u, temp[1].rfind(engine.MainFolder() + "Template/HTM", 0)) << temp[1];
    EXPECT_TRUE(fs::is_regular_file(temp[0]));
    EXPECT_TRUE(fs::is_regular_file(temp[1]));

    // A second run's files are others.
    ReportRunPtr second = MakeRun();
    EXPECT_NE(temp[0], second->analysis->tempPaths[0]);
    // Frees the second run early, so the checks further down also show that its cleanup left the
    // files of the first alone.
    second.reset();

    // A clone for a stored period knows the names but leaves the files.
    ReportRunPtr period(ReportRun_New(profile_.get(), profilePath().c_str(), nullptr, 0, kMarch1, kMarch1 + 86399,
                                      kRunModeAnalyse, nullptr, nullptr, nullptr, 0));
    ASSERT_EQ(1, CloneRunAnalysis(period.get(), run.get(), false));
    EXPECT_EQ(temp, period->analysis->tempPaths);
    // Only the context that made the files may remove them. If a clone did so too, the source run
    // would lose its files while still in use.
    ReportRun_DestroyAnalysis(period.get());
    EXPECT_TRUE(fs::is_regular_file(temp[0]));
    EXPECT_TRUE(fs::is_regular_file(temp[1]));

    EXPECT_EQ(1, ReportRun_DestroyAnalysis(run.get()));
    EXPECT_EQ(nullptr, run->analysis);
    EXPECT_FALSE(fs::exists(temp[0]));
    EXPECT_FALSE(fs::exists(temp[1]));
}

TEST_F(AnalysisContextTest, AttachmentsGetTheIncludeListsOfTheRunAndCloneThemselves) {
    // A copy of the wiring, changed and then set back as a whole. It must be installed before
    // MakeRun, because the loaders are called while the context is built.
    RunAttachmentLoaders loaders = engine.Wiring<RunAttachmentLoaders>();
    loaders.byKind[static_cast<size_t>(RunAttachmentKind::kCommerce)] = &LoadCommerce;
    loaders.byKind[static_cast<size_t>(RunAttachmentKind::kPathsProfiles)] = &LoadPaths;
    // A kind without a loader has none.
    loaders.byKind[static_cast<size_t>(RunAttachmentKind::kContentGroups)] = nullptr;
    engine.SetWiring(loaders);
    WriteModuleIni("[Defaults]\r\nIncludeContentGroups=shop news\r\n");
    ReportRunPtr run = MakeRun();
    ASSERT_NE(nullptr, run);
    EXPECT_EQ(1, gLoad.loads);
    EXPECT_EQ("shop news", gLoad.contentGroups);
    // The profile file says "own", yet it is ignored here: with the switch on, the global settings
    // decide for both lists.
    EXPECT_EQ("*", gLoad.pathsProfiles) << "the global list while UseGlobalSubProfileFilters is on";
    EXPECT_EQ(3u, gLoad.slotCount) << "the commerce analysis comes after the slots";
    EXPECT_NE(nullptr, run->analysis->attachment(RunAttachmentKind::kCommerce));
    EXPECT_EQ(nullptr, run->analysis->attachment(RunAttachmentKind::kContentGroups));

    ReportRunPtr period(ReportRun_New(profile_.get(), profilePath().c_str(), nullptr, 0, kMarch1, kMarch1 + 86399,
                                      kRunModeAnalyse, nullptr, nullptr, nullptr, 0));
    ASSERT_EQ(1, CloneRunAnalysis(period.get(), run.get(), false));
    // One clone only: LoadPaths returned nothing and content groups have no loader, so commerce is
    // the one kind that holds a MarkAttachment.
    EXPECT_EQ(1, gLoad.clones);
    EXPECT_NE(nullptr, period->analysis->attachment(RunAttachmentKind::kCommerce));

    // With the switch off, both lists come from the profile file, which is rewritten before
    // MakeRun so that the new run reads it.
    WriteModuleIni("[Defaults]\r\nUseGlobalSubProfileFilters=0\r\n");
    WriteProfile("[Profile]\r\nVersion=5\r\nIncludePathsAnalysisProfiles=own\r\nIncludeContentGroups=catalog\r\n");
    run = MakeRun();
    EXPECT_EQ("own", gLoad.pathsProfiles) << "the profile file's own list";
    EXPECT_EQ("catalog", gLoad.contentGroups) << "the run profile's own list";
}

TEST_F(AnalysisContextTest, TheRunOpensTheProfilesTranslationAndClosesIt) {
    // The path has to be set before the run is made, as making the run is what opens the
    // translation.
    TheZanXltLoader().SetPluginPathForTesting(qvtest::TestPluginDir() + "/" + ZAN_XLT_TEST_PLUGIN);
    WriteProfile("[Profile]\r\nVersion=5\r\nDescription=Translated\r\nTranslationProfile=Catalogue\r\n");
    ReportRunPtr run = MakeRun();
    ASSERT_NE(nullptr, run);
    EXPECT_NE(0, run->translation);
    // RTLD_NOLOAD yields a handle only if the library is already loaded, so a non-null result
    // proves that the run loaded it. The handle also refers to that same copy, with its counters,
    // and keeps it mapped while they are read after the run is freed.
    void* handle = ::dlopen((qvtest::TestPluginDir() + "/" + ZAN_XLT_TEST_PLUGIN).c_str(),
                            RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    auto state = reinterpret_cast<ZanXltTestStateFn>(::dlsym(handle, "ZanXltTest_State"));
    ASSERT_NE(nullptr, state);
    EXPECT_STREQ("Catalogue", state()->lastProfile);
    // Remembered first, because the counter may already stand above zero; only the increase by one
    // matters.
    int closes = state()->closeCalls;
    run.reset();
    EXPECT_EQ(closes + 1, state()->closeCalls) << "freeing the run closes its session";
    ::dlclose(handle);
}

TEST_F(AnalysisContextTest, AMissingProfileFileLeavesTheHomePageUnset) {
    ReportRunPtr run = MakeRun(false);
    ASSERT_NE(nullptr, run);
    // The run is made from the existing file and renamed afterwards, so only CreateRunAnalysis
    // meets the missing one. It still answers 1, and the path stays empty instead of falling back
    // to "/" as it does for a profile without a home page.
    run->profileFile = "missing.wlp";
    ASSERT_EQ(1, CreateRunAnalysis(run.get(), false));
    EXPECT_EQ("", run->analysis->homePagePath);
    EXPECT_EQ(nullptr, run->analysis->defaultPages);
    EXPECT_EQ(nullptr, run->analysis->templateTables.tables);
}

}  // namespace analysis_context_test
}  // namespace
ZAN_NAMESPACE_END
