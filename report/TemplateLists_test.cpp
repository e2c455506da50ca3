/*
 * Runs the template readers and the writer, mostly through their exports, on files in a scratch
 * folder and compares the returned records with the text of those files. A typical test copies a
 * fixture, reads its list, edits or keeps the records, writes them out and reads the result back.
 * The records hold byte offsets into the file they were read from, so a test that overwrites a
 * source keeps its old text first. Lists come back as heap blocks which the holder below frees.
 * Expectations that differ between the web and the streaming engine are chosen at compile time.
 */
#include "report/TemplateLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Flavor.h"
#include "report/GraphSpec.h"
#include "tests/support/TempDir.h"
#include "zanthor/TemplateLists.h"

ZAN_NAMESPACE_BEGIN
namespace {

// A list handed out by an export, freed with free() as the host frees it.
template <typename Record>
struct HostList {
    // The holder owns the block, so it is passed by pointer or reference; a copy would free the
    // block twice. A list has to go through an export before it is destroyed, since the starting
    // pointer below is no heap address. After a failed or empty read the pointer is null, which
    // free() accepts.
    ~HostList() { std::free(records); }
    // Neither this count nor the pointer below is a value a read may leave behind on failure. A
    // later check for 0 and null therefore proves that the export wrote both, even when it
    // answered 0.
    uint16_t count = 0xBEEF;
    Record* records = reinterpret_cast<Record*>(0x1);
    // A known text instead of an empty buffer, so that a test can tell "no header block, buffer
    // untouched" from "header block read".
    char header[TEMPLATE_HEADER_TEXT_SIZE] = "left as it was";
};

// GoogleTest builds a new fixture object for each test, so each test has its own scratch folder
// and may overwrite or damage the files in it.
class TemplateListsTest : public ::testing::Test {
protected:
    // A fixture of tests/fixtures/templates copied into the scratch folder.
    std::string Fixture(const std::string& name) {
        std::string path = dir / name;
        // Calling this again with the same name puts the original text back, which the rewriting
        // test relies on after it has written over its copy.
        qvtest::WriteFile(path, qvtest::ReadFile(qvtest::FixturePath("templates/" + name)));
        return path;
    }
    // The export hands out this engine's form of the entries through the one
    // pointer type of its declaration.
    int ReadSections(const std::string& path, HostList<SectionEntry>* list) {
        return ZAN_ReadTemplateSectionList(path.c_str(), &list->count,
                                           reinterpret_cast<ContentListEntry**>(&list->records), list->header);
    }
    // A null user reads the template alone; otherwise the export merges the sections of the user's
    // template into the list.
    int ReadItems(const std::string& path, const char* user, HostList<TemplateItem>* list) {
        return ZAN_ReadTemplateItemList(path.c_str(), user, &list->count, &list->records, list->header);
    }
    // The text of the template before the first section, the sections of the
    // included items, and the text after the last item's section.
    static std::string ExpectedRewrite(const std::string& text, const TemplateItem* items, uint16_t count) {
        // Needs at least one item, and all items must have been read from this same text, because
        // their offsets index into it. The text before the first section is kept whether or not
        // that item is included.
        std::string out = text.substr(0, items[0].SectionStart);
        // Text between two sections is not part of any item, so it drops out here, just as the
        // writer is expected to drop it.
        for (uint16_t i = 0; i < count; ++i)
            if (items[i].Include == 1) out += text.substr(items[i].SectionStart, items[i].SectionLength);
        // The tail starts behind the last item even when that item is not included. In report.rpl
        // the last section, TopBrowsers, is left out, yet the chapter end and the closing tags
        // after it stay.
        return out + text.substr(items[count - 1].SectionStart + items[count - 1].SectionLength);
    }
    // ParameterOffset counts from the start of the section, not of the file, so both offsets are
    // added. The text has to be that of the file the item's TemplatePath names.
    static std::string Parameter(const std::string& text, const TemplateItem& item) {
        return text.substr(item.SectionStart + item.ParameterOffset, item.ParameterLength);
    }
    static uint16_t Rows(const TemplateItem& item) { return item.Parameter.RowCount; }
    std::vector<std::string> FolderEntries() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives its entries in no fixed order; sorting lets the tests compare
        // against a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    qvtest::TempDir dir;
};

// The host reads these blocks by byte offset, so a change of any number here breaks it. Neither
// 534 nor 606 is a multiple of four: the records carry no padding at the end, and entries of a
// list follow each other at exactly that distance.
TEST(TemplateListRecords, SizesAndOffsetsOfTheHostsRecords) {
    EXPECT_EQ(534u, sizeof(ContentListEntry));
    EXPECT_EQ(4u, offsetof(ContentListEntry, TitleVariable));
    EXPECT_EQ(132u, offsetof(ContentListEntry, ElementName));
    EXPECT_EQ(260u, offsetof(ContentListEntry, SectionKind));
    EXPECT_EQ(262u, offsetof(ContentListEntry, GraphType));
    EXPECT_EQ(264u, offsetof(ContentListEntry, FirstRow));
    EXPECT_EQ(266u, offsetof(ContentListEntry, RowLimit));
    EXPECT_EQ(268u, offsetof(ContentListEntry, ColumnCount));
    // The four-byte flag sits at 270, which is not a multiple of four, so the record has to stay
    // packed: natural alignment would move the flag to 272 and shift everything after it.
    EXPECT_EQ(270u, offsetof(ContentListEntry, Graph3D));
    EXPECT_EQ(274u, offsetof(ContentListEntry, RowLimitMoved));
    // The last 256 bytes: 278 + 256 = 534, the size of the whole record.
    EXPECT_EQ(278u, offsetof(ContentListEntry, Reserved));

    EXPECT_EQ(606u, sizeof(TemplateItem));
    EXPECT_EQ(0u, offsetof(TemplateItem, Include));
    EXPECT_EQ(4u, offsetof(TemplateItem, TemplatePath));
    EXPECT_EQ(104u, offsetof(TemplateItem, Changed));
    EXPECT_EQ(108u, offsetof(TemplateItem, SectionStart));
    EXPECT_EQ(112u, offsetof(TemplateItem, SectionLength));
    EXPECT_EQ(114u, offsetof(TemplateItem, SectionKind));
    EXPECT_EQ(116u, offsetof(TemplateItem, Title));
    EXPECT_EQ(216u, offsetof(TemplateItem, ParameterOffset));
    EXPECT_EQ(218u, offsetof(TemplateItem, ParameterLength));
    EXPECT_EQ(220u, offsetof(TemplateItem, Parameter));
    // The parameter closes the record: 220 + 386 = 606.
    EXPECT_EQ(386u, sizeof(TemplateItem::Parameter));
}

#if ZAN_FLAVOR_STREAM
// The streaming engine's list, read as the host reads it: by byte offset in
// the block.
TEST_F(TemplateListsTest, StreamEntriesLie274BytesApartWithTheirSettingsAtTheHostsOffsets) {
    std::string path = dir / "stream.var";
    qvtest::WriteFile(path,
                      "%%TopHoursBeginSection[GRAPH,{Hours}]%%\r\n"
                      "<img src=\"%%TopHoursGraph[SIDEBARS=40,{Hits by hour},2D,Timeline{Hour},Hits{Hits},0-23]%%\">\r\n"
                      "%%TopHoursEndSection%%\r\n"
                      "%%DebugStatsBeginSection[TABLE,{Debug}]%%\r\n"
                      "%%%BeginRepeat%%%<td>%%DebugStatsRow[~]%%</td>%%%EndRepeat[7,8,9]%%%\r\n"
                      "%%DebugStatsEndSection%%\r\n"
                      "%%TopPlayersBeginSection[TABLE,{LANG_STR<PlayersTitle>}]%%\r\n"
                      "%%%BeginRepeat%%%<td>%%TopPlayersName[~]%%</td>%%%EndRepeat[2,15]%%%\r\n"
                      "%%TopPlayersEndSection%%\r\n"
                      "%%TopPlatformsBeginSection[TABLE,{Platforms}]%%\r\n"
                      "%%%BeginRepeat%%%<td>%%TopPlatformsName[~]%%</td>%%%EndRepeat[1,12,3]%%%\r\n"
                      "%%TopPlatformsEndSection%%\r\n");
    HostList<SectionEntry> list;
    ASSERT_EQ(1, ReadSections(path, &list));
    // The debug section stands between two others in the file, so a reader that skipped it but
    // left a hole would fail the offset checks below. Its numbers 7, 8 and 9 occur nowhere else in
    // the template.
    ASSERT_EQ(3, list.count) << "the debug section is not offered";
    // Reading raw bytes instead of the struct's fields checks the layout itself; through the
    // fields, a wrong offset would go unseen because writer and reader would share it.
    const auto* block = reinterpret_cast<const uint8_t*>(list.records);
    // Puts the number together low byte first: the bytes 17 00 give 23.
    auto u16 = [&](size_t at) { return static_cast<unsigned>(block[at] | block[at + 1] << 8); };
    auto i32 = [&](size_t at) { return static_cast<int>(u16(at) | u16(at + 2) << 16); };
    auto text = [&](size_t at) { return std::string(reinterpret_cast<const char*>(block + at)); };
    struct Expected {
        const char* element;
        const char* title;
        unsigned kind, graphType, first, second, third;
        int graph3D;
    } expected[] = {
        {"TopHoursBeginSection", "", SECTION_KIND_GRAPH, GRAPH_TYPE_SIDEBAR, 0, 23, 0, 0},
        {"TopPlayersBeginSection", "PlayersTitle", SECTION_KIND_TABLE, 0, 2, 15, 0, 0},  // two numbers
        {"TopPlatformsBeginSection", "", SECTION_KIND_TABLE, 0, 1, 12, 3, 0},
    };
    // TopHours takes its numbers from the graph token: "0-23" gives first row 0 and last row 23,
    // and "2D" gives a 3D flag of 0. A title variable is expected only where the title is a
    // LANG_STR<...> text; the plain titles {Hours} and {Platforms} leave it empty.
    for (size_t i = 0; i < 3; ++i) {
        const Expected& x = expected[i];
        SCOPED_TRACE(x.element);
        // With 274 bytes an entry, the third one, TopPlatforms, begins at byte 548.
        const size_t at = i * 274;
        EXPECT_EQ(0, i32(at));
        EXPECT_EQ(x.title, text(at + 4));
        EXPECT_EQ(x.element, text(at + 132));
        EXPECT_EQ(x.kind, u16(at + 260));
        EXPECT_EQ(x.graphType, u16(at + 262));
        EXPECT_EQ(x.first, u16(at + 264));
        EXPECT_EQ(x.second, u16(at + 266));
        EXPECT_EQ(x.third, u16(at + 268));
        EXPECT_EQ(x.graph3D, i32(at + 270));
    }
}

TEST_F(TemplateListsTest, StreamGraphSectionWithABadDescriptionKeepsWhatWasRead) {
    std::string path = dir / "circle.var";
    qvtest::WriteFile(path,
                      "%%TopHoursBeginSection[GRAPH,{Hours}]%%\r\n"
                      "%%TopHoursGraph[CIRCLE,{Hits by hour},2D,Timeline{Hour},Hits{Hits},0-23]%%\r\n"
                      "%%TopHoursEndSection%%\r\n");
    HostList<SectionEntry> list;
    ASSERT_EQ(1, ReadSections(path, &list));
    ASSERT_EQ(1, list.count);
    // An unknown type stops the reading at once: the defaults stand. (The
    // stream entry is packed: its fields are read by value.)
    EXPECT_EQ(GRAPH_TYPE_ZBAR, +list.records[0].GraphType);
    // The description says "2D", which would give 0 here. The 1 shows that nothing after the
    // unknown type was read.
    EXPECT_EQ(1, +list.records[0].Graph3D);
    // Likewise the "0-23" of the description is not reached; otherwise the limit would be 23.
    EXPECT_EQ(0xFFFF, +list.records[0].RowLimit);
}
#endif

TEST(GetSectionKind, KeywordsOfTheSectionBeginToken) {
    struct Case {
        const char* text;
        uint16_t kind;
    } cases[] = {
        {"GRAPH", SECTION_KIND_GRAPH},         {"graphs", SECTION_KIND_GRAPH},
        {"TABLE", SECTION_KIND_TABLE},         {"Table2", SECTION_KIND_TABLE},
        {"NOEDITGRAPH", SECTION_KIND_NOEDITGRAPH}, {"noedittable", SECTION_KIND_NOEDITTABLE},
        {"NOEDITTABLE,{x}", SECTION_KIND_NONE},  // nothing may follow the not-editable keywords
        {"NOEDITGRAPHS", SECTION_KIND_NONE},   {" TABLE", SECTION_KIND_NONE},
        {"", SECTION_KIND_NONE},               {"LIST", SECTION_KIND_NONE},
    };
    // The editable keywords match as prefixes in any case, so "graphs" and "Table2" count, while
    // the not-editable ones must match whole. The leading blank in " TABLE" shows that the text is
    // not trimmed first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.kind, GetSectionKind(c.text));
    }
}

