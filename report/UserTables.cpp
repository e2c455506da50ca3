/*
 * Adds the joined columns to two user tables that share one cell routine, each table handing it a
 * JoinSide with its join, run state and query functions. Desc drives the work: it renders the
 * row's name, looks up the joined text and stores both the text and the row in the run. The other
 * joined and show-only cells then read that stored state, and columns the join does not touch go
 * to RenderTableSection.
 */
#include "report/UserTables.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/SummaryTable.h"
#include "report/Joinwell.h"
#include "report/TokenKeywords.h"
#include "report/TokenRenderers.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kNotAvailable = "N/A";

// One of the two joins with its operations and its state in the run.
struct JoinSide {
    // A null join counts as switched off.
    JoinwellTable* join;
    // Points into the run, so what one cell stores is seen by later cells of the same run.
    JoinwellJoinState* state;
    int (*prepare)(const AnalysisProfile*);
    int (*fetch)(const AnalysisProfile*, const char*, char*, size_t);
};

void Answer(char* buffer, size_t size, const char* text) {
    if (buffer && size) std::snprintf(buffer, size, "%s", text ? text : "");
}

// The rows of a table a row number can name (none without a table).
int64_t RowCount(const SummaryTable* table) {
    // The smaller of the two sizes wins: a count of 10 over 8 items gives 8.
    return table ? static_cast<int64_t>(std::min<size_t>(table->count, table->items.size())) : 0;
}

// The column word: the token after the section word.
int32_t ColumnOf(const char* token, const char* sectionWord) {
    // The section word is matched without regard to case. With TopUsers and the token
    // TopUsersHits, the column word starts at offset 8 and is Hits.
    size_t n = std::strlen(sectionWord);
    if (!token || strncasecmp(token, sectionWord, n) != 0) return kColNone;
    return ColumnWordCode(token + n);
}

void RenderUserTable(const JoinSide& side, ReportRun* run, char* buffer, size_t size, const char* token,
                     const char* sectionWord, SummaryTable* table, uint16_t tableNumber, uint16_t extra,
                     int32_t index, const char* parameters) {
    auto cell = [&](int32_t row) {
        RenderTableSection(run, buffer, size, token, sectionWord, table, tableNumber, extra, row, parameters);
    };
    const bool on = side.join && side.join->Enabled;
    const bool showOnly = on && side.join->ShowOnlyJoinwell != 0;
    JoinwellJoinState& state = *side.state;
    switch (ColumnOf(token, sectionWord)) {
    case kColJoinwellTitle: Answer(buffer, size, on ? side.join->ReportTitle : ""); return;
    case kColJoinwellData: {
        if (!on) return Answer(buffer, size, kNotAvailable);
        // A row the table does not have answers the empty text.
        const int64_t row = static_cast<int64_t>(showOnly ? state.currentRow : index) + extra;
        // The sum is made in 64 bits, so an index near INT32_MAX plus extra cannot wrap round to a
        // valid row.
        if (row < 0 || row >= RowCount(table)) return Answer(buffer, size, "");
        if (state.fetched[0]) return Answer(buffer, size, state.fetched);
        return Answer(buffer, size, showOnly ? "" : kNotAvailable);
    }
    case kColDesc: {
        // The order matters: the statement is prepared only after the connection succeeds. An
        // enabled join also implies a profile, because the join pointer was taken from it.
        if (!on || !Joinwell_Connect(side.join) || !side.prepare(run->profile)) return cell(index);
        // Under show-only at most every row of the table once, and one
        // past the end (which answers the empty text).
        int64_t guard = table ? static_cast<int64_t>(table->count) + 2 : INT32_MAX;
        for (;;) {
            // Cleared on each pass, so a row that ends the loop with an empty name does not keep
            // the previous row's joined text.
            state.fetched[0] = '\0';
            int32_t row = index;
            if (showOnly) {
                row = state.nextRow;
                state.currentRow = row;
                state.nextRow = row + 1;
            }
            cell(row);
            if (!buffer[0]) return;
            // The name just rendered in buffer is the lookup key, so the fetch must follow the
            // cell call. A failed fetch drops whatever it may have written.
            if (!side.fetch(run->profile, buffer, state.fetched, sizeof state.fetched)) state.fetched[0] = '\0';
            // With a count of 3 the guard starts at 5, so at most five passes run even if no name
            // comes back empty. The INT32_MAX test stops the loop before another pass would
            // overflow the row number.
            if (!showOnly || state.fetched[0] || --guard <= 0 || state.nextRow == INT32_MAX) return;
        }
    }
    case kColAsPercent:
    case kColHits:
    // Reads currentRow because nextRow has already moved on: after Desc stops at row 4, nextRow is
    // 5.
    case kColUsers: return cell(showOnly ? state.currentRow : index);
    default: return cell(index);
    }
}

}  // namespace

void UserTable_RenderUsers(ReportRun* run, char* buffer, size_t size, const char* token, const char* sectionWord,
                           SummaryTable* table, uint16_t tableNumber, uint16_t extra, int32_t index,
                           const char* parameters) {
    // The join state lives in the run and the section word is measured, so neither may be null
    // beyond this point.
    if (!run || !sectionWord) return;
    JoinSide side{run->profile ? run->profile->JoinwellIP : nullptr, &run->joinwell.address,
                  &Joinwell_PrepareAddress, &Joinwell_FetchAddress};
    RenderUserTable(side, run, buffer, size, token, sectionWord, table, tableNumber, extra, index, parameters);
}

void UserTable_RenderAuthUsers(ReportRun* run, char* buffer, size_t size, const char* token,
                               const char* sectionWord, SummaryTable* table, uint16_t tableNumber, uint16_t extra,
                               int32_t index, const char* parameters) {
    if (!run || !sectionWord) return;
    JoinSide side{run->profile ? run->profile->JoinwellAuthUser : nullptr, &run->joinwell.authUser,
                  &Joinwell_PrepareAuthUser, &Joinwell_FetchAuthUser};
    RenderUserTable(side, run, buffer, size, token, sectionWord, table, tableNumber, extra, index, parameters);
}

ZAN_NAMESPACE_END
