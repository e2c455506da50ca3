// The query tree: the run-time index of a run's selected query profiles
// (customanalysis/QueryProfiles.h). The per-hit query analysis goes through
// it from a page text and a parameter name to the profile that counts that
// parameter, and finds in it the pattern profiles to test against every
// page.
//
//   - the plain index: page text -> first parameter -> parameter -> node.
//     A one-parameter profile P with parameter A on page X owns the node
//     (X, A, A); a profile with parameters A, B, C ... owns (X, A, A),
//     (X, A, B), (X, A, C) and so on. The first one-parameter profile that
//     reaches a node keeps it; later profiles of any kind take over the
//     nodes no one-parameter profile holds.
//   - the pattern list: one entry per pattern profile, in profile order.
//
// Page texts and parameter names are compared without regard to ASCII case
// everywhere in the tree. The tree belongs to the run's analysis context and
// is used on the thread that drives the run; the counting of the
// two-parameter tables writes the ids of its nodes and pattern entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "customanalysis/QualifyingHit.h"
#include "customanalysis/QueryProfiles.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Hash and equality of texts without regard to ASCII case; both take any
// text view, so that a look-up by a view into a hit's URL makes no copy.
struct CaseFoldHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const;
};
struct CaseFoldEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
template <class T>
using CaseFoldMap = std::unordered_map<std::string, T, CaseFoldHash, CaseFoldEqual>;

// Hashes any text view exactly, so that a value is looked up without a copy.
struct ExactHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
// The display names of one parameter's values: raw value -> display name.
using QueryValueNames = std::unordered_map<std::string, std::string, ExactHash, std::equal_to<>>;

struct QueryMapFiles;

// The name of a node's query-string row (TopQueries) for the page text and
// parameter name of the hit that counted into it last, and the value names
// the map files give that name (looked up again for other map files).
struct QueryRowText {
    bool known = false;
    std::string page;
    std::string parameter;
    std::string name;
    bool namesKnown = false;
    const QueryMapFiles* mapsSeen = nullptr;
    const QueryValueNames* names = nullptr;
};

// The node of one (page, first parameter, parameter) of a plain profile.
struct QueryTreeEntry {
    std::string profileName;  // the owning profile's name
    std::string mapFile;      // the parameter's map file; empty: none
    int32_t tableVisitId = -1;
    int32_t tableVisitorId = -1;
    uint8_t singleParameter = 0;  // 1: the owner has exactly one parameter
    int32_t profileIndex = -1;

    // The value names of "page?parameter" of this node, found by the
    // counting in mapsSeen the first time it needed them (null: no map).
    const QueryMapFiles* mapsSeen = nullptr;
    const QueryValueNames* valueNames = nullptr;
    // The same for the first parameter of a two-parameter node, kept here
    // for the pairs whose first parameter has no node of its own.
    const QueryMapFiles* firstMapsSeen = nullptr;
    const QueryValueNames* firstValueNames = nullptr;
    // Where the node's query-string row was last found in TopQueries (its
    // name is kept with the page plans, QueryAnalysis::PagePlan).
    size_t rowPlace = 0;
};

// One pattern profile.
struct QueryPatternEntry {
    qvURLQualifyingHit pageRule;  // its text is the pattern
    int32_t profileIndex = -1;
    std::vector<qvQueryParameter> parameters;
    std::string profileName;
    int32_t tableVisitId = -1;
    int32_t tableVisitorId = -1;

    // The value names of "pattern?parameter" of the first two parameters,
    // found by the counting in mapsSeen (null: no map).
    const QueryMapFiles* mapsSeen = nullptr;
    const QueryValueNames* valueNames[2] = {nullptr, nullptr};
    // Where the entry's query-string row was last found in TopQueries, and
    // its name.
    size_t rowPlace = 0;
    QueryRowText rowText;

    const std::string& Pattern() const { return pageRule.URL(); }
};

struct QueryTree {
    using Parameters = CaseFoldMap<QueryTreeEntry>;
    using FirstParameters = CaseFoldMap<Parameters>;
    CaseFoldMap<FirstParameters> plain;
    std::vector<QueryPatternEntry> patterns;
    // Counts the nodes FindOrAdd made: whoever keeps what it found in the
    // tree knows from it when to look again.
    uint64_t version = 0;

    // The node (page, first, parameter), or null when absent.
    QueryTreeEntry* Find(std::string_view page, std::string_view first, std::string_view parameter);
    // The node, made with empty texts, ids -1 and flag 0 when absent.
    QueryTreeEntry& FindOrAdd(std::string_view page, std::string_view first, std::string_view parameter);
};

// Frees the tree *tree holds and stores a new one built from the profiles
// (empty for a null list). A null pointer does nothing. Answers 1.
int QueryTree_Build(const qvQueryProfileList* profiles, QueryTree** tree);
// Deletes the tree; null is allowed.
void QueryTree_Free(QueryTree* tree);

// The title of the query table of a "page?parameter" key: the name of the
// profile that owns the node (page, parameter, parameter) when the plain
// index has the page, else the name of the first pattern profile whose
// pattern is the page (exactly as written), else the page. A null tree
// answers the page.
std::string QueryTree_DisplayName(QueryTree* tree, std::string_view key);
// The part of text after its first "?"; empty when it has none.
std::string QueryName_ParameterPart(std::string_view text);

ZAN_NAMESPACE_END