TEST_F(TemplateListsTest, SectionListHoldsEverySectionWithItsRepeatAndGraphParameters) {
    HostList<SectionEntry> list;
    ASSERT_EQ(1, ReadSections(Fixture("report.rpl"), &list));
    EXPECT_STREQ("Site report for LANG_STR<Domain>", list.header);
    ASSERT_EQ(6, list.count);
    struct Expected {
        const char* element;
        const char* variable;
        uint16_t kind, graphType, firstRow, rowLimit, columns;
        int32_t graph3D;
        uint8_t rowLimitMoved = 0;
    } expected[] = {
        {"TopPagesBeginSection", "TopPagesTitle", SECTION_KIND_TABLE, 0, 0, 5, 0, 0},      // [5]
        {"TopReferrersBeginSection", "", SECTION_KIND_TABLE, 0, 1, 10, 0, 0},              // [1,10]
#if ZAN_FLAVOR_STREAM
        {"TopPathsBeginSection", "", SECTION_KIND_TABLE, 0, 0, 10, 3, 0},  // [0,10,3]
#else
        // [0,10,3]; a path section's row limit comes from the path profiles:
        // the template's limit is kept aside in the column count.
        {"TopPathsBeginSection", "", SECTION_KIND_TABLE, 0, 0, 0, 10, 0, 1},
#endif
        {"HitsByDayBeginSection", "", SECTION_KIND_GRAPH, GRAPH_TYPE_ZBAR, 0, 6, 0, 1},    // its last row
        {"SummaryBeginSection", "", SECTION_KIND_NOEDITTABLE, 0, 0, 3, 0, 0},
        {"TopBrowsersBeginSection", "", SECTION_KIND_NOEDITGRAPH, GRAPH_TYPE_PIE, 0, 9, 0, 0},
    };
    // Entries are expected in the order of the sections in the file. For a graph section the row
    // limit is the last row of its range, not a count: "0-6" gives 6.
    for (uint16_t i = 0; i < list.count; ++i) {
        const SectionEntry& e = list.records[i];
        const Expected& x = expected[i];
        SCOPED_TRACE(x.element);
        // The unary plus makes a temporary value of the field. EXPECT_EQ takes its arguments by
        // reference, and a reference must not be bound to a misaligned field of a packed record.
        EXPECT_EQ(0, +e.Include);
        EXPECT_STREQ(x.element, e.ElementName);
        EXPECT_STREQ(x.variable, e.TitleVariable);
        EXPECT_EQ(x.kind, +e.SectionKind);
        EXPECT_EQ(x.graphType, +e.GraphType);
        EXPECT_EQ(x.firstRow, +e.FirstRow);
        EXPECT_EQ(x.rowLimit, +e.RowLimit);
        EXPECT_EQ(x.columns, +e.ColumnCount);
        EXPECT_EQ(x.graph3D, +e.Graph3D);
#if !ZAN_FLAVOR_STREAM
        EXPECT_EQ(x.rowLimitMoved, +e.RowLimitMoved);
        // The reserved bytes are handed to the host too, so they have to be zero and not leftover
        // heap content.
        EXPECT_EQ(std::vector<uint8_t>(256, 0), std::vector<uint8_t>(e.Reserved, e.Reserved + 256));
#endif
    }
}

