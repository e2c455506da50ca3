#include "webanalysis/PathsAnalysis.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/ReportTableDescriptors.h"
#include "foundation/Engine.h"
#include "platform/text/Ascii.h"
#include "profile/LogProtocol.h"
#include "profile/NamedProfileSelection.h"

ZAN_NAMESPACE_BEGIN

namespace {

int32_t GreatestReverseDepth(const PathsProfileList* list) {
    int32_t r = 0;
    for (const qvPathsAnalysisProfile& p : *list) r = std::max(r, p.ReverseDepth);
    return r;
}

// The name of the list's first profile (the all-pages one, when the list
// is of all pages); empty for an empty list.
std::string FirstProfileName(const PathsProfileList& list) {
    return list.empty() || !list.front().Name() ? std::string() : std::string(list.front().Name());
}

// The places where paths were last found in their rows, by a hash of the
// row and the path's steps: most visits follow paths counted before, and a
// place is taken only when the path there has the very same text (a row's
// paths are unique, so that is the path the search would find).
struct PathPlaces {
    static constexpr uint32_t kBits = 12;
    std::array<uint32_t, size_t{1} << kBits> places{};
};

// A profile list with what the per-hit steps ask of it, kept with the list.
struct PathsView {
    PathsView(const PathsProfileList& profiles, PathPlaces* pathPlaces)
        : list(&profiles),
          allPages(IsAllPagesList(&profiles)),
          reverseDepth(GreatestReverseDepth(&profiles)),
          firstName(FirstProfileName(profiles)),
          places(pathPlaces) {}
    PathsView(const PathsView&) = delete;
    PathsView& operator=(const PathsView&) = delete;
    const PathsProfileList* list;
    bool allPages;
    int32_t reverseDepth;  // the greatest ReverseDepth
    // Every closing visit of an all-pages list counts in the row of this
    // name: measured once.
    std::string firstName;
    // The places of the paths counted under these profiles; null for the
    // built-in list, whose places are the engine's.
    PathPlaces* places;
};

PathPlaces& PlacesOf(const PathsView& view) {
    return view.places ? *view.places : TheEngine().State<PathPlaces>();
}

class PathsAttachment : public RunAttachment {
public:
    explicit PathsAttachment(PathsProfileList list) : profiles(std::move(list)), view(profiles, &places) {}
    std::unique_ptr<RunAttachment> CloneFor(const AnalysisContext&, const ReportRun&) const override {
        try {
            return std::make_unique<PathsAttachment>(profiles);
        } catch (...) {
            return nullptr;
        }
    }
    PathsProfileList profiles;
    PathPlaces places;
    PathsView view;  // of profiles and places
};

// The built-in list and its view, kept by the engine for the contexts that
// have no profiles of their own.
struct BuiltInPaths {
    BuiltInPaths() : list{AllEntryPagesProfile()}, view(list, nullptr) {}
    BuiltInPaths(const BuiltInPaths&) = delete;
    BuiltInPaths& operator=(const BuiltInPaths&) = delete;
    const PathsProfileList list;
    const PathsView view;  // of list
};

const PathsProfileList& BuiltInList() { return TheEngine().State<BuiltInPaths>().list; }

[[gnu::noinline]] const PathsView& BuiltInView() { return TheEngine().State<BuiltInPaths>().view; }

// The context's profiles with what the per-hit steps ask of them.
inline const PathsView& ViewOf(const AnalysisContext* context) {
    auto* attached =
        context ? static_cast<PathsAttachment*>(context->attachment(RunAttachmentKind::kPathsProfiles)) : nullptr;
    if (attached) [[likely]]
        return attached->view;
    return BuiltInView();
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

using qv::text::AsciiLower;

using qv::text::StartsWithNoCase;

// The root and a text of its length, compared without case, a separator
// matching either separator.
bool SameAsRoot(const char* root, const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (IsSeparator(root[i])) {
            if (!IsSeparator(text[i])) return false;
        } else if (AsciiLower(root[i]) != AsciiLower(text[i])) {
            return false;
        }
    }
    return true;
}

// A visit's step list (key list 11 or 15); null when the lists cannot be
// made.
SubKeyList* StepList(NameTableItem* visitor, uint32_t list) {
    if (visitor->subKind != SubEntryKind::KeyLists && !NameTableItem_EnsureSubKeyLists(visitor)) return nullptr;
    return &visitor->keyLists()[list];
}

[[gnu::always_inline]] inline bool PushKey(SubKeyList& keys, int32_t key) {
    if (keys.count >= static_cast<uint32_t>(keys.capacity) &&
        !SubKeyList_Reserve(keys, static_cast<size_t>(keys.capacity) + 16))
        return false;
    keys.keys[keys.count++] = key;
    return true;
}

enum class Append { kAppended, kSame, kNoMemory };

// Appends a step, making the header word 0 first when the list is empty; a
// step equal to the last one is not appended again.
[[gnu::always_inline]] inline Append AppendPathStep(SubKeyList& keys, int32_t rowNumber, bool isForm) {
    int32_t code = static_cast<int32_t>(static_cast<uint32_t>(rowNumber) | (isForm ? kFormStepBit : 0));
    if (keys.count == 0 && !PushKey(keys, 0)) return Append::kNoMemory;
    if (keys.count > 1 && keys.keys[keys.count - 1] == code) return Append::kSame;
    return PushKey(keys, code) ? Append::kAppended : Append::kNoMemory;
}

// The page row a step points to during a run (by position).
const NameTableItem* StepRowByPosition(AnalysisContext* context, uint32_t code) {
    SummaryTable* tables = context->templateTables.tables;
    if (!tables) return nullptr;
    SummaryTable* table = &tables[(code & kFormStepBit) ? TopForms : TopDocuments];
    return SummaryTable_Row(table, code & ~kFormStepBit);
}

const char* StepPageName(AnalysisContext* context, uint32_t code) {
    const NameTableItem* row = StepRowByPosition(context, code);
    return row && row->name ? row->name : nullptr;
}

// A step's eight lower-case hex digits, the most significant first, made
// in one word: each nibble spread to a byte of its own, then each byte
// turned to its digit ('0' + n, or 'a' + n - 10 from 10 up) at once.
[[gnu::always_inline]] inline void WriteStep(char* out, uint32_t code) {
    uint64_t x = code;
    x = ((x & 0xFFFF0000u) << 16) | (x & 0xFFFFu);
    x = ((x & 0x0000FF000000FF00ull) << 8) | (x & 0x000000FF000000FFull);
    x = ((x & 0x00F000F000F000F0ull) << 4) | (x & 0x000F000F000F000Full);
    // Byte k now holds nibble k; 6 more carries into bit 4 from 10 up.
    const uint64_t letters = ((x + 0x0606060606060606ull) & 0x1010101010101010ull) >> 4;
    x += 0x3030303030303030ull + letters * ('a' - '0' - 10);
    // The most significant nibble's digit comes first in memory.
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    std::memcpy(out, &x, 8);
}

// Counts the path of the steps first..last (inclusive, key-list indexes) in
// the row: its SubEntry's users grow by one. A path that cannot be added
// stays uncounted. Inline where every closing visit of an all-pages list
// counts its path; CountPath below for the others.
[[gnu::always_inline]] inline void CountPathIn(NameTableItem* row, const SubKeyList& keys, uint32_t first,
                                               uint32_t last, PathPlaces& places) {
    if (first > last || first == 0 || last >= keys.count) return;
    char text[kLongestPath * kPathStepDigits + 1];
    size_t length = 0;
    uint64_t hash = reinterpret_cast<uintptr_t>(row) >> 4;
    for (uint32_t i = first; i <= last && length + kPathStepDigits < sizeof text; ++i, length += kPathStepDigits) {
        const uint32_t code = static_cast<uint32_t>(keys.keys[i]);
        WriteStep(text + length, code);
        hash = (hash ^ code) * 0x9E3779B97F4A7C15ull;
    }
    text[length] = '\0';
    if (length == 0) return;
    uint32_t& place = places.places[hash >> (64 - PathPlaces::kBits)];
    if (SubEntry* step = SubEntry_At(row, place); step && step->name && std::strcmp(step->name, text) == 0) {
        ++step->users;
        return;
    }
    // A new path waits at the end of the row's list until the list is read:
    // the places of the others stay where they are meanwhile.
    SubEntry* step = SubEntry_FindOrAppend(row, text, &place);
    if (step) ++step->users;
}
[[gnu::noinline]] void CountPath(NameTableItem* row, const SubKeyList& keys, uint32_t first, uint32_t last,
                                 PathPlaces& places) {
    CountPathIn(row, keys, first, last, places);
}

NameTableItem* PathRow(SummaryTable* table, const char* name) {
    uint32_t found = SummaryTable_FindOrAddName(table, name);
    return found ? table->items[found - 1] : nullptr;
}

// The same for the row a closing visit counts in (mostly the one profile's
// row, visit after visit): tried first at the place of the table's last row
// (kept under tableNumber), where a live, non-top row of that very name is
// the row the lookup would answer.
// That place is tried inline; the look-up by name stays behind a call.
[[gnu::noinline]] NameTableItem* PathRowLookedUp(SummaryTable* table, size_t& place, const char* name) {
    uint32_t found = SummaryTable_FindOrAddName(table, name);
    if (!found) return nullptr;
    place = found - 1;
    return table->items[found - 1];
}
[[gnu::always_inline]] inline NameTableItem* PathRow(AnalysisContext* context, uint16_t tableNumber,
                                                     SummaryTable* table, const char* name) {
    size_t& place = context->lastRowPlace[std::min<size_t>(tableNumber, kReportTableCount)];
    if (NameTableItem* row = SummaryTable_RowAtPlace(table, place, name)) [[likely]]
        return row;
    return PathRowLookedUp(table, place, name);
}
// The same for a name measured already: at the place, only a row name of
// its length is compared.
[[gnu::always_inline]] inline NameTableItem* PathRow(AnalysisContext* context, uint16_t tableNumber,
                                                     SummaryTable* table, const std::string& name) {
    size_t& place = context->lastRowPlace[std::min<size_t>(tableNumber, kReportTableCount)];
    if (NameTableItem* row = SummaryTable_RowAtPlace(
            table, place, TableNameKey{name.c_str(), static_cast<uint32_t>(name.size()), 0})) [[likely]]
        return row;
    return PathRowLookedUp(table, place, name.c_str());
}

uint32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
    return 0;
}

