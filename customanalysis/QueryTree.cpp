/*
 * Turns a list of query profiles into the nested maps and the pattern list of a QueryTree, and
 * answers look-ups and table titles from them. QueryTree_Build copies what it needs out of the
 * profiles, so the list may go away afterwards. Each map level hashes and compares through the
 * same fold table, which is what lets differently cased texts reach one node.
 */
#include "customanalysis/QueryTree.h"

#include <memory>

ZAN_NAMESPACE_BEGIN

namespace {

// Every byte with ASCII upper case folded to lower case.
struct FoldTable {
    unsigned char folded[256];
    constexpr FoldTable() : folded() {
        for (int c = 0; c < 256; ++c) folded[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
};
constexpr FoldTable kFold;

// The cast comes first because char may be signed: a byte such as 0xE9 would otherwise give a
// negative index.
inline unsigned char Fold(char c) { return kFold.folded[static_cast<unsigned char>(c)]; }

}  // namespace

// Must fold exactly as CaseFoldEqual does, or equal keys would land in different buckets. "Ab" and
// "aB" both give 97 * 5 + 98 = 583; longer texts wrap at 32 bits.
size_t CaseFoldHash::operator()(std::string_view text) const {
    uint32_t h = 0;
    for (char c : text) h = h * 5 + Fold(c);
    return h;
}

bool CaseFoldEqual::operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// Never inserts, so a miss leaves the maps and the version unchanged. The pointer stays valid
// while other nodes are added, since an unordered_map keeps its elements in place when it
// rehashes.
QueryTreeEntry* QueryTree::Find(std::string_view page, std::string_view first, std::string_view parameter) {
    auto p = plain.find(page);
    if (p == plain.end()) return nullptr;
    auto f = p->second.find(first);
    if (f == p->second.end()) return nullptr;
    auto n = f->second.find(parameter);
    return n == f->second.end() ? nullptr : &n->second;
}

QueryTreeEntry& QueryTree::FindOrAdd(std::string_view page, std::string_view first, std::string_view parameter) {
    if (QueryTreeEntry* found = Find(page, first, parameter)) return *found;
    // Reached only when the node is missing, so the version rises by one for each new node.
    ++version;
    auto p = plain.find(page);
    if (p == plain.end()) p = plain.emplace(std::string(page), FirstParameters()).first;
    auto f = p->second.find(first);
    if (f == p->second.end()) f = p->second.emplace(std::string(first), Parameters()).first;
    return f->second.emplace(std::string(parameter), QueryTreeEntry()).first->second;
}

int QueryTree_Build(const qvQueryProfileList* profiles, QueryTree** tree) {
    if (!tree) return 1;
    delete *tree;
    *tree = nullptr;
    auto built = std::make_unique<QueryTree>();
    // Counts every profile, also a plain one without parameters that gets no node, so it equals
    // the position in the list.
    int32_t index = 0;
    if (profiles) {
        for (const qvQueryProfile& profile : *profiles) {
            const auto& parameters = profile.Parameters();
            if (profile.IsRegExp) {
                QueryPatternEntry entry;
                entry.pageRule = profile.PageRule();
                entry.profileIndex = index;
                entry.parameters = parameters;
                entry.profileName = profile.Header().GetName();
                built->patterns.push_back(std::move(entry));
            } else {
                for (const qvQueryParameter& parameter : parameters) {
                    QueryTreeEntry& node =
                        built->FindOrAdd(profile.Page(), parameters.front().GetName(), parameter.GetName());
                    // With profiles 0 {A, B}, 1 {A} and 2 {A, C} on one page, node (A, A) goes
                    // from 0 to 1 and then stays, while (A, B) belongs to 0 and (A, C) to 2.
                    if (node.singleParameter) continue;
                    node.profileName = profile.Header().GetName();
                    node.mapFile = parameter.GetMapFile();
                    node.tableVisitId = -1;
                    node.tableVisitorId = -1;
                    node.singleParameter = parameters.size() == 1 ? 1 : 0;
                    node.profileIndex = index;
                }
            }
            ++index;
        }
    }
    *tree = built.release();
    return 1;
}

void QueryTree_Free(QueryTree* tree) { delete tree; }

std::string QueryName_ParameterPart(std::string_view text) {
    size_t mark = text.find('?');
    return mark == std::string_view::npos ? std::string() : std::string(text.substr(mark + 1));
}

std::string QueryTree_DisplayName(QueryTree* tree, std::string_view key) {
    size_t mark = key.find('?');
    std::string_view page = key.substr(0, mark);
    std::string_view parameter = mark == std::string_view::npos ? std::string_view() : key.substr(mark + 1);
    std::string result;
    if (tree) {
        // A page in the plain index never falls through to the patterns. For a profile {A, B}, the
        // key "page?B" finds no node (B, B) and gives the page text.
        if (tree->plain.count(page)) {
            // A parameter the page has no node for gives no name; no node is
            // made for it, so that asking for a title changes no analysis.
            if (const QueryTreeEntry* node = tree->Find(page, parameter, parameter)) result = node->profileName;
        } else {
            for (const QueryPatternEntry& entry : tree->patterns)
                if (entry.Pattern() == page) {
                    result = entry.profileName;
                    break;
                }
        }
    }
    // Also covers an owning profile whose name is empty.
    if (result.empty()) result = page;
    return result;
}

ZAN_NAMESPACE_END