// A template with no sections is a success with nothing in it: the answer is 1, the count 0 and
// the pointer null. The host must tell it from a failure by the answer, as both leave the same
// count and pointer.
TEST_F(TemplateListsTest, TemplateWithoutSectionsGivesAnEmptyList) {
    HostList<SectionEntry> sections;
    ASSERT_EQ(1, ReadSections(Fixture("nosections.rpl"), &sections));
    EXPECT_EQ(0, sections.count);
    EXPECT_EQ(nullptr, sections.records);
    EXPECT_STREQ("Just a header", sections.header);

    HostList<TemplateItem> items;
    // Reads the copy that the Fixture call above has already put into the folder.
    ASSERT_EQ(1, ReadItems(dir / "nosections.rpl", nullptr, &items));
    EXPECT_EQ(0, items.count);
    EXPECT_EQ(nullptr, items.records);
}

TEST_F(TemplateListsTest, SectionEndWithoutALineBreakIsNotCountedAndNoHeaderLeavesTheBuffer) {
    std::string path = Fixture("unfinished.rpl");
    HostList<SectionEntry> sections;
    ASSERT_EQ(1, ReadSections(path, &sections));
    ASSERT_EQ(1, sections.count);
    EXPECT_STREQ("TopPagesBeginSection", sections.records[0].ElementName);
    // The template has no header block, so the text set by the holder is still there.
    EXPECT_STREQ("left as it was", sections.header);

    HostList<TemplateItem> items;
    ASSERT_EQ(1, ReadItems(path, nullptr, &items));
    ASSERT_EQ(1, items.count);
    EXPECT_STREQ("Pages", items.records[0].Title);
}