// The row of a table whose rowNumber is n: the row at position n when it
// has that number (always so during a run), else the first that has it.
const NameTableItem* RowByNumber(const SummaryTable& table, uint32_t n) {
    if (n < table.items.size() && table.items[n] && table.items[n]->rowNumber == n) return table.items[n];
    for (const NameTableItem* row : table.items)
        if (row && row->rowNumber == n) return row;
    return nullptr;
}

// Sorts a row's paths by name again and merges paths of the same text
// (their users add up).
void NormalizePaths(NameTableItem* row) {
    SubEntry** steps = SubEntries(row);
    if (!steps || row->subCount == 0) return;
    std::stable_sort(steps, steps + row->subCount,
                     [](const SubEntry* a, const SubEntry* b) { return strcasecmp(a->name, b->name) < 0; });
    uint32_t kept = 0;
    for (uint32_t i = 0; i < row->subCount; ++i) {
        if (kept > 0 && strcasecmp(steps[kept - 1]->name, steps[i]->name) == 0) {
            SubEntry* into = steps[kept - 1];
            into->hits += steps[i]->hits;
            into->users += steps[i]->users;
            into->value += steps[i]->value;
            SubEntry_Free(steps[i]);
            continue;
        }
        steps[kept++] = steps[i];
    }
    row->subCount = kept;
}

