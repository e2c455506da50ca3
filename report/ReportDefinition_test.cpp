/*
 * Checks the report definition from the chapter list to the finished file. Most tests build a
 * content list, write it through the run step WriteWctFile and compare the file's text or single
 * keys. The fixture supplies the folders, a small chapter list and a run whose pointers refer to
 * each test's own data. The splice tests start from a definition written this way and replace its
 * object part, while marking and chapter reading are also tested directly, without files.
 */
#include "report/ReportDefinition.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/EngineTestFixture.h"
#include "platform/ini/Ini.h"
#include "report/ReportRunSteps.h"
#include "tests/support/TempDir.h"
#include "zanthor/ReportDefinition.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace report_definition_test {

// All other fields are zero, which means graph type 0 and 2D. With the default of no columns a
// table comes out with nested=1. strncpy leaves the last byte alone, so the name stays terminated.
ContentListEntry Entry(const char* element, uint16_t kind, int include, uint16_t rows = 10, uint16_t columns = 0) {
    ContentListEntry entry{};
    entry.Include = include;
    std::strncpy(entry.ElementName, element, sizeof entry.ElementName - 1);
    entry.SectionKind = kind;
    entry.RowLimit = rows;
    entry.ColumnCount = columns;
    return entry;
}

// Every line needs its CR, or reading would stop there. The clients table is listed with and
// without the Joinwell mark, so it finds Visitors either way. The lower-case "glossary" chapter
// lets the tests tell its object, glossary1, from the glossary's own Glossary1.
constexpr const char* kChapters =
    "TopDocuments Most requested pages,Pages\r\n"
    "HitsByDay Hits by day,Pages\r\n"
    "TopHours Busiest hours,Activity\r\n"
    "TopUsersJoinwell Clients with their data,Visitors\r\n"
    "TopUsers Clients,Visitors\r\n"
    "TopClientErrors Client errors,Errors\r\n"
    "Glossary Terms,glossary\r\n";

class ReportDefinition : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        std::filesystem::create_directories(engine.DatfilesFolder());
        std::filesystem::create_directories(engine.TemplateFolder());
        qvtest::WriteFile(engine.DatfilesFolder() + kChapterListFileName, kChapters);
        run_.styleName = "Corporate";
        run_.outputPath = "/reports/shop.htm";
        run_.language = "english";
    }
    // The definition's name depends only on folder and process id, so it is removed after each
    // test.
    void TearDown() override { RemoveWctFile(&run_); }

    // Writes the definition of the entries; its path.
    std::string Write(std::vector<ContentListEntry>& entries) {
        // The run holds only a pointer: the vector must outlive the write, and names marked during
        // the write show up in the caller's entries.
        run_.contentList = entries.data();
        run_.contentCount = static_cast<uint16_t>(entries.size());
        EXPECT_EQ(1, WriteWctFile(&run_, "Shop report", 7));
        return WctFilePath();
    }
    static std::string Key(const std::string& path, const std::string& section, const std::string& key) {
        return qv::ini::Read(path, section, key).value_or("<none>");
    }

    ReportRun run_;
};

TEST_F(ReportDefinition, PathAndElementNames) {
    char path[WCT_PATH_SIZE];
    wct_GetWctFilePath(path);
    EXPECT_EQ(engine.DatfilesFolder() + "report_" + std::to_string(::getpid()) + ".wct", path);
    wct_GetWctFilePath(nullptr);
    // The size matches kChapterTextSize, which the exported function assumes. The leading :: in
    // the calls is needed because the unqualified name would find the namespace's own function,
    // which returns a string.
    char name[128];
    ::ConvertWctSectionName("TopPages Most requested pages", name);
    EXPECT_STREQ("TopPagesBeginSection", name);
    ::ConvertWctSectionName("Glossary", name);
    EXPECT_STREQ("GlossaryBeginSection", name);
}