TEST_F(TemplateListsTest, UnreadableTemplatesGiveNoList) {
    HostList<SectionEntry> sections;
    EXPECT_EQ(0, ReadSections(dir / "missing.rpl", &sections));
    EXPECT_EQ(0, sections.count);
    EXPECT_EQ(nullptr, sections.records);

    HostList<TemplateItem> items;
    // The main template reads well, but a user's template that was asked for and is missing
    // refuses the whole list; there is no falling back to the unmerged one.
    EXPECT_EQ(0, ReadItems(Fixture("report.rpl"), (dir / "missing.rpl").c_str(), &items));
    EXPECT_EQ(0, items.count);
    EXPECT_EQ(nullptr, items.records);
    // A null path answers 0 as well, and a null header pointer is accepted along with it.
    EXPECT_EQ(0, ZAN_ReadTemplateSectionList(nullptr, &sections.count,
                                             reinterpret_cast<ContentListEntry**>(&sections.records), nullptr));
}

TEST_F(TemplateListsTest, ItemsPointAtTheirSectionsAndParameters) {
    std::string path = Fixture("report.rpl");
    std::string text = qvtest::ReadFile(path);
    HostList<TemplateItem> list;
    ASSERT_EQ(1, ReadItems(path, nullptr, &list));
    ASSERT_EQ(6, list.count);
    struct Expected {
        const char* name;
        const char* title;
        uint16_t kind;
        int32_t include;
        const char* parameter;
    } expected[] = {
        {"TopPages", "LANG_STR<TopPagesTitle>", SECTION_KIND_TABLE, 1, "5"},
        {"TopReferrers", "Top Referrers", SECTION_KIND_TABLE, 1, "10"},
        {"TopPaths", "Top Paths", SECTION_KIND_TABLE, 1, "10,3"},
        {"HitsByDay", "Hits by Day", SECTION_KIND_GRAPH, 1,
         "ZBAR=80, {Hits by day}, 3D, Timeline {Days}, Hits {Hits}, 0-6"},
        {"Summary", "Summary", SECTION_KIND_NOEDITTABLE, 0, "3"},
        {"TopBrowsers", "Browsers", SECTION_KIND_NOEDITGRAPH, 0, "PIE, {Browsers}, 2D, Items {}, Percent {}, 0-9:Total"},
    };
    for (uint16_t i = 0; i < list.count; ++i) {
        const TemplateItem& item = list.records[i];
        const Expected& x = expected[i];
        SCOPED_TRACE(x.name);
        std::string section = text.substr(item.SectionStart, item.SectionLength);
        // Searching backwards from position 0 can match only at position 0, so this asks whether
        // the section starts with its begin token.
        EXPECT_EQ(0u, section.rfind(std::string("%%") + x.name + "BeginSection[", 0));
        // The end token's line is the name plus 16 characters: "%%", "EndSection", "%%" and the
        // line break make 2 + 10 + 2 + 2. For "Summary" that is the last 23 characters, which also
        // proves that the line break belongs to the section.
        EXPECT_EQ(std::string("%%") + x.name + "EndSection%%\r\n",
                  section.substr(section.size() - std::strlen(x.name) - 16));
        EXPECT_STREQ(x.title, item.Title);
        EXPECT_STREQ(path.c_str(), item.TemplatePath);
        EXPECT_EQ(x.kind, +item.SectionKind);
        // Without a user's template the editable kinds come included and the two not-editable
        // kinds do not.
        EXPECT_EQ(x.include, +item.Include);
        EXPECT_EQ(0, +item.Changed);
        // The parameter leaves out a leading first row: "[1,10]" gives "10" and "[0,10,3]" gives
        // "10,3". Replacing it therefore keeps the first row as it stands in the template.
        EXPECT_EQ(x.parameter, Parameter(text, item));
    }
    EXPECT_EQ(5, Rows(list.records[0]));
    EXPECT_EQ(10, Rows(list.records[1]));
    EXPECT_EQ(10, Rows(list.records[2]));
    EXPECT_EQ(3, Rows(list.records[4]));
    const GraphSpecImage& graph = list.records[3].Parameter.Graph;
    EXPECT_EQ(GRAPH_TYPE_ZBAR, +graph.GraphType);
    EXPECT_EQ(80, +graph.Size);
    EXPECT_STREQ("Days", graph.XAxisTitle);
    EXPECT_EQ(6, +graph.LastRow);
    EXPECT_EQ(GRAPH_TYPE_PIE, +list.records[5].Parameter.Graph.GraphType);
    // Set by the ":Total" that follows the range "0-9" in this section's graph token.
    EXPECT_EQ(1, +list.records[5].Parameter.Graph.Total);
}

