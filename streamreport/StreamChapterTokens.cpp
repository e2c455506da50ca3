/*
 * Expands one chapter token of a template at a time into a value and a marker flag. A token is
 * matched to its section by prefix, the rest of it names the cell, and its bracketed indexes pick
 * a row and a sub-entry. The marker cells depend on state kept between calls: BeginChapter clears
 * a mark, a named SubEntry sets it, and EndChapter reads it to keep or remove the chapter. Tokens
 * must therefore be expanded in template order, one chapter after another.
 */
#include "streamreport/StreamChapterTokens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "analysis/TableAccessors.h"
#include "analysis/TokenRowIndex.h"
#include "foundation/Engine.h"
#include "foundation/ValueFormat.h"
#include "platform/text/Ascii.h"
#include "platform/text/Html.h"
#include "streamanalysis/StreamTableValues.h"
#include "streamreport/ReportElement.h"

ZAN_NAMESPACE_BEGIN

namespace {

using qv::text::StartsWithNoCase;

// Set when the current chapter wrote a sub-entry with a name.
struct ChapterContent {
    int written = 0;
};

// One sub-entry of a row: its name and figures, whichever list the row
// carries.
struct SubEntryFigures {
    // Tells a sub-entry without a name from no sub-entry at all: the first still has figures to
    // write, the second raises the marker flag.
    bool exists = false;
    std::string name;
    uint32_t hits = 0;
    uint32_t users = 0;
};

// Reads sub-entry m of a row in either storage form. A null row, a row without a list or an m past
// its end gives the default figures, with exists false.
SubEntryFigures SubEntryOf(const NameTableItem* row, uint32_t m) {
    SubEntryFigures figures;
    if (!row || !row->subEntries || m >= row->subCount) return figures;
    // subKind decides how the untyped list is read: as text counts stored one after another, or as
    // pointers to entries, any of which may be null. Reading one form as the other would misread
    // memory.
    if (row->subKind == SubEntryKind::TextCounts) {
        const TextCount& entry = static_cast<const TextCount*>(row->subEntries)[m];
        figures = {true, entry.text ? entry.text : "", entry.count, 0};
    } else if (const SubEntry* const* steps = SubEntries(row)) {
        const SubEntry* entry = steps[m];
        if (entry) figures = {true, entry->name ? entry->name : "", entry->hits, entry->users};
    }
    return figures;
}

}  // namespace

