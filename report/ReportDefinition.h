// The report definition of a run (include/zanthor/ReportDefinition.h has the
// exports and the file's place): written when the run is created
// (WriteWctFile, report/ReportRunSteps.h), given a fixed object part for
// referrer and agent logs at the report start (SpliceWctContent), removed
// when the run is closed (RemoveWctFile).
//
// Layout, written key by key in this order:
//
//   [General]  description, reportstyle, savereportas, reportlanguage
//              (template folder + language + ".rpl"), templatefile
//              (template folder + "qv_report.var"), reportformat ("ms-word"
//              for .doc, "ms-excel" for .xls .txt .cma, else "html")
//   [Content]  hideblankchapters=Y, HelpCards, and last reportobjects (the
//              number of objects)
//   [Object<n>] per object, n from 1 in content-list order: a chapter
//              (Name=<chapter>1, include=Y, Type=CHAPTER) before its first
//              included section; a graph (Name=<element>Graph<i>, type=Graph,
//              include=Y, graphtype, graphstyle 2D/3D, graphelements); a
//              table (Name=<element>Table<i>, type=Table, include=Y, nested
//              1 or 2, tableelements1, tableelements2 with columns); the
//              glossary (name=Glossary1, type=GLOSSARY, include=Y).
//
// Graph and table numbers i count per chapter, in content-list order, every
// graph or table entry of the chapter (excluded ones too); an element that
// belongs to no chapter counts on in the current chapter. The not-editable
// graphs and tables count and are written as graphs and tables; an included
// section of no kind is written with its plain name and type "Element".
//
// The file is built whole and written through a temporary file and a
// rename: a failure leaves the old definition (or none) and answers 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"
#include "zanthor/ContentList.h"

ZAN_NAMESPACE_BEGIN

inline constexpr const char* kChapterListFileName = "chapters.txt";
// The fixed object parts of referrer-log and agent-log reports, in the
// template folder.
inline constexpr const char* kReferrerLogDefinition = "referlog.wct";
inline constexpr const char* kAgentLogDefinition = "agentlog.wct";

// Limits of the chapter table.
inline constexpr size_t kMaxChapters = 128;
inline constexpr size_t kMaxChapterElements = 16;
inline constexpr size_t kChapterTextSize = 128;

// One chapter of chapters.txt: its name and the content-list element names
// of its lines (at most kMaxChapterElements; a further line is dropped).
struct ChapterEntry {
    bool written = false;
    std::string name;
    std::vector<std::string> elements;
};

// The path of the process's report definition: data-files folder, "report_",
// the process id and ".wct".
std::string WctFilePath();

// The content-list element name of a report element text: its text up to
// the first blank, then "BeginSection".
std::string ConvertWctSectionName(std::string_view element);

// The chapters of chapters.txt's text. Reading stops at a line without ','
// or without CR; chapters beyond kMaxChapters are dropped.
std::vector<ChapterEntry> ParseChapterList(std::string_view text);
// The chapters of the data-files folder's chapters.txt; false when it cannot
// be read.
bool LoadChapterList(std::vector<ChapterEntry>* chapters);

// The first chapter listing the element name (without regard to case), or
// null.
ChapterEntry* FindChapterOfElement(std::vector<ChapterEntry>& chapters, std::string_view element);

// Inserts "Joinwell" right after the table name in the entry's element name
// (found with case) unless the name already holds "Joinwell" or would not
// fit. Answers whether the element name holds the table name.
bool MarkJoinwellElement(ContentListEntry* entry, const char* tableName);

// The text of a report definition (the keys in the order they are written).
// entries may be marked for the profile's enabled Joinwell joins.
struct WctRequest {
    std::string title;
    std::string styleName;
    std::string outputPath;
    std::string language;
    std::string templateFolder;  // ends with a separator
    int32_t helpCards = 0;
    bool joinIP = false;
    bool joinAuthUser = false;
};
std::string BuildWctText(const WctRequest& request, std::vector<ChapterEntry>& chapters, ContentListEntry* entries,
                         uint16_t count);

// Writes the run's report definition. 1 when written; 0 when chapters.txt
// cannot be read (nothing is deleted or written then) or the file cannot be
// written. The content list's Joinwell elements are marked in place.
int WriteWctDefinition(ReportRun* run, const char* title, int32_t helpCards);

// Replaces everything of the definition at path from "[Content" on by the
// template folder's file templateName. 1 when rewritten; 0 when the
// definition has no "[Content", a file cannot be read or written, or the
// name leaves the template folder: the definition is then unchanged.
int SpliceWctContent(const char* path, const char* templateName);

// Deletes the process's report definition.
void RemoveWctDefinition();

ZAN_NAMESPACE_END