TEST_F(TemplateListsTest, MergeTakesTheUsersSectionsByTitleAndKindButNeverNotEditableOnes) {
    std::string path = Fixture("report.rpl");
    std::string user = Fixture("user.rpl");
    HostList<TemplateItem> list;
    ASSERT_EQ(1, ReadItems(path, user.c_str(), &list));
    // The user's header wins over the one of the main template.
    EXPECT_STREQ("My own header", list.header);
    ASSERT_EQ(6, list.count);
    // After a merge, an item is included only when it was taken from the user's template. Here
    // that is TopReferrers alone; the others keep their place in the list with Include 0, although
    // an unmerged read would have set four of them to 1.
    const int32_t includes[] = {0, 1, 0, 0, 0, 0};
    for (uint16_t i = 0; i < list.count; ++i) {
        SCOPED_TRACE(list.records[i].Title);
        EXPECT_EQ(includes[i], +list.records[i].Include);
    }
    // "top REFERRERS" of the user's template replaces the whole record.
    const TemplateItem& taken = list.records[1];
    EXPECT_STREQ(user.c_str(), taken.TemplatePath);
    EXPECT_STREQ("top REFERRERS", taken.Title);
    EXPECT_EQ(25, Rows(taken));
    // The offsets of a merged item belong to the user's file, so its parameter is looked up in
    // that text and not in report.rpl.
    EXPECT_EQ("25", Parameter(qvtest::ReadFile(user), taken));
    // The user's "Hits by Day" is a table: the graph stays the template's.
    EXPECT_STREQ(path.c_str(), list.records[3].TemplatePath);
    // The user's not-editable "Summary" is never taken.
    EXPECT_STREQ(path.c_str(), list.records[4].TemplatePath);
    EXPECT_EQ(3, Rows(list.records[4]));
}

TEST_F(TemplateListsTest, UnchangedListIsRewrittenSectionForSection) {
    std::string path = Fixture("report.rpl");
    std::string text = qvtest::ReadFile(path);
    HostList<TemplateItem> list;
    ASSERT_EQ(1, ReadItems(path, nullptr, &list));
    std::string out = dir / "out.rpl";
    ASSERT_EQ(1, ZAN_WriteTemplateItemList(out.c_str(), list.count, list.records, nullptr));
    std::string written = qvtest::ReadFile(out);
    // No item is marked Changed, so each included section has to come out byte for byte.
    EXPECT_EQ(ExpectedRewrite(text, list.records, list.count), written);
    EXPECT_EQ(std::string::npos, written.find("Text between two sections"));
    EXPECT_EQ(std::string::npos, written.find("SummaryBeginSection"));  // not included
    EXPECT_EQ(0u, written.rfind(text.substr(0, list.records[0].SectionStart), 0));
    std::string tail = "%%TrafficEndChapter%%\r\n</body></html>\r\n";
    EXPECT_EQ(tail, written.substr(written.size() - tail.size()));

    // Read back, every included section is where the rewrite put it.
    HostList<TemplateItem> again;
    ASSERT_EQ(1, ReadItems(out, nullptr, &again));
    // Six sections less the two not-editable ones, Summary and TopBrowsers, which were written
    // with Include 0.
    EXPECT_EQ(4, again.count);
}

TEST_F(TemplateListsTest, ChangedParametersAreWrittenInTheirPlace) {
    std::string path = Fixture("report.rpl");
    HostList<TemplateItem> list;
    ASSERT_EQ(1, ReadItems(path, nullptr, &list));
    for (int i : {0, 1, 2}) {
        list.records[i].Parameter.RowCount = 20;
        // The flag is what makes the writer replace the parameter; a new RowCount alone would
        // leave the template's text in place.
        list.records[i].Changed = 1;
    }
    GraphSpecImage& graph = list.records[3].Parameter.Graph;
    graph.GraphType = GRAPH_TYPE_BAR;
    graph.LastRow = 19;
    graph.Total = 1;
    // The options are written in hexadecimal behind the range, so 0x1f appears as ",1f" before
    // ":Total" in the text expected below.
    graph.Options = 0x1f;
    std::strcpy(graph.YAxisTitle, "Requests");
    list.records[3].Changed = 1;

    std::string out = dir / "out.rpl";
    ASSERT_EQ(1, ZAN_WriteTemplateItemList(out.c_str(), list.count, list.records, nullptr));
    std::string written = qvtest::ReadFile(out);
    // The text after the marker is compared too: "5" grows to "20", and what follows must move
    // along without a byte lost or repeated.
    EXPECT_NE(std::string::npos, written.find("%%%EndRepeat[20]%%%\r\n</table>\r\n%%TopPagesEndSection"));
    EXPECT_NE(std::string::npos, written.find("%%%EndRepeat[1,20]%%%\r\n%%TopReferrersEndSection"));
    // The parameter of the three-number form is its last two numbers.
    EXPECT_NE(std::string::npos, written.find("%%%EndRepeat[0,20]%%%\r\n%%TopPathsEndSection"));
    EXPECT_NE(std::string::npos,
              written.find("<img src=\"%%HitsByDayGraph[BAR, {Hits by day}, 3D, Timeline {Days}, Hits {Requests}, "
                           "0-19,1f:Total]%%\">\r\n"));

    HostList<SectionEntry> sections;
    ASSERT_EQ(1, ReadSections(out, &sections));
    // The two sections left out stood at the end of the template, so the indexes 0 to 3 mean the
    // same sections here as in the list that was written.
    ASSERT_EQ(4, sections.count);
    EXPECT_EQ(20, +sections.records[0].RowLimit);
    EXPECT_EQ(20, +sections.records[1].RowLimit);
    EXPECT_EQ(1, +sections.records[1].FirstRow);
    EXPECT_EQ(GRAPH_TYPE_BAR, +sections.records[3].GraphType);
    EXPECT_EQ(19, +sections.records[3].RowLimit);
}

