/*
 * Makes, copies, compares and frees the join records as plain C memory. Tables and columns are
 * calloc blocks, columns chained through Next, and a table's free function releases its whole
 * chain. Zero-filled memory means empty texts and null links, so a fresh table is already a valid
 * one without columns. The exported functions run their work inside qv::Guarded; the helpers in
 * the namespace do not.
 */
#include "profile/Joinwell.h"

#include <cstdlib>
#include <cstring>

#include "qv/ExportGuard.h"

// The host reads these records in memory: their layout is fixed.
static_assert(sizeof(JoinwellColumn) ==
                  4 + 4 + JOINWELL_TEXT_SIZE + sizeof(char*) + 4 + 4 + sizeof(JoinwellColumn*),
              "JoinwellColumn layout");
// Both sums leave no room for padding, so they hold only while the records are packed. A new or
// resized field stops the build here until the sum is changed too.
static_assert(sizeof(JoinwellTable) ==
                  4 + JOINWELL_DSN_SIZE + 3 * JOINWELL_TEXT_SIZE + JOINWELL_SPARE_SIZE + 4 + sizeof(JoinwellColumn*),
              "JoinwellTable layout");

ZAN_NAMESPACE_BEGIN

namespace {

// Taking the arrays by reference fixes N to the field size. The comparison ends at the first NUL,
// so leftover bytes behind it do not count, and a field filled without a NUL is not read past its
// end.
template <size_t N>
bool SameText(const char (&a)[N], const char (&b)[N]) {
    return std::strncmp(a, b, N) == 0;
}

bool SameColumn(const JoinwellColumn& a, const JoinwellColumn& b) {
    return a.DataType == b.DataType && a.ColumnNumber == b.ColumnNumber && SameText(a.DataColumn, b.DataColumn) &&
           a.ReportSequence == b.ReportSequence;
}

}  // namespace

void AppendJoinwellColumn(JoinwellTable* table, JoinwellColumn* column) {
    if (!table || !column) return;
    // Cuts the column off from whatever it was linked to: columns are added one at a time, not as
    // a chain.
    column->Next = nullptr;
    if (!table->Columns) {
        table->Columns = column;
        return;
    }
    JoinwellColumn* last = table->Columns;
    while (last->Next) last = last->Next;
    last->Next = column;
}

bool SameJoinwell(const JoinwellTable* a, const JoinwellTable* b) {
    if (!a || !b) return a == b;
    if (a->Enabled != b->Enabled || !SameText(a->DSN, b->DSN) || !SameText(a->TableName, b->TableName) ||
        !SameText(a->KeyColumn, b->KeyColumn) || !SameText(a->ReportTitle, b->ReportTitle) ||
        !SameText(a->SpareText, b->SpareText) || a->ShowOnlyJoinwell != b->ShowOnlyJoinwell)
        return false;
    const JoinwellColumn* x = a->Columns;
    const JoinwellColumn* y = b->Columns;
    for (; x && y; x = x->Next, y = y->Next)
        if (!SameColumn(*x, *y)) return false;
    // The loop ends when either list runs out. Three columns against four leave y set, so the
    // tables differ although the first three pairs match.
    return !x && !y;
}

size_t JoinwellColumnCount(const JoinwellTable* table) {
    size_t count = 0;
    if (table)
        for (const JoinwellColumn* column = table->Columns; column; column = column->Next) ++count;
    return count;
}

ZAN_NAMESPACE_END

JoinwellTable* AllocJoinwell(void) {
    return qv::Guarded(nullptr, [&] { return static_cast<JoinwellTable*>(std::calloc(1, sizeof(JoinwellTable))); });
}

JoinwellColumn* AllocJoinwellData(void) {
    return qv::Guarded(nullptr, [&] { return static_cast<JoinwellColumn*>(std::calloc(1, sizeof(JoinwellColumn))); });
}

void FreeJoinwellColumns(JoinwellColumn* column) {
    qv::Guarded([&] {
        while (column) {
            // Has to be read before the free, which ends access to the column. The value buffer is
            // not freed, as the column does not own it.
            JoinwellColumn* next = column->Next;
            std::free(column);
            column = next;
        }
    });
}

void FreeJoinwell(JoinwellTable* table) {
    if (!table) return;
    qv::Guarded([&] {
        FreeJoinwellColumns(table->Columns);
        std::free(table);
    });
}

// A null source gives a blank table, so a null result means that the copy failed, not that there
// was nothing to copy.
JoinwellTable* MakeCopyOfJoinwell(const JoinwellTable* table) {
    return qv::Guarded(nullptr, [&]() -> JoinwellTable* {
        JoinwellTable* copy = AllocJoinwell();
        if (!copy || !table) return copy;
        std::memcpy(copy, table, sizeof *copy);
        // memcpy brought over the source's list pointer. It must be cleared before the loop,
        // because FreeJoinwell(copy) on a failed allocation would otherwise free the source's
        // columns.
        copy->Columns = nullptr;
        JoinwellColumn* last = nullptr;
        for (const JoinwellColumn* column = table->Columns; column; column = column->Next) {
            JoinwellColumn* made = AllocJoinwellData();
            if (!made) {
                FreeJoinwell(copy);
                return nullptr;
            }
            std::memcpy(made, column, sizeof *made);
            // The value buffer belongs to the report run that bound the source
            // column; a copy gets its own when a run binds it.
            made->ValueBuffer = nullptr;
            made->ValueLength = 0;
            // The copied Next still points into the source's list; clearing it keeps the new list
            // properly ended after each step.
            made->Next = nullptr;
            if (last)
                last->Next = made;
            else
                copy->Columns = made;
            last = made;
        }
        return copy;
    });
}