TEST_F(ReportDefinition, WholeDefinitionInWriteOrder) {
    std::vector<ContentListEntry> entries = {
        Entry("TopDocumentsBeginSection", SECTION_KIND_TABLE, 1, 25, 3),
        Entry("TopHoursBeginSection", SECTION_KIND_GRAPH, 1, 24),
        Entry("GlossaryBeginSection", SECTION_KIND_NONE, 1),
    };
    // Index 2 of the keywords is ZBAR.
    entries[1].GraphType = 2;
    entries[1].Graph3D = 1;
    std::string path = Write(entries);
    std::string folder = engine.TemplateFolder();
    // Three included sections in three different chapters make six objects. Comparing the whole
    // text also fixes the key order and the spelling of the keys, such as "Name" for chapters but
    // "name" for the glossary. reportobjects stands in [Content] although it is set last.
    EXPECT_EQ("[General]\r\ndescription=Shop report\r\nreportstyle=Corporate\r\nsavereportas=/reports/shop.htm\r\n"
              "reportlanguage=" + folder + "english.rpl\r\ntemplatefile=" + folder + "qv_report.var\r\n"
              "reportformat=html\r\n"
              "[Content]\r\nhideblankchapters=Y\r\nHelpCards=7\r\nreportobjects=6\r\n"
              "[Object1]\r\nName=Pages1\r\ninclude=Y\r\nType=CHAPTER\r\n"
              "[Object2]\r\nName=TopDocumentsTable1\r\ntype=Table\r\ninclude=Y\r\nnested=2\r\n"
              "tableelements1=25\r\ntableelements2=3\r\n"
              "[Object3]\r\nName=Activity1\r\ninclude=Y\r\nType=CHAPTER\r\n"
              "[Object4]\r\nName=TopHoursGraph1\r\ntype=Graph\r\ninclude=Y\r\ngraphtype=ZBAR\r\ngraphstyle=3D\r\n"
              "graphelements=24\r\n"
              "[Object5]\r\nName=glossary1\r\ninclude=Y\r\nType=CHAPTER\r\n"
              "[Object6]\r\nname=Glossary1\r\ntype=GLOSSARY\r\ninclude=Y\r\n",
              qvtest::ReadFile(path));
}

TEST_F(ReportDefinition, NumbersCountExcludedEntriesOfTheChapter) {
    std::vector<ContentListEntry> entries = {
        Entry("HitsByDayBeginSection", SECTION_KIND_GRAPH, 0),        // excluded graph of Pages
        Entry("TopDocumentsBeginSection", SECTION_KIND_GRAPH, 1),     // included graph: number 2
        Entry("TopDocumentsBeginSection", SECTION_KIND_TABLE, 1, 5),  // same chapter: no second chapter object
        Entry("TopClientErrorsBeginSection", SECTION_KIND_TABLE, 0),  // a chapter of excluded entries only
        Entry("SomethingElseBeginSection", SECTION_KIND_TABLE, 1),    // no chapter: counts on in Errors
        Entry("MyGlossaryBeginSection", SECTION_KIND_TABLE, 1),       // the glossary, whatever its name
    };
    entries[1].GraphType = 12;  // beyond the keywords
    std::string path = Write(entries);
    // One chapter object for Pages plus the four included entries.
    EXPECT_EQ("5", Key(path, "Content", "reportobjects"));
    EXPECT_EQ("Pages1", Key(path, "Object1", "Name"));
    // The excluded HitsByDay graph made Pages current and took number 1. Writing the chapter
    // object afterwards does not reset the count.
    EXPECT_EQ("TopDocumentsGraph2", Key(path, "Object2", "Name"));
    EXPECT_EQ("STACKEDBAR", Key(path, "Object2", "graphtype"));
    EXPECT_EQ("2D", Key(path, "Object2", "graphstyle"));
    // Tables count apart from graphs, so the chapter's first table is 1 despite its two graphs.
    EXPECT_EQ("TopDocumentsTable1", Key(path, "Object3", "Name"));
    EXPECT_EQ("1", Key(path, "Object3", "nested"));
    EXPECT_EQ("<none>", Key(path, "Object3", "tableelements2"));
    // The excluded TopClientErrors table made Errors current, reset the counts and took number 1.
    // The entry without a chapter goes on from there.
    EXPECT_EQ("SomethingElseTable2", Key(path, "Object4", "Name"));
    EXPECT_EQ("Glossary1", Key(path, "Object5", "name"));
    EXPECT_EQ("GLOSSARY", Key(path, "Object5", "type"));
    EXPECT_EQ(std::string::npos, qvtest::ReadFile(path).find("Errors1")) << "no object for a chapter without sections";
}

TEST_F(ReportDefinition, ReportFormatFromTheOutputExtension) {
    struct Case {
        const char* output;
        const char* format;
    } cases[] = {
        {"/r/a.doc", "ms-word"}, {"/r/a.DOC", "ms-word"}, {"/r/a.TXT", "ms-excel"}, {"/r/a.xls", "ms-excel"},
        {"/r/a.Cma", "ms-excel"}, {"/r/a.htm", "html"},  {"/r/a", "html"},         {"/r.doc/a", "html"},
    };
    // An empty list is enough here, as the format depends on the output path alone. The object
    // number then stays at 1, which gives a reportobjects of 0.
    std::vector<ContentListEntry> entries;
    // The list covers both cases of letters, a path with no extension and, in "/r.doc/a", a dot
    // that belongs to the folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        run_.outputPath = c.output;
        EXPECT_EQ(c.format, Key(Write(entries), "General", "reportformat"));
        EXPECT_EQ("0", Key(WctFilePath(), "Content", "reportobjects"));
    }
}

