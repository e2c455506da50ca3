// The query-pair tables of a stored period: the "2DQueryAnalysisSet" block
// of a period file (layout in docs/stored-files.md), how a stored table is
// matched to the current query profiles, and the merge of one period's
// tables into those of a run over a range of periods.
//
// A stored table is known by its profile's key: the page text and the names
// of the profile's first two parameters. In memory a table is known by the
// profile index; QueryPairProfile_Key and QueryPairProfile_Find turn one
// into the other, so that a stored table lands in the table of its profile
// even after profiles were added, removed or reordered. A table whose
// profile is gone (or no longer has exactly two parameters of those names)
// is read past and dropped.
//
// Readers take the block through a ByteReader and never look outside it: a
// count, a text or a counter that does not fit answers "bad" (0 or false)
// and leaves the caller's tables as they were. The ODBC rows of the tables
// are written and read by the results database (webresults/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "customanalysis/QueryPairTables.h"
#include "customanalysis/QueryProfiles.h"
#include "foundation/ByteCoding.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The tag that opens the block, with its zero (19 bytes).
inline constexpr char kQueryPairStoreTag[] = "2DQueryAnalysisSet";
// A stored cell: visit id, visitor id, the counter count and its counters.
inline constexpr uint32_t kQueryPairStoredCounters = 3;
// The most counters a stored cell may announce; more is a damaged block.
inline constexpr uint32_t kQueryPairMaxStoredCounters = 16;

// 1 with the page text of the profile at index and the names of its
// parameters 0 and 1; 0 when no profile has that index or it has fewer
// than two parameters (the outputs then unchanged). Outputs may be null.
int QueryPairProfile_Key(const qvQueryProfileList* profiles, int32_t index, std::string* page, std::string* first,
                         std::string* second);
// 1 with *index the lowest index of a profile whose page text equals page
// and which has exactly two parameters named first and second, all compared
// without regard to ASCII case; 0 when there is none.
int QueryPairProfile_Find(const qvQueryProfileList* profiles, int32_t* index, const char* page, const char* first,
                          const char* second);

// Appends the block (tag, table count, the tables in ascending index) and
// answers the bytes written; 0, with what was appended left to the caller to
// drop, when tables or profiles is null or a table's index names no
// profile.
size_t QueryPairTables_Save(const QueryPairTables* tables, const qvQueryProfileList* profiles, ByteWriter& out);

// Reads the block at the reader's position into *read (emptied first), each
// stored table keyed by the index of its current profile; tables without a
// profile are read past. False, the reader marked failed, for a block that
// does not fit or holds a cell with more than kQueryPairMaxStoredCounters
// counters; *read then holds no table. Counters beyond the third are
// skipped, missing ones are 0.
bool QueryPairTables_Read(ByteReader& in, const qvQueryProfileList* profiles, QueryPairTables* read);
// The tables read replace the target's cells and totals of the same value
// texts (rows, cells and tables made where missing). 1, or 0 when memory ran
// out (the target may then hold part of them).
int QueryPairTables_Replace(QueryPairTables* target, const QueryPairTables& read);
// QueryPairTables_Read and _Replace: the bytes consumed, or 0 (the tables
// unchanged) for a null argument or a bad block.
size_t QueryPairTables_Load(QueryPairTables* tables, const qvQueryProfileList* profiles, ByteReader& in);

// Adds the source's tables into the target, by profile index: each source
// cell's counters into the target cell of the same value text, each row
// total and the table total likewise (rows and cells made where missing,
// with visit and visitor id -1); a table the target lacks is copied whole.
// Counters stop at 2147483647. 1, or 0 when memory ran out or an argument
// is null.
int QueryPairTables_Merge(QueryPairTables* target, const QueryPairTables* source);

// The block at the reader's position as text, for the host's dump of a
// period file: each table with its key, rows and cells with their counters,
// one line each. False, with the text up to the damage, when the block does
// not fit.
bool QueryPairTables_Describe(ByteReader& in, std::string* text);

struct AnalysisContext;
// A stored period's pair tables merged into the run's (the merge of
// periods): 1 done, also when either context has no query analysis; 0
// when memory ran out.
int QueryAnalysis_MergePeriod(AnalysisContext* main, AnalysisContext* period);

ZAN_NAMESPACE_END