// Moves the counts and paths of a stored row into a fresh row of the same
// name.
void MoveRowContents(NameTableItem* to, NameTableItem* from) {
    to->hits = from->hits;
    to->visits = from->visits;
    to->transfers = from->transfers;
    to->bytes = from->bytes;
    to->flags = from->flags;
    to->rowNumber = from->rowNumber;
    to->lastUse = from->lastUse;
    std::swap(to->hitSlots, from->hitSlots);
    std::swap(to->visitSlots, from->visitSlots);
    std::swap(to->subEntries, from->subEntries);
    std::swap(to->subCount, from->subCount);
    std::swap(to->subCapacity, from->subCapacity);
    const SubEntryKind kind = to->subKind;  // a web row's is a bit-field: no std::swap
    to->subKind = from->subKind;
    from->subKind = kind;
}

// Rebuilds the table with the kept rows only, in their order. false when
// memory runs out (the table is left as it was).
bool KeepRows(SummaryTable* table, uint32_t tableNumber, const std::vector<bool>& keep) {
    SummaryTable fresh;
    for (size_t i = 0; i < table->items.size(); ++i) {
        NameTableItem* old = table->items[i];
        if (!keep[i] || !old || old->isFree) continue;
        uint32_t found = SummaryTable_FindOrAddName(&fresh, old->name ? old->name : "");
        if (!found) {
            // Put back what was moved so far.
            for (size_t j = 0; j < i; ++j) {
                NameTableItem* back = table->items[j];
                if (!keep[j] || !back || back->isFree) continue;
                uint32_t again = SummaryTable_Find(&fresh, back->name ? back->name : "", nullptr, nullptr);
                if (again) MoveRowContents(back, fresh.items[again - 1]);
            }
            SummaryTable_Free(&fresh, tableNumber, false);
            return false;
        }
        MoveRowContents(fresh.items[found - 1], old);
    }
    SummaryTable_Free(table, tableNumber, false);
    SummaryTable_Swap(table, &fresh);
    return true;
}