TEST_F(ReportDefinition, JoinwellIsMarkedOnceInTheHostsList) {
    AnalysisProfile profile{};
    JoinwellTable join{};
    join.Enabled = 1;
    // Only the IP join is set, so only names holding "TopUsers" may change; "TopAuthUsers" does
    // not contain that text.
    profile.JoinwellIP = &join;
    run_.profile = &profile;
    std::vector<ContentListEntry> entries = {Entry("TopUsersBeginSection", SECTION_KIND_TABLE, 1),
                                             Entry("TopAuthUsersBeginSection", SECTION_KIND_TABLE, 1)};
    std::string path = Write(entries);
    EXPECT_STREQ("TopUsersJoinwellBeginSection", entries[0].ElementName);
    EXPECT_STREQ("TopAuthUsersBeginSection", entries[1].ElementName) << "its join is not on";
    // The lookup uses the marked name, which the chapter list holds under Visitors.
    EXPECT_EQ("Visitors1", Key(path, "Object1", "Name"));
    EXPECT_EQ("TopUsersJoinwellTable1", Key(path, "Object2", "Name"));
    // A second write of the same list finds "Joinwell" in the name and must not insert it again.
    Write(entries);
    EXPECT_STREQ("TopUsersJoinwellBeginSection", entries[0].ElementName);

    // The profile points at this same table, so clearing the flag turns off both joins.
    join.Enabled = 0;
    profile.JoinwellAuthUser = &join;
    entries[1] = Entry("TopAuthUsersBeginSection", SECTION_KIND_TABLE, 1);
    Write(entries);
    EXPECT_STREQ("TopAuthUsersBeginSection", entries[1].ElementName) << "a join that is off marks nothing";
    // The profile is local to this test, while run_ is still passed to RemoveWctFile in TearDown.
    run_.profile = nullptr;
}

TEST(MarkJoinwellElement, Cases) {
    struct Case {
        const char* element;
        const char* table;
        bool holds;
        const char* marked;
    } cases[] = {
        {"TopUsersBeginSection", "TopUsers", true, "TopUsersJoinwellBeginSection"},
        {"TopUsersJoinwellBeginSection", "TopUsers", true, "TopUsersJoinwellBeginSection"},
        {"TopAuthUsersBeginSection", "TopUsers", false, "TopAuthUsersBeginSection"},
        {"topusersBeginSection", "TopUsers", false, "topusersBeginSection"},
    };
    // The answer and the marking are separate: the second case is already marked and still answers
    // true. The last two answer false because the table name must appear unbroken and in the same
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        ContentListEntry entry = Entry(c.element, SECTION_KIND_TABLE, 1);
        EXPECT_EQ(c.holds, MarkJoinwellElement(&entry, c.table));
        EXPECT_STREQ(c.marked, entry.ElementName);
    }
    // A name with no room left is not cut.
    ContentListEntry full{};
    // 8 + 119 = 127 characters; the 8 of "Joinwell" would make it 135. The name stays whole, and
    // the answer is true because the table name is there.
    std::string name(119, 'x');
    name.insert(0, "TopUsers");
    std::memcpy(full.ElementName, name.data(), name.size());
    EXPECT_TRUE(MarkJoinwellElement(&full, "TopUsers"));
    EXPECT_EQ(name, full.ElementName);
}

TEST(ChapterList, Reading) {
    std::string text;
    // Of these 18 elements E0 to E15 fill the chapter, and the other two are dropped.
    for (int i = 0; i < 18; ++i) text += "E" + std::to_string(i) + " text,Big\r\n";
    // "Other,big" matches Big without regard to case, so it is dropped with the full chapter
    // rather than starting a new one. The line without a comma ends the reading, so Never is not
    // reached.
    text += "Other,big\r\nLast,Small\r\nno comma line\r\nAfter,Never\r\n";
    std::vector<ChapterEntry> chapters = ParseChapterList(text);
    ASSERT_EQ(2u, chapters.size());
    EXPECT_EQ("Big", chapters[0].name);
    ASSERT_EQ(kMaxChapterElements, chapters[0].elements.size()) << "the 17th element of a chapter is dropped";
    EXPECT_EQ("E0BeginSection", chapters[0].elements[0]);
    EXPECT_EQ("Small", chapters[1].name);
    EXPECT_EQ(std::vector<std::string>{"LastBeginSection"}, chapters[1].elements);
    // The pointer comparison shows that the chapter in the vector itself is returned, not a copy.
    EXPECT_EQ(&chapters[1], FindChapterOfElement(chapters, "lastbeginsection"));
    EXPECT_EQ(nullptr, FindChapterOfElement(chapters, "AfterBeginSection"));
    EXPECT_TRUE(ParseChapterList("A,B").empty()) << "a line without its CR ends the reading";
}

