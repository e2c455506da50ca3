// The query-string table (TopQueries): for each page and query parameter
// the query analysis recognises, one row named "page?parameter" whose
// sorted value list counts every value the parameter was given, with the
// visits that gave it. The query analysis of the custom analyses calls
// AddQueryStringHit for each recognised parameter of a hit; value maps, when
// the query analysis has them, turn raw values into display names. Web
// engine only; one run at a time.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct NameTableItem;
struct QueryValueEntry;

// Longest page text of a row name, and the room of the whole name.
inline constexpr size_t kQueryPageLength = 519;
inline constexpr size_t kQueryRowNameSize = 1040;
// The display text of a value its map does not know.
inline constexpr const char* kQueryValueNotRecognized = "(not recognized)";


// The entry of value in a TopQueries row's value list, found without regard
// to case or inserted zeroed at its place in that order; *number receives
// the entry's creation number (its id). Null when memory runs out or the row
// holds sub-entries of another kind.
QueryValueEntry* SortedNameList_FindOrAdd(NameTableItem* row, const char* value, int32_t* number);
// A new zeroed entry with its own copy of value, inserted into the row's
// value list at position (the entries from there on move up by one; a
// position past the end appends), its creation number the count before the
// insertion. Null when memory runs out or the row holds sub-entries of
// another kind: the list is then unchanged. Keeping the list sorted is the
// caller's part.
QueryValueEntry* SortedNameList_Insert(NameTableItem* row, const char* value, uint32_t position);

// Counts one value of a query parameter: nothing when TopQueries is not
// enabled; else the row "page?parameter" counts a hit and, once per visit,
// a visit (visitor key list 13); the value's display text (mapped, "+" made
// blanks) counts a hit, and a user once per visit (key list 14). visitor
// may be null (every hit its own visit). 1 done, 0 out of memory.
int AddQueryStringHit(AnalysisContext* context, const char* page, const char* parameter, const char* value,
                      NameTableItem* visitor, uint32_t slot);
// The same with the caller's own hint of where the row lies in TopQueries
// (*place, updated when the row is found elsewhere): a caller that counts
// several rows in turn keeps one hint per row, so that each finds its row
// without hashing its name.
int AddQueryStringHitAt(AnalysisContext* context, const char* page, const char* parameter, const char* value,
                        NameTableItem* visitor, uint32_t slot, size_t* place);
// The name of the row of page and parameter, "page?parameter" with the page
// cut to kQueryPageLength characters and the whole to kQueryRowNameSize - 1.
std::string QueryStringRowName(const char* page, const char* parameter);
// AddQueryStringHitAt for a caller that knows the row's name (as
// QueryStringRowName makes it) and the value's text as the installed value
// maps give it for that name (display; "+" not yet made blanks).
int AddQueryStringDisplayAt(AnalysisContext* context, const char* name, const char* display, NameTableItem* visitor,
                            uint32_t slot, size_t* place);

ZAN_NAMESPACE_END
