// Joins of report rows with outside ODBC tables (JoinwellTable with its
// JoinwellColumn list): the engine's helpers around the records and exported
// functions of include/zanthor/AnalysisProfile.h. A profile has two, on the
// client address (JoinwellIP) and on the user name (JoinwellAuthUser).
#pragma once

#include <cstddef>
#include <memory>

#include "foundation/Flavor.h"
#include "zanthor/AnalysisProfile.h"

ZAN_NAMESPACE_BEGIN

struct JoinwellDeleter {
    void operator()(JoinwellTable* table) const { FreeJoinwell(table); }
};
// Owns a join table with its columns.
using JoinwellPtr = std::unique_ptr<JoinwellTable, JoinwellDeleter>;

// Appends a column to the table's list (the table takes it over). Null
// arguments do nothing.
void AppendJoinwellColumn(JoinwellTable* table, JoinwellColumn* column);

// True when two join tables hold the same settings: every field of the table
// and of each column in order, except the columns' run-time value buffers
// and lengths. Two null tables are the same.
bool SameJoinwell(const JoinwellTable* a, const JoinwellTable* b);

// The number of columns of a join table (0 for null).
size_t JoinwellColumnCount(const JoinwellTable* table);

ZAN_NAMESPACE_END
