/*
 * Turns a run's content list into an INI text that describes the report and its objects, and
 * stores it in a file named after the process id. WriteWctDefinition loads the chapter list,
 * collects the run's settings in a WctRequest and lets BuildWctText walk the entries once,
 * numbering objects as it goes. The walk changes its inputs: it sets the chapters' written flags
 * and may rename entries in the caller's list. SpliceWctContent works later on the stored file and
 * needs the "[Content" part that the first step wrote.
 */
#include "report/ReportDefinition.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/Engine.h"
#include "platform/fs/Path.h"
#include "platform/ini/IniDocument.h"
#include "platform/text/Ascii.h"
#include "report/TemplateTools.h"

ZAN_NAMESPACE_BEGIN
namespace {

constexpr std::string_view kBeginSection = "BeginSection";
constexpr std::string_view kJoinwell = "Joinwell";
// Indexed by ContentListEntry::GraphType, so the order is part of the format. WriteWctGraphKeys
// checks against the last index, 9, and must change together with this list.
constexpr const char* kGraphTypeKeywords[] = {"STACKEDBAR", "BAR",     "ZBAR",           "PIE",        "AREA",
                                              "LINE",       "SIDEBAR", "SIDESTACKEDBAR", "CLUSTERBAR", "SIDECLUSTERBAR"};

// strnlen stops at the array's end, so a name that fills the array without a terminator is read
// correctly. The view points into the entry and goes stale once the name is rewritten.
std::string_view ElementNameOf(const ContentListEntry& entry) {
    return std::string_view(entry.ElementName, ::strnlen(entry.ElementName, sizeof entry.ElementName));
}

// 1 for .doc, 2 for .xls, .txt and .cma, else 0 (extensions without regard
// to case).
int FormatCode(const std::string& outputPath) {
    size_t dot = outputPath.rfind('.');
    size_t slash = outputPath.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: in "/r.doc/a" the dot is at 2 and the
    // slash at 6, so the file has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
    std::string_view extension = std::string_view(outputPath).substr(dot + 1);
    if (qv::text::EqualsNoCase(extension, "doc")) return 1;
    if (qv::text::EqualsNoCase(extension, "xls") || qv::text::EqualsNoCase(extension, "txt") ||
        qv::text::EqualsNoCase(extension, "cma"))
        return 2;
    return 0;
}

const char* FormatName(int code) {
    if (code == 1) return "ms-word";
    if (code >= 2 && code <= 4) return "ms-excel";
    return "html";
}

// The element name with its "BeginSection" replaced by word and number.
std::string ObjectName(std::string_view element, const char* word, int number) {
    std::string name(element);
    // The search runs on a lower-case copy, and its offset is then used in the original spelling.
    // "TopHoursBeginSection" with "Graph" and 1 has its match at 8, where 12 characters give way
    // to "Graph1": "TopHoursGraph1". Without a match the replacement is appended.
    size_t at = qv::text::AsciiLower(name).find("beginsection");
    std::string replacement = word;
    if (number > 0) replacement += std::to_string(number);
    if (at == std::string::npos)
        name += replacement;
    else
        name.replace(at, kBeginSection.size(), replacement);
    return name;
}

bool IsGraphKind(uint16_t kind) { return kind == SECTION_KIND_GRAPH || kind == SECTION_KIND_NOEDITGRAPH; }
bool IsTableKind(uint16_t kind) { return kind == SECTION_KIND_TABLE || kind == SECTION_KIND_NOEDITTABLE; }

class WctWriter {
public:
    void Set(const std::string& section, const char* key, const std::string& value) {
        document_.Set(section, key, value);
    }
    std::string Text() const { return document_.Serialize(); }

private:
    qv::ini::Document document_;
};

std::string ObjectSection(int number) { return "Object" + std::to_string(number); }

void WriteWctChapterObject(WctWriter& out, int number, const ChapterEntry& chapter) {
    std::string section = ObjectSection(number);
    out.Set(section, "Name", chapter.name + "1");
    out.Set(section, "include", "Y");
    out.Set(section, "Type", "CHAPTER");
}

void WriteWctGlossaryObject(WctWriter& out, int number) {
    std::string section = ObjectSection(number);
    out.Set(section, "name", "Glossary1");
    out.Set(section, "type", "GLOSSARY");
    out.Set(section, "include", "Y");
}

void WriteWctGraphKeys(WctWriter& out, const std::string& section, const ContentListEntry& entry) {
    // The check keeps a GraphType above 9 from reading past the keyword array; such a value gets
    // the first keyword.
    out.Set(section, "graphtype", entry.GraphType <= 9 ? kGraphTypeKeywords[entry.GraphType] : "STACKEDBAR");
    out.Set(section, "graphstyle", entry.Graph3D ? "3D" : "2D");
    out.Set(section, "graphelements", std::to_string(entry.RowLimit));
}

void WriteWctTableKeys(WctWriter& out, const std::string& section, const ContentListEntry& entry) {
    // A column count other than zero means a second level: 25 rows and 3 columns give nested=2,
    // tableelements1=25 and tableelements2=3. With zero columns tableelements2 is left out
    // altogether.
    bool nested = entry.ColumnCount != 0;
    out.Set(section, "nested", nested ? "2" : "1");
    out.Set(section, "tableelements1", std::to_string(entry.RowLimit));
    if (nested) out.Set(section, "tableelements2", std::to_string(entry.ColumnCount));
}

// A graph, table or plain section's object; number is its count in the
// chapter (graphs and tables).
void WriteWctElementObject(WctWriter& out, int objectNumber, const ContentListEntry& entry, int number) {
    std::string section = ObjectSection(objectNumber);
    std::string_view element = ElementNameOf(entry);
    if (IsGraphKind(entry.SectionKind)) {
        out.Set(section, "Name", ObjectName(element, "Graph", number));
        out.Set(section, "type", "Graph");
        out.Set(section, "include", "Y");
        WriteWctGraphKeys(out, section, entry);
    } else if (IsTableKind(entry.SectionKind)) {
        out.Set(section, "Name", ObjectName(element, "Table", number));
        out.Set(section, "type", "Table");
        out.Set(section, "include", "Y");
        WriteWctTableKeys(out, section, entry);
    } else {
        // An empty word and number 0 just remove the suffix: "SomethingElseBeginSection" becomes
        // "SomethingElse".
        out.Set(section, "Name", ObjectName(element, "", 0));
        out.Set(section, "type", "Element");
        out.Set(section, "include", "Y");
    }
}

void WriteWctGeneral(WctWriter& out, const WctRequest& request) {
    out.Set("General", "description", request.title);
    out.Set("General", "reportstyle", request.styleName);
    out.Set("General", "savereportas", request.outputPath);
    out.Set("General", "reportlanguage", request.templateFolder + request.language + ".rpl");
    out.Set("General", "templatefile", request.templateFolder + "qv_report.var");
    out.Set("General", "reportformat", FormatName(FormatCode(request.outputPath)));
}

}  // namespace

