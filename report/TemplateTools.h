// The template tools the host calls on template files (include/zanthor/
// ReportTemplates.h has the exports): the trimmed copy of a template for a
// run's content list, with its repeat blocks written out row by row, and the
// replacement of language strings by the texts of the report language.
//
// Texts are built whole in memory (no limit on the header, a repeat row or a
// repeat body) and written through a temporary file renamed over the output,
// so a failed write leaves the old file. File errors are shown through the
// host's error display ("Load" and "Save" boxes) and answered with false.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"
#include "zanthor/ContentList.h"
#include "zanthor/ReportTemplates.h"

ZAN_NAMESPACE_BEGIN

// The repeat markers of a table section.
inline constexpr std::string_view kBeginRepeatMarker = "%%%BeginRepeat%%%";
inline constexpr std::string_view kEndRepeatMarker = "%%%EndRepeat";
// The language string's opening; the name runs to the next '>'.
inline constexpr std::string_view kLanguageStringMarker = "LANG_STR<";

// Appends text to out without its trailing CR and LF characters, then CR LF.
void WriteTemplateLine(std::string* out, std::string_view text);

// The most rows a repeat block of a section can fill, for the element name
// of the section that holds the block ("TopPagesBeginSection"); a negative
// answer: not known. Empty: nothing is known of any section.
using RepeatRowsHeld = std::function<long(std::string_view element)>;
// However its numbers read, one repeat block writes at most this many
// columns per row and this many lines in all (rows times columns): a
// damaged template cannot make a page of billions of rows.
inline constexpr long kMaxRepeatColumns = 256;
inline constexpr long kMaxRepeatLines = 65535;

// Appends a chapter's text to out with each repeat block written as rows:
// for row r of 0..RowLimit-1 and column k of 0..ColumnCount-1 (once when
// ColumnCount is 0), the body with its CR and LF characters removed, '^'
// replaced by r + 1 and '~' by r + FirstRow (or "r + FirstRow,k" with
// columns), one line per row. A block writes no row past those its section
// can fill (rowsHeld, counted from FirstRow), and stays within the limits
// above. Text outside the blocks is written as WriteTemplateLine writes it
// (between two blocks, as it stands). A block without its end marker is
// written as it stands.
void ExpandRepeatBlocks(const ContentListEntry& entry, std::string* out, std::string_view text,
                        const RepeatRowsHeld& rowsHeld = {});
void ExpandRepeatBlocks(const StreamContentListEntry& entry, std::string* out, std::string_view text,
                        const RepeatRowsHeld& rowsHeld = {});

// The trimmed form of a template's text for a content list (see
// TrimSections in the exports' header), repeat blocks bounded by rowsHeld.
std::string TrimTemplateText(std::string_view text, const ContentListEntry* entries, uint16_t count,
                             const RepeatRowsHeld& rowsHeld = {});
// The same for the streaming engine's content list. The debug sections
// (element names beginning with "DebugStats") are never in its list: with
// keepDebugSections (a run whose style name holds "DebugStats") they are
// kept, with the repeat marker's defaults when the list has no entry of
// theirs; otherwise they follow the list like any other section (and so
// are left out).
std::string TrimTemplateText(std::string_view text, const StreamContentListEntry* entries, uint16_t count,
                             bool keepDebugSections);

// The rows a section of the run's report can fill: for a section that shows
// a report table (the table the token dispatcher answers it from: the least
// requested pages TopDocuments, the users VisitorTracking, the server
// statistics TopBandwidth; else the longest table name its word begins
// with, any case), that table's rows or the run's time slots, whichever is
// more; for the visitor sessions the visitor table's rows; else not known
// (-1).
// Empty without an analysis context (and in the streaming engine).
RepeatRowsHeld RunRepeatRowsHeld(const ReportRun* run);

// True when name may name a file inside the template folder: not empty, not
// absolute, and no ".." component (with '/' or '\' as separators).
bool IsTemplateNameInsideFolder(std::string_view name);

// TrimSections for a run: the template templateName of the template folder
// trimmed to the run's content list (the streaming engine's: its stream
// form, keeping the debug sections when the run's style name holds
// "DebugStats"), written to outputPath. False without a
// content list, for a refused name, or when a file cannot be read or
// written (the host is told).
bool TrimTemplateSections(const char* outputPath, const ReportRun* run, const char* templateName);

// The text with every "LANG_STR<name>" replaced by the value of its variable
// in the loaded language table (empty when undefined); lookupName gives the
// variable of a name. A "LANG_STR<" without its '>' and the text after it
// are kept as they stand.
std::string ReplaceLanguageStrings(std::string_view text,
                                   const std::function<std::string(const std::string&)>& lookupName);

// ReplaceLanguageVar: loads the run's language (when a run is given), then
// rewrites the file at path with its language strings replaced. False when
// the file cannot be read or written (the host is told).
bool ReplaceTemplateLanguageStrings(const char* path, ReportRun* run, ZAN_LanguageNameFn mapName);

ZAN_NAMESPACE_END
