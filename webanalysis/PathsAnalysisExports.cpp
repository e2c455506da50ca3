// The exported report-element adjustments and the path-profile and
// content-group lists (include/zanthor/PathsAnalysis.h). Web engine only; no
// exception leaves an export.
#include "foundation/Flavor.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "webanalysis/PathsAnalysis.h"
#include "platform/qvui/SuiteLibrary.h"
#include "profile/ContentGroups.h"
#include "qv/ExportGuard.h"
#include "zanthor/PathsAnalysis.h"

namespace {

// The comparison is for this whole name, so a section for the reverse paths, under any name of its
// own, is left as it is by both adjustments.
constexpr const char kPathsSection[] = "TopPathsBeginSection";

// Case is ignored, and at most the size of the field is read, so a name that fills the field
// without a terminator is not read past its end. Where the field has room for more than the 20
// characters, a longer name that merely starts with the text differs at the terminator and does
// not match.
bool IsPathsSection(const ContentListEntry& e) {
    return strncasecmp(e.ElementName, kPathsSection, sizeof e.ElementName) == 0;
}

zan::PathsProfileList* PathsOf(void* list) { return static_cast<zan::PathsProfileList*>(list); }
zan::ContentGroupList* GroupsOf(void* list) { return static_cast<zan::ContentGroupList*>(list); }

}  // namespace

// Moves the row limit of each paths section into ColumnCount and answers how many elements
// changed. An element with RowLimit 10 and ColumnCount 3 becomes RowLimit 0, ColumnCount 10,
// RowLimitMoved 1. The old 3 is kept nowhere, which is why the way back has to be given a value.
int32_t PathsAnalysis_HackContentList(ContentListEntry* elements, uint16_t count) {
    if (!elements) return 0;
    return qv::Guarded(0, [&] {
        int32_t changed = 0;
        for (uint16_t i = 0; i < count; ++i) {
            ContentListEntry& e = elements[i];
            // A limit of 0 also means the element was moved before. Passing it over keeps a second
            // call from overwriting the saved limit in ColumnCount with 0.
            if (!IsPathsSection(e) || e.RowLimit == 0) continue;
            e.ColumnCount = e.RowLimit;
            e.RowLimit = 0;
            e.RowLimitMoved = 1;
            ++changed;
        }
        return changed;
    });
}

// Undoes the move for the marked elements only and answers their number. The row limit comes back
// from ColumnCount, and the one given value becomes the ColumnCount of every element restored.
int32_t PathsAnalysis_UnHackContentList(ContentListEntry* elements, uint16_t count, uint16_t value) {
    if (!elements) return 0;
    return qv::Guarded(0, [&] {
        int32_t changed = 0;
        for (uint16_t i = 0; i < count; ++i) {
            ContentListEntry& e = elements[i];
            if (!IsPathsSection(e) || e.RowLimitMoved != 1) continue;
            // The saved limit must be read before the next statement overwrites ColumnCount.
            e.RowLimit = e.ColumnCount;
            e.ColumnCount = value;
            e.RowLimitMoved = 0;
            ++changed;
        }
        return changed;
    });
}

// Answers a list even when its profiles could not be loaded; `loaded` (optional) tells the two
// apart, and null means there is no list at all. The caller owns the list and gives it back to
// ZAN_PathsProfiles_Free.
void* ZAN_PathsProfiles_Load(int32_t* loaded) {
    if (loaded) *loaded = 0;
    return qv::Guarded(static_cast<void*>(nullptr), [&]() -> void* {
        zan::PathsProfileList* list = zan::PathsProfiles_New();
        if (!list) return nullptr;
        bool ok = zan::PathsAnalysisProfiles_Load(list);
        if (loaded) *loaded = ok ? 1 : 0;
        return list;
    });
}

// Only the local copy of the pointer is cleared by the free; the caller's own pointer keeps its
// old value and must not be used again.
void ZAN_PathsProfiles_Free(void* list) {
    qv::Guarded([&] {
        zan::PathsProfileList* owned = PathsOf(list);
        zan::PathsProfiles_Free(&owned);
    });
}

int32_t ZAN_PathsProfiles_Count(void* list) {
    return qv::Guarded(0, [&] { return static_cast<int32_t>(zan::PathsProfiles_Count(PathsOf(list))); });
}