TEST_F(TemplateListsTest, HeaderTextReplacesTheHeaderBlockAndMayOutgrowTheTransferBuffer) {
    std::string path = Fixture("report.rpl");
    HostList<TemplateItem> list;
    ASSERT_EQ(1, ReadItems(path, nullptr, &list));
    // Nearly three times the transfer buffer of 10250 bytes, so the replaced chunk cannot fit
    // without growing the buffer.
    std::string header(30000, 'h');
    std::string out = dir / "out.rpl";
    ASSERT_EQ(1, ZAN_WriteTemplateItemList(out.c_str(), list.count, list.records, header.c_str()));
    std::string written = qvtest::ReadFile(out);
    // Only the text between the tags is replaced; the tags stay, so the new file can be read and
    // rewritten in the same way.
    EXPECT_NE(std::string::npos, written.find("<QVHDR>" + header + "</QVHDR>\r\n%%GeneralBeginChapter%%"));
    EXPECT_EQ(std::string::npos, written.find("Site report for"));

    HostList<SectionEntry> sections;
    ASSERT_EQ(1, ReadSections(out, &sections));
    // The last byte of the host's buffer holds the terminating zero, so one character less than
    // its size remains.
    EXPECT_EQ(std::string(TEMPLATE_HEADER_TEXT_SIZE - 1, 'h'), sections.header);  // cut to the host's buffer
}

TEST_F(TemplateListsTest, RewritingATemplateOverItselfOrTheUsersTemplate) {
    std::string path = Fixture("report.rpl");
    std::string text = qvtest::ReadFile(path);
    HostList<TemplateItem> list;
    ASSERT_EQ(1, ReadItems(path, nullptr, &list));
    ASSERT_EQ(1, ZAN_WriteTemplateItemList(path.c_str(), list.count, list.records, "Mine"));
    // Built from the text read before the write. The file at path has changed by now, and the
    // items' offsets no longer fit it.
    std::string expected = ExpectedRewrite(text, list.records, list.count);
    size_t at = expected.find("Site report for LANG_STR<Domain>");
    // "Site report for LANG_STR<Domain>" is 32 characters long, 16 for the words with their blanks
    // and 16 for the variable.
    expected.replace(at, 32, "Mine");
    EXPECT_EQ(expected, qvtest::ReadFile(path));

    // A merged list written over the user's template that it copies from.
    std::string fresh = Fixture("report.rpl");
    std::string user = Fixture("user.rpl");
    std::string userText = qvtest::ReadFile(user);
    HostList<TemplateItem> merged;
    ASSERT_EQ(1, ReadItems(fresh, user.c_str(), &merged));
    // Including one section of the main template makes the output draw on two source files, one of
    // which is the output itself.
    merged.records[0].Include = 1;
    ASSERT_EQ(1, ZAN_WriteTemplateItemList(user.c_str(), merged.count, merged.records, nullptr));
    const TemplateItem& taken = merged.records[1];
    std::string written = qvtest::ReadFile(user);
    // The taken section must come from the user's file as it was before the write. Had the output
    // been opened in place, its source text would have been cut off before it was copied.
    EXPECT_NE(std::string::npos, written.find(userText.substr(taken.SectionStart, taken.SectionLength)));
    EXPECT_NE(std::string::npos, written.find("%%TopPagesBeginSection"));
    // Just the two templates remain, so the temporary file was renamed and not left behind.
    EXPECT_EQ((std::vector<std::string>{"report.rpl", "user.rpl"}), FolderEntries());
}

TEST_F(TemplateListsTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    std::string path = Fixture("report.rpl");
    HostList<TemplateItem> list;
    ASSERT_EQ(1, ReadItems(path, nullptr, &list));
    std::string out = dir / "out.rpl";
    qvtest::WriteFile(out, "the user's template\r\n");

    struct Case {
        const char* what;
        void (*spoil)(TemplateItem* items);
    } cases[] = {
        {"the last item's template is gone",
         [](TemplateItem* items) { std::strcpy(items[5].TemplatePath, "/nonexistent/report.rpl"); }},
        {"a section passes the end of its file", [](TemplateItem* items) { items[1].SectionStart = 60000; }},
        {"a parameter passes the end of its section",
         [](TemplateItem* items) {
             items[0].Changed = 1;
             // Offsets count from the section's start, so this one points at the first byte behind
             // the section. The flag set above is needed, as the parameter's place matters only
             // for a changed item.
             items[0].ParameterOffset = items[0].SectionLength;
         }},
    };
    // The first case spoils item 5, which is not included. The write still has to fail, because
    // the text after the last section is copied from that item's template.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case spoils its own copy, so the damage of one case does not reach the next.
        std::vector<TemplateItem> items(list.records, list.records + list.count);
        c.spoil(items.data());
        EXPECT_EQ(0, ZAN_WriteTemplateItemList(out.c_str(), list.count, items.data(), nullptr));
        // The old content is compared, not just the file's presence: a writer that emptied the
        // output first would pass a mere existence check.
        EXPECT_EQ("the user's template\r\n", qvtest::ReadFile(out));
        EXPECT_EQ((std::vector<std::string>{"out.rpl", "report.rpl"}), FolderEntries());
    }
    // A count of zero is refused even with a valid pointer, and the next line refuses a null
    // pointer even with a count. Neither call may create the output.
    EXPECT_EQ(0, ZAN_WriteTemplateItemList((dir / "empty.rpl").c_str(), 0, list.records, nullptr));
    EXPECT_EQ(0, ZAN_WriteTemplateItemList((dir / "empty.rpl").c_str(), 1, nullptr, nullptr));
    EXPECT_FALSE(qvtest::FileExists(dir / "empty.rpl"));
}