// The process id keeps processes that share the data-files folder apart. Within one process the
// path is the same for every run, so a later definition replaces the earlier one.
std::string WctFilePath() {
    return TheEngine().DatfilesFolder() + "report_" + std::to_string(static_cast<unsigned long>(::getpid())) + ".wct";
}

std::string ConvertWctSectionName(std::string_view element) {
    // Without a blank, find gives npos and substr takes the whole text: "Glossary" becomes
    // "GlossaryBeginSection".
    size_t blank = element.find(' ');
    return std::string(element.substr(0, blank)) + std::string(kBeginSection);
}

std::vector<ChapterEntry> ParseChapterList(std::string_view text) {
    std::vector<ChapterEntry> chapters;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t carriage = text.find('\r', pos);
        size_t comma = text.find(',', pos);
        // Both searches start at the line's beginning, so a comma behind the CR belongs to a later
        // line and this one has none. Only the first comma separates; further ones stay in the
        // chapter name.
        if (carriage == std::string_view::npos || comma == std::string_view::npos || comma > carriage) break;
        std::string element = ConvertWctSectionName(text.substr(pos, comma - pos));
        std::string name(text.substr(comma + 1, carriage - comma - 1));
        // Both texts are cut to 127 bytes, before the chapter lookup, so names are compared in
        // their cut form.
        if (element.size() >= kChapterTextSize) element.resize(kChapterTextSize - 1);
        if (name.size() >= kChapterTextSize) name.resize(kChapterTextSize - 1);
        // Skips CR and the LF expected after it. After the last line pos may lie past the end,
        // which the loop condition covers.
        pos = carriage + 2;
        ChapterEntry* chapter = nullptr;
        for (ChapterEntry& existing : chapters)
            if (qv::text::EqualsNoCase(existing.name, name)) chapter = &existing;
        // A known chapter takes further elements even when the table is full; only new names are
        // refused then. The first spelling of a name is kept. The pointer into the vector is not
        // used after push_back, which runs only when no chapter was found.
        if (chapter) {
            if (chapter->elements.size() < kMaxChapterElements) chapter->elements.push_back(std::move(element));
        } else if (chapters.size() < kMaxChapters) {
            chapters.push_back(ChapterEntry{false, std::move(name), {std::move(element)}});
        }
    }
    return chapters;
}