using CutFn = void (*)(char* text, size_t keepSteps);

void CutFront(char* text, size_t keepSteps) {
    size_t steps = PathText_StepCount(text);
    if (steps <= keepSteps) return;
    size_t drop = (steps - keepSteps) * kPathStepDigits;
    std::memmove(text, text + drop, std::strlen(text + drop) + 1);
}

void CutBack(char* text, size_t keepSteps) {
    if (PathText_StepCount(text) > keepSteps) text[keepSteps * kPathStepDigits] = '\0';
}

int AttachPaths(const PathsProfileList* list, SummaryTable* table, uint32_t tableNumber, int direction, CutFn cut) {
    if (!table) return 1;
    if (!list) list = &BuiltInList();
    std::vector<bool> keep(table->items.size(), false);
    bool dropsRows = false;
    for (size_t i = 0; i < table->items.size(); ++i) {
        NameTableItem* row = table->items[i];
        if (!row || row->isFree) continue;
        const qvPathsAnalysisProfile* profile = FindProfileByName(list, row->name);
        int32_t depth = profile ? profile->Depth(direction) : 0;
        if (depth == 0) {
            dropsRows = true;
            continue;
        }
        keep[i] = true;
        if (SubEntry** steps = SubEntries(row)) {
            for (uint32_t s = 0; s < row->subCount; ++s) cut(steps[s]->name, static_cast<size_t>(depth) + 1);
            NormalizePaths(row);
        }
    }
    if (!dropsRows) return 1;
    return KeepRows(table, tableNumber, keep) ? 1 : 0;
}

}  // namespace

// --- Profile lists -----------------------------------------------------------

PathsProfileList* PathsProfiles_New() { return new (std::nothrow) PathsProfileList(); }

void PathsProfiles_Free(PathsProfileList** list) {
    if (!list) return;
    delete *list;
    *list = nullptr;
}

size_t PathsProfiles_Count(const PathsProfileList* list) { return list ? list->size() : 0; }

int PathsProfiles_Clone(PathsProfileList** out, const PathsProfileList* list) {
    if (!out) return 0;
    *out = nullptr;
    if (!list) return 1;
    try {
        *out = new PathsProfileList(*list);
        return 1;
    } catch (...) {
        return 0;
    }
}

qvPathsAnalysisProfile AllEntryPagesProfile() {
    qvPathsAnalysisProfile profile("*", qvPathsAnalysisProfile::kDefaultDepth,
                                   qvPathsAnalysisProfile::kDefaultMaxTableEntries, qvPathsAnalysisProfile::kForward);
    profile.Header().SetName(kAllEntryPagesName);
    return profile;
}

bool IsAllPagesList(const PathsProfileList* list) { return list && !list->empty() && list->front().Root() == "*"; }

int PathsAnalysis_Setup(PathsProfileList* list, const FilterString* include) {
    if (!list) return 1;
    list->clear();
    if (PathsAnalysisProfiles_Load(list))
        SelectNamedProfiles(list, include, [](const qvPathsAnalysisProfile& p) { return p.Header().GetID(); });
    if (list->empty()) list->push_back(AllEntryPagesProfile());
    return 1;
}

const PathsProfileList* PathsProfilesOf(const AnalysisContext* context) { return ViewOf(context).list; }

void PathsAnalysis_Attach(AnalysisContext* context, PathsProfileList profiles) {
    context->attachments[static_cast<size_t>(RunAttachmentKind::kPathsProfiles)] =
        std::make_unique<PathsAttachment>(std::move(profiles));
}

std::unique_ptr<RunAttachment> PathsAnalysis_LoadForRun(AnalysisContext&, ReportRun&, const RunIncludeLists& include) {
    try {
        PathsProfileList list;
        PathsAnalysis_Setup(&list, include.pathsProfiles);
        return std::make_unique<PathsAttachment>(std::move(list));
    } catch (...) {
        return nullptr;
    }
}

// --- Roots -------------------------------------------------------------------

