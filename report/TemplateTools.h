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

// Appends a chapter's text to out with each repeat block written as rows:
// for row r of 0..RowLimit-1 and column k of 0..ColumnCount-1 (once when
// ColumnCount is 0), the body with its CR and LF characters removed, '^'
// replaced by r + 1 and '~' by r + FirstRow (or "r + FirstRow,k" with
// columns), one line per row. Text outside the blocks is written as
// WriteTemplateLine writes it (between two blocks, as it stands). A block
// without its end marker is written as it stands.
void ExpandRepeatBlocks(const ContentListEntry& entry, std::string* out, std::string_view text);

// The trimmed form of a template's text for a content list (see
// TrimSections in the exports' header).
std::string TrimTemplateText(std::string_view text, const ContentListEntry* entries, uint16_t count);

// True when name may name a file inside the template folder: not empty, not
// absolute, and no ".." component (with '/' or '\' as separators).
bool IsTemplateNameInsideFolder(std::string_view name);

// TrimSections for a run: the template templateName of the template folder
// trimmed to the run's content list, written to outputPath. False without a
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
