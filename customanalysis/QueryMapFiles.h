// The map files of a run's query analysis: text files that turn the raw
// values of a query parameter into display names, one "value,display name"
// per line. The map files are named by the query profiles' parameters and
// read once per run, under the key "page?parameter" (the pattern text for a
// pattern profile); keys are compared without regard to ASCII case, values
// exactly.
//
// A line is read in pieces of at most 649 characters. Its value is the first
// token delimited by ',', '=', TAB, CR or LF (leading delimiters skipped,
// blanks kept as part of the value); its display name is the rest of the
// line after that delimiter, up to CR or LF. A line without a value or
// without a display name is skipped; a later line for the same value
// replaces the earlier one. So "4 = Grey" maps "4 " to " Grey".
//
// A map file that cannot be opened, or that holds no usable line, leaves
// its key without a map: the values of that parameter are shown as
// written. Nothing is reported; the run goes on.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "customanalysis/QueryTree.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct QueryMapFiles {
    // raw value -> display name
    using ValueMap = QueryValueNames;
    CaseFoldMap<ValueMap> maps;  // by "page?parameter"
    // Bit (length % 64) is set for the length of every key in maps: most
    // keys a hit asks for have no map, and most of those are rejected by
    // their length before they are hashed.
    uint64_t keyLengths = 0;

    // The map of a key, or null when there is none or it is empty.
    const ValueMap* MapOf(std::string_view key) const;
    // Reads one map file into the map of key; false when it cannot be opened.
    bool ReadFile(const std::string& path, std::string_view key);
};

// Creates the object when *files is null, then reads the map file of every
// node of the plain index and of every pattern parameter that names one. A
// null tree or pointer does nothing.
void QueryMapFiles_Load(QueryTree* tree, QueryMapFiles** files);
// 1 with the display name in *display when the key's map holds the value,
// else 0.
int QueryMapFiles_Lookup(const QueryMapFiles* files, std::string_view key, std::string_view value,
                         std::string* display);
// The display name of value in the key's map, or null; allocates nothing.
const std::string* QueryMapFiles_Find(const QueryMapFiles* files, std::string_view key, std::string_view value);
// 1 when files is null, the key is absent or its map is empty, else 0.
int QueryMapFiles_HasNoMap(const QueryMapFiles* files, std::string_view key);
// *out := a new object with copies of every key and value (an empty one for
// null files). Nothing for a null out.
void QueryMapFiles_Copy(QueryMapFiles** out, const QueryMapFiles* files);
// Deletes the object; null is allowed.
void QueryMapFiles_Free(QueryMapFiles* files);

// The path a map-file name is opened at: the name resolved against the
// engine's data-files folder as a log path is (relative names and date
// tokens), then a file whose name differs only in case when the exact one
// is missing.
std::string MapFilePath_Resolve(const std::string& name);

ZAN_NAMESPACE_END