TEST_F(ReportDefinition, MissingChapterListWritesNothingAndKeepsTheOldFile) {
    std::vector<ContentListEntry> entries;
    std::string path = Write(entries);
    std::string before = qvtest::ReadFile(path);
    std::filesystem::remove(engine.DatfilesFolder() + kChapterListFileName);
    EXPECT_EQ(0, WriteWctFile(&run_, "Other", 0));
    // Holds only because the chapter list is read before the old definition is deleted.
    EXPECT_EQ(before, qvtest::ReadFile(path));
    // TearDown removes the file once more, so removing an absent definition has to be harmless.
    RemoveWctFile(&run_);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ReportDefinition, SpliceReplacesTheObjectPart) {
    std::vector<ContentListEntry> entries = {Entry("TopDocumentsBeginSection", SECTION_KIND_TABLE, 1)};
    std::string path = Write(entries);
    // The part that must survive: everything ahead of "[Content".
    std::string general = qvtest::ReadFile(path).substr(0, qvtest::ReadFile(path).find("[Content"));
    qvtest::WriteFile(engine.TemplateFolder() + kReferrerLogDefinition, "[Content]\r\nreportobjects=0\r\n");
    EXPECT_EQ(1, SpliceWctContent(path.c_str(), kReferrerLogDefinition));
    // The old table and chapter objects must be gone too, as they stood behind [Content].
    EXPECT_EQ(general + "[Content]\r\nreportobjects=0\r\n", qvtest::ReadFile(path));
}

TEST_F(ReportDefinition, FailedSpliceKeepsTheDefinition) {
    std::vector<ContentListEntry> entries = {Entry("TopDocumentsBeginSection", SECTION_KIND_TABLE, 1)};
    std::string path = Write(entries);
    std::string before = qvtest::ReadFile(path);
    qvtest::WriteFile(dir / "outside.wct", "[Content]\r\n");
    struct Case {
        const char* what;
        std::string definition;
        std::string name;
    } cases[] = {
        {"no fixed part", path, kAgentLogDefinition},
        {"a name outside the template folder", path, "../../outside.wct"},
        {"no definition", dir / "absent.wct", kAgentLogDefinition},
    };
    // The definition is compared after each case, including the one that names another path, so no
    // failure may touch it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(0, SpliceWctContent(c.definition.c_str(), c.name.c_str()));
        EXPECT_EQ(before, qvtest::ReadFile(path));
    }
    // A definition without "[Content" stays as it is.
    qvtest::WriteFile(engine.TemplateFolder() + kAgentLogDefinition, "[Content]\r\n");
    // The fixed part is now in place, so the missing "[Content" is the only reason left for the
    // answer 0.
    qvtest::WriteFile(path, "[General]\r\n");
    EXPECT_EQ(0, SpliceWctContent(path.c_str(), kAgentLogDefinition));
    EXPECT_EQ("[General]\r\n", qvtest::ReadFile(path));
}

TEST_F(ReportDefinition, ShippedFixedDefinitionsSplice) {
    // The fixed object parts shipped with the installation are whole INI
    // content sections with as many objects as they count.
    for (const char* name : {kReferrerLogDefinition, kAgentLogDefinition}) {
        SCOPED_TRACE(name);
        qvtest::WriteFile(engine.TemplateFolder() + name,
                          qvtest::ReadFile(qvtest::SourceDir() + "/appdata/qvm_log/template/" + name));
        // With no entries the written definition has no objects, so those found after the splice
        // come from the shipped part.
        std::vector<ContentListEntry> entries;
        std::string path = Write(entries);
        ASSERT_EQ(1, SpliceWctContent(path.c_str(), name));
        int objects = std::stoi(Key(path, "Content", "reportobjects"));
        EXPECT_GT(objects, 0);
        EXPECT_EQ("Shop report", Key(path, "General", "description"));
        for (int n = 1; n <= objects; ++n) EXPECT_EQ("Y", Key(path, "Object" + std::to_string(n), "include"));
        // One number past the count must be absent; together with the loop this shows that the
        // objects run from 1 to the count without a gap.
        EXPECT_EQ("<none>", Key(path, "Object" + std::to_string(objects + 1), "include"));
    }
}

}  // namespace report_definition_test
}  // namespace
ZAN_NAMESPACE_END