TEST_F(TemplateListsTest, LongTextsAreCutToTheirFields) {
    // A folder name that makes the template's path longer than its field.
    std::string folder = dir / (std::string(120, 'f') + "/");
    std::filesystem::create_directories(folder);
    std::string path = folder + "longtexts.rpl";
    qvtest::WriteFile(path, qvtest::ReadFile(qvtest::FixturePath("templates/longtexts.rpl")));

    HostList<SectionEntry> sections;
    ASSERT_EQ(1, ReadSections(path, &sections));
    ASSERT_EQ(1, sections.count);
    const SectionEntry& entry = sections.records[0];
    // The field has 128 bytes (132 to 260), so 127 characters and the terminating zero fit. The
    // plus turns the array into a pointer, which compares with a std::string.
    EXPECT_EQ(("Top" + std::string(190, 'Z')).substr(0, 127), +entry.ElementName);
    // Cutting the name must not disturb what is read after it: the kind and all three repeat
    // numbers still come out right.
    EXPECT_EQ(SECTION_KIND_TABLE, +entry.SectionKind);
    EXPECT_EQ(1, +entry.FirstRow);
    EXPECT_EQ(2, +entry.RowLimit);
    EXPECT_EQ(3, +entry.ColumnCount);

    HostList<TemplateItem> items;
    ASSERT_EQ(1, ReadItems(path, nullptr, &items));
    ASSERT_EQ(1, items.count);
    const TemplateItem& item = items.records[0];
    // The folder name alone has 120 characters, so the path surely passes the 99 that fit into its
    // field of 100 bytes.
    EXPECT_EQ(path.substr(0, 99), +item.TemplatePath);
    // The sentence with its closing blank has 44 characters, and 55 more make the 99 that fit.
    EXPECT_EQ(std::string("A title of more than ninety-nine characters ") + std::string(55, 'x'), +item.Title);
    EXPECT_EQ(SECTION_KIND_TABLE, +item.SectionKind);
    EXPECT_EQ(0, +item.Changed);
    EXPECT_EQ(2, Rows(item));
    // The cut path names no file: the write fails and makes nothing.
    std::string out = dir / "out.rpl";
    EXPECT_EQ(0, ZAN_WriteTemplateItemList(out.c_str(), items.count, items.records, nullptr));
    EXPECT_FALSE(qvtest::FileExists(out));
}

// Repeat numbers that are no plain count of a 16-bit field (huge, negative,
// empty, with a point or a letter) are the marker's defaults, never a
// number cut down to 65535 rows.
TEST_F(TemplateListsTest, RepeatNumbersThatDoNotReadAreTheMarkersDefaults) {
    struct Case {
        const char* numbers;
        uint16_t firstRow, rows, columns;
    } cases[] = {
        {"0,7", 0, 7, 0},
        {" 2 , 65535 ", 2, 65535, 0},
        {"00000000000000000000000001", 0, 1, 0},
        {"-1", 0, kDefaultRepeatRows, 0},
        {"", 0, kDefaultRepeatRows, 0},
        {"65536", 0, kDefaultRepeatRows, 0},
        {"0x7fffffff,3.5,-1", 0, kDefaultRepeatRows, 0},
        {"-9223372036854775809,-1,4294967295,4294967295", 0, kDefaultRepeatRows, 0},
        {"+5,99999999999999999999999999", 0, kDefaultRepeatRows, 0},
        {"1e308,4,NaN", 0, 4, 0},
        {"3,4,5", 3, 4, 5},
    };
    // A single number is the row count, so "65536" falls back to 10 rows, while 65535 still fits.
    // Each place falls back by itself: in "1e308,4,NaN" the first row and the columns take their
    // default 0 and the 4 is kept. Leading zeros do no harm, however many there are.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numbers);
        std::string path = dir / "repeat.rpl";
        qvtest::WriteFile(path, std::string("%%TopPagesBeginSection[TABLE,{Pages}]%%\r\n%%%BeginRepeat%%%x"
                                            "%%%EndRepeat[") +
                                    c.numbers + "]%%%\r\n%%TopPagesEndSection%%\r\n");
        HostList<SectionEntry> sections;
        ASSERT_EQ(1, ReadSections(path, &sections));
        ASSERT_EQ(1, sections.count);
        EXPECT_EQ(c.firstRow, +sections.records[0].FirstRow);
        EXPECT_EQ(c.rows, +sections.records[0].RowLimit);
        EXPECT_EQ(c.columns, +sections.records[0].ColumnCount);
        HostList<TemplateItem> items;
        ASSERT_EQ(1, ReadItems(path, nullptr, &items));
        // Both readers must agree on the row count, defaults included.
        EXPECT_EQ(c.rows, Rows(items.records[0]));
    }
}

TEST_F(TemplateListsTest, SectionTooLongForItsLengthFieldRefusesTheItemList) {
    // More than the 65535 a 16-bit length can hold. A length cut to 16 bits would point into the
    // middle of the section, so the whole list is refused.
    std::string body(70000, 'b');
    std::string path = dir / "huge.rpl";
    qvtest::WriteFile(path, "%%TopPagesBeginSection[TABLE,{Pages}]%%\r\n" + body +
                                "\r\n%%%BeginRepeat%%%x%%%EndRepeat[4]%%%\r\n%%TopPagesEndSection%%\r\n");
    HostList<TemplateItem> items;
    EXPECT_EQ(0, ReadItems(path, nullptr, &items));
    EXPECT_EQ(nullptr, items.records);

    HostList<SectionEntry> sections;  // the content list has no lengths
    ASSERT_EQ(1, ReadSections(path, &sections));
    EXPECT_EQ(1, sections.count);
}

// The kind and title of every item, one a line.
std::string ItemTitles(const HostList<TemplateItem>& list) {
    std::string out;
    // The kind is printed as its number, so a table titled A gives "2:A" and a graph titled B
    // gives "1:B". The title's length is bounded by its field, so a title without a terminating
    // zero would not be read past its end.
    for (uint16_t i = 0; i < list.count; ++i)
        out += std::to_string(list.records[i].SectionKind) + ":" +
               std::string(list.records[i].Title, ::strnlen(list.records[i].Title, sizeof list.records[i].Title)) + "\n";
    return out;
}