// A negative index is refused before the cast to size_t, which would turn it into a huge number.
// When the arguments are refused, *out is left untouched.
int32_t ZAN_PathsProfiles_Get(void* list, int32_t index, ZanPathsProfile* out) {
    zan::PathsProfileList* profiles = PathsOf(list);
    if (!profiles || !out || index < 0 || static_cast<size_t>(index) >= profiles->size()) return 0;
    return qv::Guarded(0, [&] {
        const zan::qvPathsAnalysisProfile& p = (*profiles)[static_cast<size_t>(index)];
        std::memset(out, 0, sizeof *out);
        out->ProfileID = p.Header().GetID();
        p.Header().IDToText(out->IDText);
        QVUI_BufCopy(out->ProfileName, p.Name(), sizeof out->ProfileName);
        QVUI_BufCopy(out->Root, p.Root().c_str(), sizeof out->Root);
        out->Depth = p.Depth_;
        out->ReverseDepth = p.ReverseDepth;
        out->MaxTableEntries = p.MaxTableEntries;
        return 1;
    });
}

// Here the loader creates the list itself, so the answer may still be null when it fails; `loaded`
// passes on the loader's own result.
void* ZAN_ContentGroups_Load(int32_t* loaded) {
    if (loaded) *loaded = 0;
    return qv::Guarded(static_cast<void*>(nullptr), [&]() -> void* {
        zan::ContentGroupList* list = nullptr;
        int ok = zan::ContentGroups_LoadList(&list);
        if (loaded) *loaded = ok;
        return list;
    });
}

void ZAN_ContentGroups_Free(void* list) {
    qv::Guarded([&] { zan::ContentGroups_Free(GroupsOf(list)); });
}

int32_t ZAN_ContentGroups_Count(void* list) {
    return qv::Guarded(0, [&] { return GroupsOf(list) ? static_cast<int32_t>(GroupsOf(list)->size()) : 0; });
}

int32_t ZAN_ContentGroups_Get(void* list, int32_t index, ZanContentGroup* out) {
    zan::ContentGroupList* groups = GroupsOf(list);
    if (!groups || !out || index < 0 || static_cast<size_t>(index) >= groups->size()) return 0;
    return qv::Guarded(0, [&] {
        const zan::ContentGroupProfile& g = (*groups)[static_cast<size_t>(index)];
        std::memset(out, 0, sizeof *out);
        out->ProfileID = g.header.GetID();
        g.header.IDToText(out->IDText);
        QVUI_BufCopy(out->ProfileName, g.header.GetName(), sizeof out->ProfileName);
        out->PageType = g.pageType;
        out->MatchCount = static_cast<int32_t>(g.matchLists.size());
        return 1;
    });
}

// Joins the words of match list m with single blanks: the words "red" and "shoes" give "red
// shoes". The range of m depends on the chosen group, so it is checked only after the group is
// found.
int32_t ZAN_ContentGroups_GetMatch(void* list, int32_t index, int32_t m, char* out, int32_t size) {
    zan::ContentGroupList* groups = GroupsOf(list);
    if (!groups || !out || size <= 0 || index < 0 || static_cast<size_t>(index) >= groups->size()) return 0;
    return qv::Guarded(0, [&] {
        const zan::ContentGroupProfile& g = (*groups)[static_cast<size_t>(index)];
        if (m < 0 || static_cast<size_t>(m) >= g.matchLists.size()) return 0;
        std::string words;
        for (const std::string& w : g.matchLists[static_cast<size_t>(m)]) words += (words.empty() ? "" : " ") + w;
        QVUI_BufCopy(out, words.c_str(), static_cast<size_t>(size));
        return 1;
    });
}

// An index outside the list answers 0, the same as a URL that does not match.
int32_t ZAN_ContentGroups_MatchesURL(void* list, int32_t index, const char* url) {
    zan::ContentGroupList* groups = GroupsOf(list);
    if (!groups || index < 0 || static_cast<size_t>(index) >= groups->size()) return 0;
    return qv::Guarded(0, [&] { return zan::ContentGroup_MatchesURL((*groups)[static_cast<size_t>(index)], url) ? 1 : 0; });
}