int ExpandStreamChapterToken(ReportRun* run, AnalysisContext* context, const char* token, char* value, uint32_t size,
                             int* markerFlag, void* statusCallback, uint32_t tableNumber, const char* sectionName) {
    if (!value || size == 0) return 1;
    // Emptied before the other arguments are tested, so each later return that writes nothing
    // leaves a valid empty string.
    value[0] = '\0';
    if (!context || !token || !sectionName) return 1;
    const TemplateTables& tables = context->templateTables;
    SummaryTable* table = tables.tables && tableNumber < tables.tableCount ? &tables.tables[tableNumber] : nullptr;
    std::string_view whole(token);
    size_t sectionLength = std::strlen(sectionName);
    // The section's length is cut off without comparing its text, so the caller must pass the
    // section the token begins with. "TopServerStreamHitsSubEntry[0,1]" leaves "SubEntry[0,1]",
    // with n = 0 and m = 1.
    std::string_view cell = whole.size() > sectionLength ? whole.substr(sectionLength) : std::string_view();
    uint32_t n = static_cast<uint32_t>(ParseTokenRowIndex(token));
    uint32_t m = static_cast<uint32_t>(ParseTokenSubIndex(token));
    // A reference into the engine's state, not a copy: what one token writes here must still be
    // there when the chapter's EndChapter arrives.
    int& written = TheEngine().State<ChapterContent>().written;
    // Cuts the text to size - 1 characters and ends it with a zero: with size 5, "/clips/a.rm"
    // becomes "/cli".
    auto put = [&](std::string_view text) {
        size_t count = std::min<size_t>(text.size(), size - 1);
        std::memmove(value, text.data(), count);
        value[count] = '\0';
    };
    auto raise = [&] {
        if (markerFlag) *markerFlag = 1;
    };
    bool html = context->outputKind == kOutputHtml;
    const NameTableItem* row = StreamRowAt(table, 0, n);
    SubEntryFigures entry = SubEntryOf(row, m);

    if (StartsWithNoCase(cell, "BeginChapter")) {
        put("%%BookMarkChapter%%");
        raise();
        written = 0;
    } else if (StartsWithNoCase(cell, "EndChapter")) {
        // The number is checked before it indexes the table states. A named sub-entry alone does
        // not keep the chapter: the table must also be enabled and its untouched mark must not be
        // 1.
        const StreamTableState* state = tableNumber < StreamTable::kCount ? &TheStreamTables()[tableNumber] : nullptr;
        bool keep = state && state->enabled && state->untouched != 1 && written;
        put(keep ? "%%Keep%%" : "%%RemoveChapter%%");
        raise();
    } else if (StartsWithNoCase(cell, "MainEntry")) {
        // Later lines of the chapter get an empty value without raising the flag, because a
        // missing main entry there is normal and the line still has its sub-entry to show.
        if (m == 0 && row && row->name) put(html ? qv::text::HtmlEscaped(row->name) : std::string(row->name));
    } else if (StartsWithNoCase(cell, "SubEntry")) {
        // An entry that exists but has no name is treated like a missing one, so it does not keep
        // the chapter.
        if (entry.name.empty()) {
            raise();
        } else {
            put(html ? qv::text::HtmlEscaped(entry.name) : entry.name);
            written = 1;
        }
    } else if (StartsWithNoCase(cell, "Hits") || StartsWithNoCase(cell, "Users") ||
               StartsWithNoCase(cell, "HitPercent") || StartsWithNoCase(cell, "AsPercent")) {
        if (!entry.exists) {
            raise();
            return 1;
        }
        // Room for any 32-bit count, which has at most 10 digits. The percentages are shares of
        // the row's own totals: 6 hits of a row's 8 give 75%. The row cannot be null here, since
        // the entry was found in it.
        char text[40];
        if (StartsWithNoCase(cell, "Hits"))
            std::snprintf(text, sizeof text, "%u", entry.hits);
        else if (StartsWithNoCase(cell, "Users"))
            std::snprintf(text, sizeof text, "%u", entry.users);
        else if (StartsWithNoCase(cell, "HitPercent"))
            FormatPercent(text, sizeof text, entry.hits, row->hits);
        else
            FormatPercent(text, sizeof text, entry.users, row->visits);
        put(text);
    } else {
        ExpandReportElement(run, context, value, size, token, sectionName, table, tableNumber, 0, markerFlag,
                            statusCallback);
    }
    return 1;
}

int SectionTableNumber(ReportRun* run, AnalysisContext* context, const char* token, char* value, uint32_t size,
                       int* markerFlag, void* /*statusCallback*/) {
    struct Section {
        const char* name;
        uint32_t table;
    };
    // The first name that begins the token wins. Neither name begins the other; a new section
    // whose name begins with a listed one must stand before it.
    static constexpr Section kSections[] = {
        {"TopServerStreamHits", StreamTable::TopServerPackets},
        {"TopStreamReturnCode", StreamTable::TopStreamReturnCode},
    };
    if (token)
        for (const Section& section : kSections)
            if (StartsWithNoCase(token, section.name))
                return ExpandStreamChapterToken(run, context, token, value, size, markerFlag, nullptr, section.table,
                                                section.name);
    // This path skips ExpandStreamChapterToken and its checks, so the buffer is tested here before
    // it is emptied.
    if (value && size) value[0] = '\0';
    return 0;
}

ZAN_NAMESPACE_END
