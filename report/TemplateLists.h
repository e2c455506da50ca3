// The section and item lists of a report template (include/zanthor/
// TemplateLists.h has the records and the exports).
//
// Both readers read the template whole and scan its "%%" tokens: a token
// whose head (its text before the first "[") ends with "BeginSection" opens
// a section, "EndSection" closes it through the line break that follows
// (a section without that line break, or still open at the end, is not
// counted), and inside an open section "%EndRepeat" and "Graph" give its
// parameters. Heads of 9 characters or fewer are never structural. A
// counted section is a unit of its own: the scan goes on after the line
// break that ends it (a "%%" left open on its end line opens no token past
// it), and a section whose line begins inside a token from an earlier line
// starts just after that token, so that each section read alone, as the
// writer copies it, scans as it does in the template. The
// header block is the text between the first "<QVHDR>" and the next
// "</QVHDR>" (tags found without regard to case).
//
// Readers answer false when the file cannot be read whole, when it holds
// more sections than a 16-bit count or, for items, when a section is too
// long for its 16-bit length; nothing is handed out then. The writer builds
// its output in a temporary file beside the output and renames it over the
// output only once every range is copied, so a failure leaves the old file
// (which may be one of the templates it copies from) as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/Flavor.h"
#include "zanthor/ContentList.h"
#include "zanthor/TemplateLists.h"

ZAN_NAMESPACE_BEGIN

// The section kind of a section's type keyword: SECTION_KIND_NOEDITGRAPH or
// SECTION_KIND_NOEDITTABLE when the keyword is exactly "NOEDITGRAPH" or
// "NOEDITTABLE" (without regard to case; nothing may follow), GRAPH when it
// begins with "GRAPH", TABLE when it begins with "TABLE", else NONE.
uint16_t GetSectionKind(const char* text);

// The numbers of a repeat end marker ("%%%EndRepeat[a,b,c]%%%", "[a,b]" or
// "[b]": first row, row count, columns) are plain decimal numbers of at most
// 65535. A number that is not one (empty, signed, with a point or a letter,
// or larger) is the marker's default for its place: first row 0, 10 rows,
// columns 0 (one unnumbered column).
inline constexpr uint16_t kDefaultRepeatFirstRow = 0;
inline constexpr uint16_t kDefaultRepeatRows = 10;
inline constexpr uint16_t kDefaultRepeatColumns = 0;
// The number text as a repeat number (blanks around it allowed), or nothing
// when it is not one.
std::optional<uint16_t> ParseRepeatNumber(std::string_view text);

// The content-list entry of this engine: the web form of 534 bytes, or the
// streaming form of 274 bytes (zanthor/ContentList.h).
using SectionEntry = std::conditional_t<Flavor::kStream, StreamContentListEntry, ContentListEntry>;

// Section tokens whose head begins with this (any case) are the streaming
// engine's debug sections, never offered to the user.
inline constexpr std::string_view kDebugSectionPrefix = "DebugStats";

// The content list of the template at path, every include flag 0; in the
// web engine a path section's row limit comes from the path profiles, so the
// template's limit moves into its column count
// (PathsAnalysis_HackContentList). The streaming engine leaves out the
// debug sections and reads graph descriptions its own way (ParseGraphSpec).
// *header receives the header block's text when the template has one and is
// left as it was otherwise.
bool ReadTemplateSections(const char* path, std::vector<SectionEntry>* entries,
                          std::optional<std::string>* header);

// The item list of one template: each item with its section's place, kind,
// title and parameter, include and changed flags 0. *header as above.
bool ReadTemplateItems(const char* path, std::vector<TemplateItem>* items, std::optional<std::string>* header);

// The item list of a template, merged with the user's template when userPath
// is given (see ZAN_ReadTemplateItemList).
bool ReadTemplateItemList(const char* path, const char* userPath, std::vector<TemplateItem>* items,
                          std::optional<std::string>* header);

// The text that replaces the parameter of a changed item: the row count in
// decimal for tables, the graph description in the writer's form for
// graphs, else the empty text.
std::string TemplateItemParameterText(const TemplateItem& item);

// Copies [start, start + length) of the source file (length kToEndOfFile: to
// its end) to the open descriptor through buffer, in chunks of at most 10240
// bytes. With a header, the text between "<QVHDR>" and "</QVHDR>" of the
// first chunk that holds both tags is replaced by it; buffer grows when the
// chunk needs more room. False when the source cannot be opened, the range
// passes its end, or a read or a write fails.
constexpr uint64_t kToEndOfFile = UINT64_MAX;
constexpr size_t kTemplateChunkSize = 10240;
constexpr size_t kTemplateTransferBufferSize = 10250;
bool CopyTemplateRange(const char* sourcePath, int outFd, uint64_t start, uint64_t length, const char* header,
                       std::vector<char>* buffer);

// Writes the items to path (see ZAN_WriteTemplateItemList). False for an
// empty list and on any failure, with the old file left as it was.
bool WriteTemplateItemList(const char* path, const TemplateItem* items, uint16_t count, const char* header);

ZAN_NAMESPACE_END