bool LoadChapterList(std::vector<ChapterEntry>* chapters) {
    std::string text;
    if (!qv::fs::ReadFile(qv::fs::ResolvePath(TheEngine().DatfilesFolder() + kChapterListFileName), &text))
        return false;
    *chapters = ParseChapterList(text);
    return true;
}

// The result points into the vector, so the vector must not grow while it is in use. BuildWctText
// sets the written flag through it.
ChapterEntry* FindChapterOfElement(std::vector<ChapterEntry>& chapters, std::string_view element) {
    for (ChapterEntry& chapter : chapters)
        for (const std::string& name : chapter.elements)
            if (qv::text::EqualsNoCase(name, element)) return &chapter;
    return nullptr;
}

bool MarkJoinwellElement(ContentListEntry* entry, const char* tableName) {
    if (!entry || !tableName || !*tableName) return false;
    std::string name(ElementNameOf(*entry));
    size_t at = name.find(tableName);
    if (at == std::string::npos) return false;
    // The strict comparison leaves one byte for the terminator. A name that is already marked or
    // has no room stays as it is, yet the answer is still true, because it only tells whether the
    // table name was found.
    if (name.find(kJoinwell) == std::string::npos && name.size() + kJoinwell.size() < sizeof entry->ElementName) {
        name.insert(at + std::strlen(tableName), kJoinwell);
        // Clearing the whole array first also supplies the terminator, since memcpy copies the
        // characters only.
        std::memset(entry->ElementName, 0, sizeof entry->ElementName);
        std::memcpy(entry->ElementName, name.data(), name.size());
    }
    return true;
}

