// The files a report is made from: the selector byte picks the reader (0 a
// report template, 1 a report definition with its content spliced in, 2 a
// language file, 3 report.ini with the language file, 4 style.ini, 5 a
// chapter list, 6 a graph description). A template's item list written
// again reads back the same items; a graph description written as text
// parses to the same text; every reader answers the same twice.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/LanguageVariables.h"
#include "analysis/ReportStrings.h"
#include "fuzz/FuzzEngine.h"
#include "report/GraphSpec.h"
#include "report/ReportDefinition.h"
#include "report/ReportStyle.h"
#include "report/TemplateLists.h"
#include "zanthor/ReportStyle.h"
#include "zanthor/TemplateLists.h"

namespace {

using namespace zan;

// Holds the readers of report files to their own answers, by reading twice and, for templates and
// graphs, by writing out what was read. LLVMFuzzerTestOneInput starts the shared engine once,
// sends the input to one of seven functions and then runs the fence check. Four of them go through
// files under fixed names, while the language, chapter and graph parsers work from memory. They
// pass nothing to one another, but files and the process's language variables can outlast an
// input. LLVMFuzzerInitialize adds seeds for three of the readers.
std::string TemplateFolder() { return qvfuzz::FuzzEngine::Module() + "template/"; }

// Just the kind and the title count, so items are the same even when their sections have moved in
// the file. The title is cut at the size of its array, as it may fill it without a terminator.
std::string ItemsText(const std::vector<TemplateItem>& items) {
    std::string out;
    for (const TemplateItem& item : items)
        out += std::to_string(item.SectionKind) + ":" + std::string(item.Title, strnlen(item.Title, sizeof item.Title)) +
               "\n";
    return out;
}

// The double read covers any template with items, the round trip only those whose sections do not
// overlap: after a section at 0 of length 100, one at 100 passes and one at 80 ends the test.
void Template(std::string_view input) {
    const std::string path = TemplateFolder() + "fuzz.rpl";
    qvfuzz::WriteFile(path, input);
    std::vector<ContentListEntry> sections;
    std::optional<std::string> header;
    // The result is not looked at; this runs the section reader on the same bytes as the item
    // reader below.
    ReadTemplateSections(path.c_str(), &sections, &header);

    std::vector<TemplateItem> items;
    std::optional<std::string> itemHeader;
    if (!ReadTemplateItems(path.c_str(), &items, &itemHeader) || items.empty()) return;
    std::vector<TemplateItem> twice;
    std::optional<std::string> twiceHeader;
    QV_FUZZ_CHECK(ReadTemplateItems(path.c_str(), &twice, &twiceHeader), "a template reads once only");
    QV_FUZZ_CHECK(ItemsText(items) == ItemsText(twice) && itemHeader == twiceHeader, "two reads differ");
    for (const TemplateItem& item : items) TemplateItemParameterText(item);

    // Every section kept, none changed: the template written again reads back
    // the same items when its sections follow one another (sections that
    // overlap, in a damaged template, are copied each whole) and its header
    // is a text (the writer takes it as one).
    for (size_t i = 1; i < items.size(); ++i)
        if (items[i].SectionStart < items[i - 1].SectionStart + uint64_t{items[i - 1].SectionLength}) return;
    if (itemHeader && itemHeader->find('\0') != std::string::npos) return;
    for (TemplateItem& item : items) item.Include = 1;
    const std::string out = TemplateFolder() + "written.rpl";
    // The writer takes a 16-bit count: 65536 items would be passed as 0.
    if (items.size() > 0xFFFF) return;
    if (!WriteTemplateItemList(out.c_str(), items.data(), static_cast<uint16_t>(items.size()),
                               itemHeader ? itemHeader->c_str() : nullptr))
        return;
    std::vector<TemplateItem> back;
    std::optional<std::string> backHeader;
    QV_FUZZ_CHECK(ReadTemplateItems(out.c_str(), &back, &backHeader), "a written template does not read");
    // The header read back is not compared, only the items.
    QV_FUZZ_CHECK(ItemsText(back) == ItemsText(items),
                  "a template written again has other items " + qvfuzz::FirstDifference(ItemsText(items), ItemsText(back)));
}

// Uses files[0] without a test, so SplitPieces must give at least one piece, even for an empty
// input.
void Definition(std::string_view input) {
    std::vector<std::string_view> files = qvfuzz::SplitPieces(input, 2);
    const std::string path = qvfuzz::FuzzEngine::Inputs() + "report.wct";
    qvfuzz::WriteFile(path, files[0]);
    qvfuzz::WriteFile(TemplateFolder() + "content.rpl", files.size() > 1 ? files[1] : std::string_view("[Content]\r\n"));
    // A file that exists, a path that climbs out of the folder, and a file not written here. The
    // definition is read again in each round, since a splice that succeeds changes it for the next
    // name.
    for (const char* name : {"content.rpl", "../content.rpl", "missing.rpl"}) {
        const std::string before = qvfuzz::ReadFile(path);
        if (!SpliceWctContent(path.c_str(), name))
            QV_FUZZ_CHECK(qvfuzz::ReadFile(path) == before, "a failed splice changed the definition");
    }
    size_t at = 0;
    // Goes through the definition as given, not as spliced. A line is passed without its LF but
    // with its CR, so "[Report]\r\n" arrives as "[Report]\r". A last line without LF sets at past
    // the end, which stops the loop.
    while (at < files[0].size()) {
        size_t end = files[0].find('\n', at);
        if (end == std::string_view::npos) end = files[0].size();
        ConvertWctSectionName(files[0].substr(at, end - at));
        at = end + 1;
    }
}

void LanguageFile(std::string_view input) {
    const std::string text(input);
    QV_FUZZ_CHECK(ParseLanguageFile(text) == ParseLanguageFile(text), "two parses of a language file differ");
}

// There is no count to go by: the walk ends at the first index whose text pointer is null. An
// empty text still has a pointer and gets its line.
std::string StringsText(const ReportStrings& strings) {
    std::string out;
    for (size_t i = 0;; ++i) {
        ReportTextRef ref = ReportTextAt(strings, i);
        if (!ref.text) break;
        out += ref.key + "=" + *ref.text + "\n";
    }
    return out;
}

void ReportIni(std::string_view input) {
    std::vector<std::string_view> files = qvfuzz::SplitPieces(input, 2);
    const std::string main = qvfuzz::FuzzEngine::Inputs() + "main/";
    qvfuzz::WriteFile(main + "report.ini", files[0]);
    // Without a second piece an empty language file is written, so that the one of an earlier
    // input does not stay in place.
    qvfuzz::WriteFile(main + "template/english.rpl", files.size() > 1 ? files[1] : std::string_view());
    // The process keeps the language file it loaded last, by its name: this
    // input's file is read only after a clear.
    TheLanguageVariables().Clear();
    std::unique_ptr<ReportStrings> first, second;
    LoadReportStrings(main, "english", &first);
    // No clear comes between the loads, so texts freshly read from the language file are compared
    // with those the process has kept.
    LoadReportStrings(main, "english", &second);
    QV_FUZZ_CHECK(first && second, "no record of report texts");
    QV_FUZZ_CHECK(StringsText(*first) == StringsText(*second), "two reads of report.ini differ");
    // The records have their own freeing function; release() keeps the unique_ptr from deleting
    // them as well.
    ReportStrings_Free(first.release());
    ReportStrings_Free(second.release());
}

void StyleIni(std::string_view input) {
    qvfuzz::WriteFile(StyleFilePath(), input);
    for (const char* name : {"Default", "", "Blue", "[x]"}) {
        ReportStyle a, b;
        // The styles are compared byte by byte, padding included, so both must start from the same
        // bytes, also where the reader sets nothing.
        std::memset(&a, 0, sizeof a);
        std::memset(&b, 0, sizeof b);
        ReadReportStyle(name, &a);
        ReadReportStyle(name, &b);
        QV_FUZZ_CHECK(std::memcmp(&a, &b, sizeof a) == 0, "two reads of a style differ");
        ReadReportStyleSortKey(name);
    }
}

void ChapterList(std::string_view input) {
    std::vector<ChapterEntry> first = ParseChapterList(input), second = ParseChapterList(input);
    QV_FUZZ_CHECK(first.size() == second.size(), "two parses of a chapter list differ");
    for (size_t i = 0; i < first.size(); ++i) {
        QV_FUZZ_CHECK(first[i].name == second[i].name && first[i].elements == second[i].elements, first[i].name);
        // The answer is not checked; the lookup is run with names that are known to be in the
        // list.
        for (const std::string& element : first[i].elements) FindChapterOfElement(second, element);
    }
}

void GraphDescription(std::string_view input) {
    std::string text(input);
    // The format is 0 to 11 and comes from the first byte, which stays part of the text: "BAR"
    // starts with 66, which gives format 6. The cast keeps bytes above 127 from giving a negative
    // number.
    const int format = text.empty() ? 0 : static_cast<unsigned char>(text[0]) % 12;
    GraphSpec spec;
    if (!ParseGraphSpec(text.data(), &spec, format)) return;
    const std::string written = GraphSpecText(spec);
    // The written text lacks the closing bracket that ends a description, so it is put back for
    // the parser. The parser takes a writable buffer, hence a string apart from written, which is
    // still needed for the comparisons.
    std::string again = written + "]";
    GraphSpec back;
    // Parsed under the same format as the input, since the text alone does not carry it.
    QV_FUZZ_CHECK(ParseGraphSpec(again.data(), &back, format) == 1, "a written graph description does not parse: " + written);
    QV_FUZZ_CHECK(GraphSpecText(back) == written, "a graph description written again changed: " + written);
    // The image is a second way to hold a description; turning it back must lose nothing that
    // shows in the text.
    GraphSpecImage image;
    GraphSpecToImage(back, &image);
    GraphSpec fromImage;
    GraphSpecFromImage(image, &fromImage);
    QV_FUZZ_CHECK(GraphSpecText(fromImage) == written, "a graph description through its image changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        qvfuzz::TheEngine();
        std::filesystem::create_directories(TemplateFolder());
        return true;
    }();
    (void)ready;
    qvfuzz::Selected in = qvfuzz::Select(data, size, 7);
    // The seeds below carry these numbers (6, 1 and 5), so a change of order here must be made
    // there too.
    switch (in.which) {
        case 0: Template(in.rest); break;
        case 1: Definition(in.rest); break;
        case 2: LanguageFile(in.rest); break;
        case 3: ReportIni(in.rest); break;
        case 4: StyleIni(in.rest); break;
        case 5: ChapterList(in.rest); break;
        default: GraphDescription(in.rest); break;
    }
    qvfuzz::CheckFence();
    return 0;
}

// Graph descriptions and a report definition of the forms the template
// writer makes, for the seed corpus.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The seeds are literal texts, so neither the engine nor the template folder is needed here.
    if (!qvfuzz::WritingSeeds()) return 0;
    const char* graphs[] = {
        "BAR=120, {Hits by day}, 3D, Timeline {Day}, Hits {Hits}, 0-9:Total]",
        "PIE, {Top pages}, 2D, Items {Page}, Percent {Share}, 0-4,1:No Total]",
        "STACKEDBAR, {Visits}, 3D, Timeline {Hour}, Visits {Visits}, 2-7]",
        "LINE=80, {Bytes}, 2D, Items {x}, Bytes {y}, 0-0]"};
    int n = 0;
    for (const char* graph : graphs) qvfuzz::WriteSeed("graph" + std::to_string(n++), 6, graph);
    // The line --8<-- parts the two pieces that Definition splits: the report definition and the
    // content template.
    qvfuzz::WriteSeed("definition", 1,
                      "[Report]\r\nTitle=Report\r\nStyle=Default\r\n[Content]\r\nSummaryBeginSection=1\r\n"
                      "\n--8<--\n[Content]\r\nTopPagesBeginSection=1\r\n");
    qvfuzz::WriteSeed("chapters", 5, "General,Summary,TopPages\r\nVisitors,TopDomains,TopCompanies\r\n");
    return 0;
}