int PathRootMatches(const PathsProfileList* list, const char* root, const char* page, const AnalysisContext* context) {
    if (!root || !page) return 1;
    if (IsAllPagesList(list)) return 0;
    size_t length = std::strlen(root);
    size_t n = std::strlen(page);
    const char* taken = n == length ? page : nullptr;
    if (length < n) {
        if (context && !context->homePageURL.empty() && StartsWithNoCase(page, context->homePageURL.c_str())) {
            const char* rest = page + context->homePageURL.size();
            if (std::strlen(rest) == length) taken = rest;
        }
        if (!taken) {
            const char* s = SkipProtocolPrefix(page);
            if (s != page && std::strlen(s) == length) {
                taken = s;
            } else {
                // A host in front of the page: "www.site.com/a.html".
                const char* slash = std::strchr(s, '/');
                if (!slash) slash = std::strchr(s, '\\');
                const char* dot = slash ? static_cast<const char*>(std::memchr(s, '.', static_cast<size_t>(slash - s)))
                                        : nullptr;
                if (dot) {
                    if (std::strlen(slash) == length)
                        taken = slash;
                    else if (std::strlen(slash + 1) == length)
                        taken = slash + 1;
                }
            }
        }
    }
    if (!taken) return 1;
    return SameAsRoot(root, taken, length) ? 0 : 1;
}

int PathRootKind(const PathsProfileList* list, const char* page, const AnalysisContext* context) {
    if (!list) return 0;
    for (const qvPathsAnalysisProfile& p : *list) {
        if (p.Depth_ == 0 && p.ReverseDepth == 0) continue;
        if (PathRootMatches(list, p.Root().c_str(), page, context) != 0) continue;
        return (p.Depth_ ? 1 : 0) | (p.ReverseDepth ? 2 : 0);
    }
    return 0;
}

const qvPathsAnalysisProfile* FindProfileForPage(const PathsProfileList* list, const char* page,
                                                 const AnalysisContext* context) {
    if (!list) return nullptr;
    for (const qvPathsAnalysisProfile& p : *list)
        if (PathRootMatches(list, p.Root().c_str(), page, context) == 0) return &p;
    return nullptr;
}

const qvPathsAnalysisProfile* FindProfileByName(const PathsProfileList* list, const char* name) {
    if (!list || !name) return nullptr;
    for (const qvPathsAnalysisProfile& p : *list)
        if (strcasecmp(p.Name(), name) == 0) return &p;
    return nullptr;
}

// --- Steps of a visit ----------------------------------------------------------

void PathsAnalysis_MarkNewPageRow(AnalysisContext* context, NameTableItem* row, int32_t rowNumber) {
    if (!row) return;
    row->rowNumber = static_cast<uint32_t>(rowNumber);
    const PathsView& view = ViewOf(context);
    int kind = view.allPages ? 1 : PathRootKind(view.list, row->name, context);
    if (kind & 1) row->flags |= kRowForwardPathRoot;
    if (kind & 2) row->flags |= kRowReversePathRoot;
}

namespace {

// RecordForwardStep with the context's profiles read already.
[[gnu::always_inline]] inline int RecordForwardStepIn(AnalysisContext* context, const PathsView& view,
                                                      NameTableItem* visitor, const char* page, int32_t rowNumber,
                                                      bool isForm, bool root, bool firstPage) {
    const PathsProfileList* list = view.list;
    bool allPages = view.allPages;
    if (allPages) root = firstPage;
    SubKeyList* keys = StepList(visitor, kKeysPathSteps);
    if (!keys) return 0;
    bool hasSteps = keys->count > 1;
    int32_t header = keys->count ? keys->keys[0] : 0;
    if (!root && !(hasSteps && header != 0)) return 1;
    switch (AppendPathStep(*keys, rowNumber, isForm)) {
        case Append::kNoMemory: return 0;
        case Append::kSame: return 1;
        case Append::kAppended: break;
    }
    header = std::max(keys->keys[0] - 1, 0);
    if (root) {
        const qvPathsAnalysisProfile* profile = allPages ? &list->front() : FindProfileForPage(list, page, context);
        if (profile && profile->Depth_ > header) header = profile->Depth_;
    }
    keys->keys[0] = header;
    return 1;
}

// RecordReverseStep with the greatest reverse depth read already.
int RecordReverseStepIn(int32_t reverseDepth, NameTableItem* visitor, int32_t rowNumber, bool isForm, bool root) {
    SubKeyList* keys = StepList(visitor, kKeysReversePathSteps);
    if (!keys) return 0;
    switch (AppendPathStep(*keys, rowNumber, isForm)) {
        case Append::kNoMemory: return 0;
        case Append::kSame: return 1;
        case Append::kAppended: break;
    }
    uint32_t last = keys->count - 1;
    if (root) {
        keys->keys[0] = static_cast<int32_t>(last);
        return 1;
    }
    int32_t r = reverseDepth;
    uint32_t header = static_cast<uint32_t>(std::max(keys->keys[0], 0));
    if (header < last && last - header > static_cast<uint32_t>(r)) {
        int32_t* at = keys->keys + header + 1;
        std::memmove(at, at + 1, (keys->count - header - 2) * sizeof(int32_t));
        --keys->count;
    }
    return 1;
}

}  // namespace