// The chapters must come with written unset, as ParseChapterList makes them; a chapter already
// flagged gets no object here. Null entries give a definition with reportobjects=0.
std::string BuildWctText(const WctRequest& request, std::vector<ChapterEntry>& chapters, ContentListEntry* entries,
                         uint16_t count) {
    WctWriter out;
    WriteWctGeneral(out, request);
    out.Set("Content", "hideblankchapters", "Y");
    out.Set("Content", "HelpCards", std::to_string(static_cast<uint32_t>(request.helpCards)));

    // The next free object number, shared by chapters and sections; graphs and tables have their
    // own counts for the names.
    int number = 1;
    const ChapterEntry* current = nullptr;
    int graphs = 0;
    int tables = 0;
    for (uint16_t i = 0; entries && i < count; ++i) {
        ContentListEntry& entry = entries[i];
        if (entry.Include != 0) {
            // Marking comes before the lookup and before the view is taken: the chapter list may
            // hold the marked name, and marking rewrites the array behind the view.
            bool marked = request.joinAuthUser && MarkJoinwellElement(&entry, "TopAuthUsers");
            if (request.joinIP && !marked) MarkJoinwellElement(&entry, "TopUsers");
            std::string_view element = ElementNameOf(entry);
            ChapterEntry* chapter = FindChapterOfElement(chapters, element);
            if (chapter && !chapter->written) {
                WriteWctChapterObject(out, number, *chapter);
                chapter->written = true;
                ++number;
                // A chapter that an excluded entry has already made current keeps its counts.
                // After one excluded graph, the chapter's first included graph is therefore number
                // 2.
                if (chapter != current) {
                    current = chapter;
                    graphs = tables = 0;
                }
            }
            // Tested before the kind, so a glossary entry of table kind is still written as the
            // glossary and moves neither count.
            if (element.find("Glossary") != std::string_view::npos) {
                WriteWctGlossaryObject(out, number);
            } else {
                int objectCount = 0;
                if (IsGraphKind(entry.SectionKind)) objectCount = ++graphs;
                if (IsTableKind(entry.SectionKind)) objectCount = ++tables;
                WriteWctElementObject(out, number, entry, objectCount);
            }
            ++number;
        } else {
            // Excluded entries write nothing and leave the chapter unwritten, but they do move the
            // counts, so a section's number does not depend on which others are included.
            const ChapterEntry* chapter = FindChapterOfElement(chapters, ElementNameOf(entry));
            if (chapter && chapter != current) {
                current = chapter;
                graphs = tables = 0;
            }
            if (IsGraphKind(entry.SectionKind)) ++graphs;
            if (IsTableKind(entry.SectionKind)) ++tables;
        }
    }
    // Known only after the walk. The document files the key under the existing [Content] section,
    // ahead of the objects in the text.
    out.Set("Content", "reportobjects", std::to_string(number - 1));
    return out.Text();
}

int WriteWctDefinition(ReportRun* run, const char* title, int32_t helpCards) {
    if (!run) return 0;
    std::vector<ChapterEntry> chapters;
    // Must stay ahead of the unlink: an unreadable chapter list then leaves the previous
    // definition in place.
    if (!LoadChapterList(&chapters)) return 0;
    std::string path = WctFilePath();
    ::unlink(path.c_str());

    WctRequest request;
    request.title = title ? title : "";
    request.styleName = run->styleName;
    request.outputPath = run->outputPath;
    request.language = run->language;
    request.templateFolder = TheEngine().TemplateFolder();
    request.helpCards = helpCards;
    // Without a profile, or without a join table in it, both flags keep their default of false.
    if (const AnalysisProfile* profile = run->profile) {
        request.joinIP = profile->JoinwellIP && profile->JoinwellIP->Enabled;
        request.joinAuthUser = profile->JoinwellAuthUser && profile->JoinwellAuthUser->Enabled;
    }
    // The Joinwell marks stay in the host's content list: the report script
    // and the token answers look the marked names up.
    auto* entries = const_cast<ContentListEntry*>(run->contentList);
    std::string text = BuildWctText(request, chapters, entries, entries ? run->contentCount : 0);
    return qv::fs::WriteFileAtomic(qv::fs::ResolvePath(path), text) ? 1 : 0;
}

int SpliceWctContent(const char* path, const char* templateName) {
    if (!path || !templateName || !IsTemplateNameInsideFolder(templateName)) return 0;
    std::string definition;
    std::string resolved = qv::fs::ResolvePath(path);
    if (!qv::fs::ReadFile(resolved, &definition)) return 0;
    // [General] is written first, so cutting here keeps it and drops [Content] with all objects
    // after it. The fixed part has to bring its own [Content] header.
    size_t content = definition.find("[Content");
    if (content == std::string::npos) return 0;
    std::string fixed;
    // Read before the definition is cut and written, so a missing fixed part changes nothing on
    // disk.
    if (!qv::fs::ReadFile(qv::fs::ResolvePath(TheEngine().TemplateFolder() + templateName), &fixed)) return 0;
    definition.resize(content);
    definition += fixed;
    return qv::fs::WriteFileAtomic(resolved, definition) ? 1 : 0;
}

// The result of unlink is ignored, so calling this without a definition on disk does no harm.
void RemoveWctDefinition() { ::unlink(qv::fs::ResolvePath(WctFilePath()).c_str()); }

ZAN_NAMESPACE_END
