#include "report/TemplateTools.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "analysis/AnalysisContextBase.h"
#include "analysis/LanguageVariables.h"
#include "analysis/ReportTableDescriptors.h"
#include "webanalysis/SummaryTableValues.h"
#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "foundation/StringHelpers.h"
#include "logsource/CompressedLog.h"
#include "platform/fs/Path.h"
#include "platform/text/Ascii.h"
#include "report/TemplateLists.h"
#include "report/TokenRenderers.h"

ZAN_NAMESPACE_BEGIN
namespace {

constexpr std::string_view kBeginChapter = "BeginChapter";
constexpr std::string_view kEndChapter = "EndChapter";
constexpr std::string_view kBeginSection = "BeginSection";
constexpr std::string_view kEndSection = "EndSection";

constexpr size_t npos = std::string_view::npos;

// The start of the line that holds position pos.
size_t LineStart(std::string_view text, size_t pos) {
    size_t lineFeed = text.rfind('\n', pos == 0 ? 0 : pos - 1);
    if (pos == 0 || lineFeed == npos) return 0;
    return lineFeed + 1;
}

// The position just after the line break that ends the line holding pos, or
// the end of the text.
size_t NextLineStart(std::string_view text, size_t pos) {
    size_t lineFeed = text.find('\n', pos);
    return lineFeed == npos ? text.size() : lineFeed + 1;
}

// The end of the line holding pos, before its CR LF.
size_t LineEndWithoutBreak(std::string_view text, size_t pos) {
    size_t end = text.find('\n', pos);
    if (end == npos) end = text.size();
    while (end > pos && (text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
    return end;
}

void ShowTemplateError(const char* title, const char* format, int error) {
    char message[64];
    std::snprintf(message, sizeof message, format, error);
    ShowReportError(title, message);
}

// Reads a template whole; shows the "Load" box when it cannot.
bool LoadTemplateText(const std::string& path, std::string* text) {
    errno = 0;
    if (qv::fs::ReadFile(qv::fs::ResolvePath(path), text)) return true;
    ShowTemplateError("Load", "Can't load template file (err = %d)", errno ? errno : ENOENT);
    return false;
}

// Writes a result whole; shows the "Save" box when it cannot.
bool SaveTemplateText(const std::string& path, const std::string& text) {
    errno = 0;
    if (qv::fs::WriteFileAtomic(qv::fs::ResolvePath(path), text)) return true;
    ShowTemplateError("Save", "Can't Save template file (err = %d)", errno ? errno : EIO);
    return false;
}

void AppendNumber(std::string* out, long value) {
    char number[24];
    const auto written = std::to_chars(number, number + sizeof number, value);
    out->append(number, written.ptr);
}

// A repeat block's body, split once for all its rows: the runs of its text
// (without line breaks) and, between each two, a row marker: '^' stands for
// the row's number counted from 1, '~' for its number counted from the
// section's first row (and, in a block of columns, a comma and the column).
struct RepeatBody {
    std::vector<std::string> runs;  // one more than markers
    std::string markers;
};

RepeatBody SplitRepeatBody(std::string_view body) {
    RepeatBody split;
    split.runs.emplace_back();
    for (char c : body) {
        if (c == '\r' || c == '\n') continue;
        if (c == '^' || c == '~') {
            split.markers += c;
            split.runs.emplace_back();
        } else {
            split.runs.back() += c;
        }
    }
    return split;
}

// One row of a repeat body, as a template line.
void AppendRepeatRow(std::string* out, const RepeatBody& body, long row, long firstRow, long columns, long column) {
    out->append(body.runs[0]);
    for (size_t i = 0; i < body.markers.size(); ++i) {
        if (body.markers[i] == '^') {
            AppendNumber(out, row + 1);
        } else {
            AppendNumber(out, row + firstRow);
            if (columns != 0) {
                *out += ',';
                AppendNumber(out, column);
            }
        }
        out->append(body.runs[i + 1]);
    }
    out->append("\r\n");
}

// The section kind of the keyword that starts at text (just after the
// section-begin token's '['): the keyword runs to the first ',' (or the end
// of the token or line when no ',' comes first), so "NOEDITTABLE," reads as
// the not-editable table.
uint16_t SectionKindAt(std::string_view text) {
    size_t end = text.find_first_of(",]%\r\n");
    std::string keyword(text.substr(0, end));
    return GetSectionKind(keyword.c_str());
}

// The first content-list entry of the element name (without regard to case)
// and kind, or null.
template <typename Entry>
const Entry* FindContentEntry(const Entry* entries, uint16_t count, std::string_view element, uint16_t kind) {
    for (uint16_t i = 0; i < count; ++i) {
        const Entry& entry = entries[i];
        std::string_view name(entry.ElementName, ::strnlen(entry.ElementName, sizeof entry.ElementName));
        if (entry.SectionKind == kind && qv::text::EqualsNoCase(name, element)) return &entry;
    }
    return nullptr;
}

// The entry a debug section kept without a content-list entry of its own
// repeats with: the repeat marker's defaults.
template <typename Entry>
const Entry& DebugSectionEntry() {
    static const Entry entry = [] {
        Entry e{};
        e.Include = 1;
        e.FirstRow = kDefaultRepeatFirstRow;
        e.RowLimit = kDefaultRepeatRows;
        e.ColumnCount = kDefaultRepeatColumns;
        return e;
    }();
    return entry;
}

// The run's content list in this engine's form.
const void* RunContentList(const ReportRun& run) {
#if ZAN_FLAVOR_STREAM
    return run.streamContentList;
#else
    return run.contentList;
#endif
}

// Trims one chapter [start, end) whose "EndChapter" line ends at end (without
// its line break): the kept text into *kept; the entry that supplies the
// repeat parameters into *entry. With keepDebug the debug sections (element
// names beginning with kDebugSectionPrefix) are kept without asking the
// list. Answers whether a section was kept.
template <typename Entry>
bool TrimChapter(std::string_view text, size_t start, size_t endChapter, size_t end, const Entry* entries,
                 uint16_t count, bool keepDebug, std::string* kept, const Entry** entry) {
    kept->clear();
    *entry = nullptr;
    bool anyKept = false;
    size_t begin = text.find(kBeginSection, start);
    if (begin == npos || begin >= endChapter) return false;  // a chapter without sections keeps nothing
    size_t sectionLine = LineStart(text, begin);
    if (sectionLine < start) sectionLine = start;
    kept->append(text.substr(start, sectionLine - start));
    size_t tail = sectionLine;
    while (begin != npos && begin < endChapter) {
        size_t close = text.find(kEndSection, begin + kBeginSection.size());
        if (close == npos || close >= endChapter) break;  // a section not closed in its chapter: kept as tail
        size_t sectionEnd = NextLineStart(text, close);
        size_t nameStart = text.find("%%", sectionLine);
        size_t nameEnd = begin + kBeginSection.size();
        std::string_view element;
        if (nameStart != npos && nameStart + 2 <= begin) element = text.substr(nameStart + 2, nameEnd - nameStart - 2);
        size_t keyword = begin + kBeginSection.size() + 1;
        uint16_t kind = keyword < text.size() ? SectionKindAt(text.substr(keyword)) : SECTION_KIND_NONE;
        const Entry* match = element.empty() ? nullptr : FindContentEntry(entries, count, element, kind);
        // A debug section kept without an entry of its own lends its repeat
        // parameters only to a chapter that has no other.
        const bool debugKept = keepDebug && qv::text::StartsWithNoCase(element, kDebugSectionPrefix) &&
                               (!match || match->Include == 0);
        if (debugKept && !match) match = &DebugSectionEntry<Entry>();
        if (match && (!debugKept || !*entry)) *entry = match;
        if (debugKept || (match && match->Include != 0)) {
            std::string_view section = text.substr(sectionLine, sectionEnd - sectionLine);
            if (!section.empty() && section.back() == '\n') section.remove_suffix(1);
            kept->append(section);
            kept->push_back('\n');
            anyKept = true;
        }
        PumpProgressMessages();
        tail = sectionEnd;
        begin = text.find(kBeginSection, sectionEnd);
        if (begin == npos || begin >= endChapter) break;
        sectionLine = LineStart(text, begin);
    }
    if (tail < end) kept->append(text.substr(tail, end - tail));
    return anyKept;
}

// The element name of the section whose begin token comes last before pos
// ("TopPagesBeginSection"), or empty.
std::string_view SectionElementBefore(std::string_view text, size_t pos) {
    size_t begin = text.rfind(kBeginSection, pos);
    if (begin == npos) return {};
    size_t open = text.rfind("%%", begin);
    if (open == npos) return {};
    std::string_view element = text.substr(open + 2, begin + kBeginSection.size() - open - 2);
    while (!element.empty() && element.front() == '%') element.remove_prefix(1);
    return element;
}

// The rows and columns a block writes: its numbers, within what its section
// can fill and the limits of every block.
void BoundRepeat(long firstRow, long held, long* rows, long* columns) {
    if (held >= 0) *rows = std::min(*rows, std::max(0L, held - firstRow));
    *columns = std::min(*columns, kMaxRepeatColumns);
    *rows = std::min(*rows, kMaxRepeatLines / std::max(*columns, 1L));
}

}  // namespace

void WriteTemplateLine(std::string* out, std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    out->append(text);
    out->append("\r\n");
}

namespace {

template <typename Entry>
void ExpandRepeatBlocksOf(const Entry& entry, std::string* out, std::string_view text, const RepeatRowsHeld& rowsHeld) {
    size_t marker = text.find(kBeginRepeatMarker);
    if (marker == npos) {
        WriteTemplateLine(out, text);
        return;
    }
    WriteTemplateLine(out, text.substr(0, marker));
    const long firstRow = entry.FirstRow;
    while (true) {
        size_t bodyStart = marker + kBeginRepeatMarker.size();
        size_t endMarker = text.find(kEndRepeatMarker, bodyStart);
        if (endMarker == npos) {
            // A block without its end: written as it stands.
            WriteTemplateLine(out, text.substr(marker));
            return;
        }
        const RepeatBody body = SplitRepeatBody(text.substr(bodyStart, endMarker - bodyStart));
        long rows = entry.RowLimit;
        long columns = entry.ColumnCount;
        BoundRepeat(firstRow, rowsHeld ? rowsHeld(SectionElementBefore(text, marker)) : -1, &rows, &columns);
        for (long row = 0; row < rows; ++row) {
            for (long column = 0; column < (columns == 0 ? 1 : columns); ++column) {
                PumpProgressMessages();
                AppendRepeatRow(out, body, row, firstRow, columns, column);
            }
        }
        // Past "%%%EndRepeat", its numbers through the next '%', and the
        // rest of the closing "%%%".
        size_t after = text.find('%', endMarker + kEndRepeatMarker.size());
        after = after == npos ? text.size() : std::min(text.size(), after + 3);
        size_t next = text.find(kBeginRepeatMarker, after);
        if (next == npos) {
            WriteTemplateLine(out, text.substr(after));
            return;
        }
        out->append(text.substr(after, next - after));
        marker = next;
    }
}

template <typename Entry>
std::string TrimTemplateTextOf(std::string_view text, const Entry* entries, uint16_t count,
                               const RepeatRowsHeld& rowsHeld, bool keepDebug) {
    std::string out;
    size_t chapter = text.find(kBeginChapter);
    if (chapter == npos) return std::string(text);  // no chapters: nothing to trim
    size_t headerEnd = LineStart(text, chapter);
    if (headerEnd > 0) WriteTemplateLine(&out, text.substr(0, headerEnd));
    size_t cursor = headerEnd;
    std::string kept;
    while (chapter != npos) {
        PumpProgressMessages();
        size_t start = LineStart(text, chapter);
        size_t endChapter = text.find(kEndChapter, chapter + kBeginChapter.size());
        if (endChapter == npos) {
            // A chapter without its end: the rest as it stands.
            cursor = start;
            break;
        }
        size_t end = LineEndWithoutBreak(text, endChapter);
        const Entry* entry = nullptr;
        if (TrimChapter(text, start, endChapter, end, entries, count, keepDebug, &kept, &entry) && entry) {
            ExpandRepeatBlocksOf(*entry, &out, kept, rowsHeld);
        }
        cursor = NextLineStart(text, endChapter);
        chapter = text.find(kBeginChapter, cursor);
    }
    out.append(text.substr(cursor));
    return out;
}

}  // namespace

void ExpandRepeatBlocks(const ContentListEntry& entry, std::string* out, std::string_view text,
                        const RepeatRowsHeld& rowsHeld) {
    ExpandRepeatBlocksOf(entry, out, text, rowsHeld);
}

void ExpandRepeatBlocks(const StreamContentListEntry& entry, std::string* out, std::string_view text,
                        const RepeatRowsHeld& rowsHeld) {
    ExpandRepeatBlocksOf(entry, out, text, rowsHeld);
}

std::string TrimTemplateText(std::string_view text, const ContentListEntry* entries, uint16_t count,
                             const RepeatRowsHeld& rowsHeld) {
    return TrimTemplateTextOf(text, entries, count, rowsHeld, false);
}

std::string TrimTemplateText(std::string_view text, const StreamContentListEntry* entries, uint16_t count,
                             bool keepDebugSections) {
    return TrimTemplateTextOf(text, entries, count, RepeatRowsHeld(), keepDebugSections);
}

bool IsTemplateNameInsideFolder(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

RepeatRowsHeld RunRepeatRowsHeld(const ReportRun* run) {
#if ZAN_FLAVOR_STREAM
    // The streaming engine makes no report runs of its own tables.
    (void)run;
    return {};
#else
    // The engine's context goes to the commerce sections; the tables are
    // read through the part both engines' contexts hold.
    const AnalysisContext* context = run ? run->analysis : nullptr;
    const AnalysisContextBase* tables = run ? run->analysis.shared() : nullptr;
    if (!tables || !tables->templateTables.tables) return {};
    return [context, tables](std::string_view element) -> long {
        std::string_view word = element;
        if (word.size() >= kBeginSection.size() &&
            qv::text::EqualsNoCase(word.substr(word.size() - kBeginSection.size()), kBeginSection))
            word.remove_suffix(kBeginSection.size());
        auto begins = [&](std::string_view name) {
            return word.size() >= name.size() && qv::text::EqualsNoCase(word.substr(0, name.size()), name);
        };
        // The commerce tables' sections hold their tables' rows.
        const long familyRows = FamilySectionRows(context, std::string(word).c_str());
        if (familyRows >= 0) return familyRows;
        if (begins("TopUserSessions"))
            return tables->templateTables.visitorTable ? SummaryTable_RowCount(tables->templateTables.visitorTable)
                                                       : 0;
        // Sections that show another table than their name says, as the
        // token dispatcher routes them; else the longest table name the
        // word begins with.
        static constexpr std::pair<std::string_view, uint16_t> kShown[] = {
            {"TopBottomEntryPage", TopEntryPage}, {"TopBottomEntryRequest", TopEntryRequest},
            {"TopBottom", TopDocuments},          {"ServerStats", TopBandwidth},
            {"TopUsers", VisitorTracking},
        };
        int table = -1;
        size_t longest = 0;
        for (const auto& [name, number] : kShown) {
            if (name.size() > longest && begins(name)) {
                longest = name.size();
                table = number;
            }
        }
        for (uint32_t number = 0; longest == 0 && number < kReportTableCount; ++number) {
            std::string_view name = ReportTableName(number);
            if (begins(name) && (table < 0 || name.size() > std::string_view(ReportTableName(table)).size()))
                table = static_cast<int>(number);
        }
        if (table < 0) return -1;
        return std::max<long>(SummaryTable_RowCount(&tables->templateTables.tables[table]), tables->slotCount);
    };
#endif
}

bool TrimTemplateSections(const char* outputPath, const ReportRun* run, const char* templateName) {
    if (!run || !RunContentList(*run) || !outputPath || !templateName) return false;
    if (!IsTemplateNameInsideFolder(templateName)) {
        ShowTemplateError("Load", "Can't load template file (err = %d)", EACCES);
        return false;
    }
    std::string text;
    if (!LoadTemplateText(TheEngine().TemplateFolder() + templateName, &text)) return false;
    std::string trimmed;
    try {
#if ZAN_FLAVOR_STREAM
        trimmed = TrimTemplateText(text, run->streamContentList, run->contentCount,
                                   qv::text::ContainsNoCase(run->styleName, kDebugSectionPrefix));
#else
        trimmed = TrimTemplateText(text, run->contentList, run->contentCount, RunRepeatRowsHeld(run));
#endif
    } catch (const std::bad_alloc&) {
        return false;
    }
    return SaveTemplateText(outputPath, trimmed);
}

std::string ReplaceLanguageStrings(std::string_view text,
                                   const std::function<std::string(const std::string&)>& lookupName) {
    std::string out;
    out.reserve(text.size());
    size_t cursor = 0;
    while (true) {
        size_t marker = text.find(kLanguageStringMarker, cursor);
        if (marker == npos) break;
        size_t nameStart = marker + kLanguageStringMarker.size();
        size_t close = text.find('>', nameStart);
        if (close == npos) break;  // an unclosed language string stays as it is
        PumpProgressMessages();
        out.append(text.substr(cursor, marker - cursor));
        std::string value;
        TheLanguageVariables().Lookup(lookupName(std::string(text.substr(nameStart, close - nameStart))), &value);
        out.append(value);
        cursor = close + 1;
    }
    out.append(text.substr(cursor));
    return out;
}

bool ReplaceTemplateLanguageStrings(const char* path, ReportRun* run, ZAN_LanguageNameFn mapName) {
    if (!path || !*path) return false;
    if (run) {
        // Its fallbacks apply; a language that loads nothing leaves every
        // string empty.
        std::string loaded;
        TheLanguageVariables().LoadLanguage(TheEngine().TemplateFolder(), run->language, &loaded);
    }
    std::string text;
    if (!LoadTemplateText(path, &text)) return false;
    std::string replaced;
    try {
        replaced = ReplaceLanguageStrings(text, [&](const std::string& name) {
            if (!mapName) return name;
            char mapped[LANGUAGE_VARIABLE_NAME_SIZE] = {};
            mapName(reinterpret_cast<ZanReportRun*>(run), name.c_str(), mapped);
            mapped[sizeof mapped - 1] = '\0';
            return std::string(mapped);
        });
    } catch (const std::bad_alloc&) {
        return false;
    }
    return SaveTemplateText(path, replaced);
}

ZAN_NAMESPACE_END