// Damaged templates whose sections, copied one after another without the
// text between them, used to pair their "%%" otherwise and lose sections:
// the written list reads back as the template read.
TEST_F(TemplateListsTest, DamagedTemplateWrittenAgainReadsBackTheSameSections) {
    struct Case {
        const char* what;
        std::string text;
        std::string titles;
    };
    const Case cases[] = {
        {"a stray token opener after the end token, chapter tokens after it",
         "<html>\r\n%%ABeginSection[TABLE,{A}]%%\r\na\r\n%%AEndSection%%Stray%%\r\n%%GeneralEndChapter%%\r\n"
         "%%TrafficBeginChapter%%\r\n%%BBeginSection[GRAPH,{B}]%%\r\nb\r\n%%BEndSection%%\r\n"
         "%%CBeginSection[TABLE,{C}]%%\r\nc\r\n%%CEndSection%%\r\n</html>\r\n",
         "2:A\n1:B\n2:C\n"},
        // The opener in the text between the sections hides what follows,
        // in the template and in the written list alike.
        {"a stray token opener after the end token, another between the sections",
         "<html>\r\n%%ABeginSection[TABLE,{A}]%%\r\na\r\n%%AEndSection%% 50%%\r\n<p>gap %%</p>\r\n"
         "%%BBeginSection[GRAPH,{B}]%%\r\nb\r\n%%BEndSection%%\r\n%%CBeginSection[TABLE,{C}]%%\r\nc\r\n"
         "%%CEndSection%%\r\n</html>\r\n",
         "2:A\n"},
        {"a token from an earlier line closing on the begin line",
         "%%ABeginSection[TABLE,{A}]%%\r\na\r\n%%AEndSection%%\r\n<p>%%Comment across\r\n"
         "lines%%%%BBeginSection[TABLE,{B}]%%\r\nb\r\n%%BEndSection%%\r\n%%CBeginSection[TABLE,{C}]%%\r\n"
         "c\r\n%%CEndSection%%\r\n",
         "2:A\n2:B\n2:C\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir / "damaged.rpl";
        qvtest::WriteFile(path, c.text);
        HostList<TemplateItem> list;
        ASSERT_EQ(1, ReadItems(path, nullptr, &list));
        EXPECT_EQ(c.titles, ItemTitles(list));
        for (uint16_t i = 0; i < list.count; ++i) list.records[i].Include = 1;
        std::string out = dir / "out.rpl";
        // In the second case A is the only item and so the last one. The rest of the file, with
        // the opener that hides B and C, is copied behind it as the tail, which is why the copy
        // also reads back as A alone.
        ASSERT_EQ(1, ZAN_WriteTemplateItemList(out.c_str(), list.count, list.records, nullptr));
        HostList<TemplateItem> back;
        ASSERT_EQ(1, ReadItems(out, nullptr, &back));
        EXPECT_EQ(c.titles, ItemTitles(back));

        HostList<SectionEntry> sections;  // the content list sees the same sections
        ASSERT_EQ(1, ReadSections(path, &sections));
        EXPECT_EQ(list.count, sections.count);
    }
    // A section whose line begins inside a token starts where that token ends.
    std::string path = dir / "damaged.rpl";
    qvtest::WriteFile(path, cases[2].text);
    HostList<TemplateItem> list;
    ASSERT_EQ(1, ReadItems(path, nullptr, &list));
    ASSERT_EQ(3, list.count);
    // In "lines%%%%BBeginSection" the first "%%" closes the token from the line before and the
    // second opens the section's own. The section must start at the second one and not at "lines",
    // or its copy would begin with a stray closer and pair every later "%%" wrongly.
    EXPECT_EQ(cases[2].text.find("%%BBeginSection"), +list.records[1].SectionStart);
}

// The damaged templates kept as fuzz regression inputs, each read, written
// again whole and read back: the same items.
TEST_F(TemplateListsTest, FoundDamagedTemplatesReadBackTheSameItems) {
    const std::string folder = qvtest::SourceDir() + "/fuzz/regress/report_files/";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string input = qvtest::ReadFile(entry.path().string());
        // The first byte tells what kind of input the file is, and a remainder of 0 marks a
        // template. The cast matters for bytes above 127: 252 % 7 is 0, but as a signed char the
        // byte is -4 and the remainder would be -4.
        if (input.empty() || static_cast<unsigned char>(input[0]) % 7 != 0) continue;  // not a template
        SCOPED_TRACE(entry.path().filename().string());
        ++seen;
        std::string path = dir / "found.rpl";
        // The selecting byte is not part of the template and is taken off.
        qvtest::WriteFile(path, input.substr(1));
        HostList<TemplateItem> list;
        ASSERT_EQ(1, ReadItems(path, nullptr, &list));
        ASSERT_GT(list.count, 0);
        // Not-editable sections are read with Include 0 and would be missing from the copy;
        // setting the flag everywhere makes the two lists comparable item for item.
        for (uint16_t i = 0; i < list.count; ++i) list.records[i].Include = 1;
        std::string out = dir / "out.rpl";
        ASSERT_EQ(1, ZAN_WriteTemplateItemList(out.c_str(), list.count, list.records, list.header));
        HostList<TemplateItem> back;
        ASSERT_EQ(1, ReadItems(out, nullptr, &back));
        EXPECT_EQ(ItemTitles(list), ItemTitles(back));
    }
    // Without this the test would pass without checking anything if the folder held no template
    // inputs.
    EXPECT_GE(seen, 5);
}

}  // namespace
ZAN_NAMESPACE_END