int RecordForwardStep(AnalysisContext* context, NameTableItem* visitor, const char* page, int32_t rowNumber,
                      bool isForm, bool root, bool firstPage) {
    if (!visitor) return 1;
    return RecordForwardStepIn(context, ViewOf(context), visitor, page, rowNumber, isForm, root, firstPage);
}

int RecordReverseStep(AnalysisContext* context, NameTableItem* visitor, const char* /*page*/, int32_t rowNumber,
                      bool isForm, bool root) {
    if (!visitor) return 1;
    return RecordReverseStepIn(ViewOf(context).reverseDepth, visitor, rowNumber, isForm, root);
}

int PathsAnalysis_RecordPage(AnalysisContext* context, NameTableItem* visitor, const NameTableItem* page,
                             int32_t rowNumber, bool isForm, bool firstPage) {
    if (!visitor || !page) return 1;
    const char* name = page->name ? page->name : "";
    const ReportTableDescriptors& d = TheReportTableDescriptors();
    const PathsView& view = ViewOf(context);
    if (d[TopPaths].enabled && !RecordForwardStepIn(context, view, visitor, name, rowNumber, isForm,
                                                    (page->flags & kRowForwardPathRoot) != 0, firstPage))
        return 0;
    // Without a reverse depth no page is a reverse root and the list would
    // never keep a step.
    if (d[TopReversePaths].enabled && view.reverseDepth > 0 &&
        !RecordReverseStepIn(view.reverseDepth, visitor, rowNumber, isForm, (page->flags & kRowReversePathRoot) != 0))
        return 0;
    return 1;
}

namespace {

// ClosePathsForward on a list of more than the header.
[[gnu::always_inline]] inline void ClosePathsForwardIn(AnalysisContext* context, SummaryTable* topPaths,
                                                       const SubKeyList& keys) {
    const PathsView& view = ViewOf(context);
    const PathsProfileList* list = view.list;
    auto depthOf = [](int32_t depth) { return static_cast<uint32_t>(std::clamp<int32_t>(depth, 0, kLongestPath)); };
    if (view.allPages) {
        const qvPathsAnalysisProfile& all = list->front();
        NameTableItem* row = PathRow(context, TopPaths, topPaths, view.firstName);
        if (!row) return;
        ++row->visits;
        uint32_t depth = depthOf(all.Depth_);
        if (depth) CountPathIn(row, keys, 1, std::min(keys.count - 1, depth), PlacesOf(view));
        return;
    }
    for (uint32_t i = 1; i < keys.count; ++i) {
        const char* name = StepPageName(context, static_cast<uint32_t>(keys.keys[i]));
        if (!name) continue;
        const qvPathsAnalysisProfile* profile = nullptr;
        for (const qvPathsAnalysisProfile& p : *list)
            if (p.Depth_ != 0 && PathRootMatches(list, p.Root().c_str(), name, context) == 0) {
                profile = &p;
                break;
            }
        if (!profile) continue;
        NameTableItem* row = PathRow(context, TopPaths, topPaths, profile->Name());
        if (!row) continue;
        ++row->visits;
        CountPath(row, keys, i, std::min(keys.count - 1, i + depthOf(profile->Depth_) - 1), PlacesOf(view));
    }
}

}  // namespace

void ClosePathsForward(AnalysisContext* context, SummaryTable* topPaths, NameTableItem* visitor) {
    if (!context || !topPaths || !visitor) return;
    const SubKeyList* lists = visitor->keyLists();
    if (!lists) return;
    const SubKeyList& keys = lists[kKeysPathSteps];
    if (keys.count <= 1) return;
    ClosePathsForwardIn(context, topPaths, keys);
}

namespace {

// ClosePathsReverse on a list of more than the header.
void ClosePathsReverseIn(AnalysisContext* context, SummaryTable* topReversePaths, const SubKeyList& keys) {
    const PathsView& view = ViewOf(context);
    const PathsProfileList* list = view.list;
    for (uint32_t i = 1; i < keys.count; ++i) {
        const char* name = StepPageName(context, static_cast<uint32_t>(keys.keys[i]));
        if (!name) continue;
        const qvPathsAnalysisProfile* profile = nullptr;
        for (const qvPathsAnalysisProfile& p : *list)
            if (p.ReverseDepth != 0 && PathRootMatches(list, p.Root().c_str(), name, context) == 0) {
                profile = &p;
                break;
            }
        if (!profile) continue;
        NameTableItem* row = PathRow(context, TopReversePaths, topReversePaths, profile->Name());
        if (!row) continue;
        ++row->visits;
        uint32_t d = static_cast<uint32_t>(std::clamp<int32_t>(profile->ReverseDepth, 1, kLongestPath));
        CountPath(row, keys, i < d ? 1 : i - d + 1, i, PlacesOf(view));
    }
}

}  // namespace

void ClosePathsReverse(AnalysisContext* context, SummaryTable* topReversePaths, NameTableItem* visitor) {
    if (!context || !topReversePaths || !visitor) return;
    const SubKeyList* lists = visitor->keyLists();
    if (!lists) return;
    const SubKeyList& keys = lists[kKeysReversePathSteps];
    if (keys.count <= 1) return;
    ClosePathsReverseIn(context, topReversePaths, keys);
}

void CloseVisitPaths(AnalysisContext* context, NameTableItem* visitor) {
    if (!context || !context->templateTables.tables || !visitor) return;
    const SubKeyList* lists = visitor->keyLists();
    if (!lists) return;
    CloseVisitPathsOf(context, context->templateTables.tables, lists, TheReportTableDescriptors());
}

void CloseVisitPathsOf(AnalysisContext* context, SummaryTable* tables, const SubKeyList* lists,
                       const ReportTableDescriptors& d) {
    // A list of no more than its header holds no path.
    if (lists[kKeysPathSteps].count > 1 && d[TopPaths].enabled)
        ClosePathsForwardIn(context, &tables[TopPaths], lists[kKeysPathSteps]);
    if (lists[kKeysReversePathSteps].count > 1 && d[TopReversePaths].enabled)
        ClosePathsReverseIn(context, &tables[TopReversePaths], lists[kKeysReversePathSteps]);
}

// --- Path texts --------------------------------------------------------------

bool PathText_Step(const char* pathText, size_t index, uint32_t* code) {
    if (!pathText) return false;
    const char* p = pathText;
    for (size_t i = 0; i < index; ++i) {
        for (size_t d = 0; d < kPathStepDigits; ++d, ++p)
            if (!*p) return false;
    }
    if (!*p) return false;
    uint32_t value = 0;
    bool ended = false;
    for (size_t d = 0; d < kPathStepDigits; ++d) {
        char c = ended ? '\0' : p[d];
        if (!c) ended = true;
        value = (value << 4) | HexDigit(c);
    }
    if (code) *code = value;
    return true;
}

size_t PathText_StepCount(const char* pathText) {
    if (!pathText) return 0;
    size_t length = std::strlen(pathText);
    return (length + kPathStepDigits - 1) / kPathStepDigits;
}


const NameTableItem* PathStepRow(const AnalysisContext* context, uint32_t code) {
    if (!context || !context->templateTables.tables) return nullptr;
    const SummaryTable& table = context->templateTables.tables[(code & kFormStepBit) ? TopForms : TopDocuments];
    return RowByNumber(table, code & ~kFormStepBit);
}

size_t PathText_Build(AnalysisContext* context, const char* pathText, char* out, size_t size,
                      FetchRowTitleFn fetchTitle, void* titleCallback) {
    if (!out || size == 0) return 0;
    out[0] = '\0';
    try {
        std::string titles, names;
        titles.reserve(1024);
        names.reserve(1024);
        uint32_t code = 0;
        for (size_t i = 0; PathText_Step(pathText, i, &code); ++i) {
            const NameTableItem* row = PathStepRow(context, code);
            if (!row || !row->name || !row->name[0]) break;
            if (i > 0) {
                titles += kPathTextStepSeparator;
                names += kPathTextStepSeparator;
            }
            if (fetchTitle) {
                char title[1024];
                uint16_t table = (code & kFormStepBit) ? TopForms : TopDocuments;
                size_t n = fetchTitle(context, table, row, titleCallback, title, sizeof title);
                if (n > 0 && n < sizeof title) titles.append(title, n);
            }
            names += row->name;
        }
        size_t need = titles.size() + 2 * names.size() + 3;
        if (need > size) {
            if (size < 3) return 0;
            out[0] = out[1] = kPathTextPartSeparator;
            out[2] = '\0';
            return 2;
        }
        int n = std::snprintf(out, size, "%s%c%s%c%s", titles.c_str(), kPathTextPartSeparator, names.c_str(),
                              kPathTextPartSeparator, names.c_str());
        return n > 0 ? static_cast<size_t>(n) : 0;
    } catch (...) {
        out[0] = '\0';
        return 0;
    }
}

// --- Stored paths --------------------------------------------------------------

int PathsAnalysis_AttachTopPaths(const PathsProfileList* list, SummaryTable* table, AnalysisContext*) {
    return AttachPaths(list, table, TopPaths, qvPathsAnalysisProfile::kForward, &CutBack);
}

int PathsAnalysis_AttachReversePaths(const PathsProfileList* list, SummaryTable* table, AnalysisContext*) {
    return AttachPaths(list, table, TopReversePaths, 2, &CutFront);
}

int PathsAnalysis_LoadPathRows(const PathsProfileList* list, SummaryTable* table) {
    if (!table) return 1;
    if (!list || list->empty()) list = &BuiltInList();
    try {
        struct OldPath {
            std::string text;
            uint32_t visits;
        };
        std::vector<OldPath> old;
        for (const NameTableItem* row : table->items) {
            if (!row || row->isFree || row->isOther || !row->name) continue;
            std::string text;
            uint32_t code = 0;
            for (size_t i = 0; PathText_Step(row->name, i, &code); ++i) {
                char step[kPathStepDigits + 1];
                WriteStep(step, PathStepCode_FromStored(code));
                step[kPathStepDigits] = '\0';
                text += step;
            }
            old.push_back({std::move(text), row->visits});
        }
        const char* name = IsAllPagesList(list) ? kAllEntryPagesName : list->front().Name();
        SummaryTable fresh;
        NameTableItem* row = PathRow(&fresh, name);
        if (!row) return 0;
        for (const OldPath& path : old) {
            ++row->visits;
            if (path.text.empty()) continue;
            uint32_t found = SubEntry_FindOrAdd(row, path.text.c_str());
            if (!found) {
                SummaryTable_Free(&fresh, TopPaths, false);
                return 0;
            }
            SubEntries(row)[found - 1]->users += path.visits;
        }
        SummaryTable_Free(table, TopPaths, false);
        SummaryTable_Swap(table, &fresh);
        return 1;
    } catch (...) {
        return 0;
    }
}

int PathsAnalysis_RebasePathSteps(AnalysisContext* mainContext, AnalysisContext* periodContext,
                                  SummaryTable* periodTable) {
    if (!mainContext || !periodContext || !periodTable || !mainContext->templateTables.tables) return 1;
    constexpr uint32_t kMissing = 0xFFFFFFFFu;
    try {
        std::unordered_map<uint32_t, uint32_t> rebased;  // period code -> main code, or kMissing
        auto rebase = [&](uint32_t code) {
            auto known = rebased.find(code);
            if (known != rebased.end()) return known->second;
            uint32_t result = kMissing;
            bool form = (code & kFormStepBit) != 0;
            const NameTableItem* periodRow = PathStepRow(periodContext, code);
            if (periodRow && periodRow->name) {
                const SummaryTable* mainTable = &mainContext->templateTables.tables[form ? TopForms : TopDocuments];
                uint32_t position = 0;
                if (SummaryTable_Search(periodRow->name, mainTable, 0, &position)) {
                    const std::vector<int32_t>* index = SummaryTable_SortedIndex(mainTable);
                    if (!index) throw std::bad_alloc();
                    if (position < index->size())
                        result = static_cast<uint32_t>((*index)[position]) | (form ? kFormStepBit : 0);
                }
            }
            rebased.emplace(code, result);
            return result;
        };
        for (NameTableItem* row : periodTable->items) {
            SubEntry** steps = row ? SubEntries(row) : nullptr;
            if (!steps) continue;
            for (uint32_t s = 0; s < row->subCount; ++s) {
                char* text = steps[s]->name;
                uint32_t code = 0;
                for (size_t i = 0; PathText_Step(text, i, &code); ++i) {
                    uint32_t to = rebase(code);
                    char* at = text + i * kPathStepDigits;
                    if (to == kMissing) {
                        size_t rest = std::strlen(at);
                        std::memset(at, 0, std::min(rest, kPathStepDigits));
                        break;
                    }
                    if (std::strlen(at) < kPathStepDigits) break;
                    WriteStep(at, to);
                }
            }
            NormalizePaths(row);
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

ZAN_NAMESPACE_END
