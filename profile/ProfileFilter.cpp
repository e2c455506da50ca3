#include "profile/ProfileFilter.h"

#include <cstdlib>
#include <cstring>

#include "common/WeekSchedule.h"
#include "profile/FilterCriteria.h"
#include "profile/FilterString.h"
#include "qv/ExportGuard.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The ten word lists of a filter.
FilterString* ProfileFilter::*const kWordLists[] = {
    &ProfileFilter::Directory, &ProfileFilter::Files,   &ProfileFilter::Users,         &ProfileFilter::AdClick,
    &ProfileFilter::AdView,    &ProfileFilter::Browser, &ProfileFilter::MultiHomeDomain, &ProfileFilter::Username,
    &ProfileFilter::SearchKeywords, &ProfileFilter::Referrer,
};

// Sets a word list to one entry parsed in whole-text mode.
bool SetSingle(FilterString** field, const char* text) { return SetFilterValue(field, text, 0) && *field; }

ProfileFilter* CreateWithDefaults(bool include) {
    ProfileFilter* filter = AllocateBlankFilter();
    if (!filter) return nullptr;
    filter->FilterType = include ? FILTER_TYPE_INCLUDE : FILTER_TYPE_EXCLUDE;
    if (include) filter->ReturnCodes[0] = -1;
    filter->IncludeSubDirs = 1;
    filter->Days = include ? 127 : 0;
    filter->HourAllNone = 1;
    filter->HourBegin = 8;
    filter->HourEnd = 17;
    filter->UsernameAll = include ? 1 : 0;
    filter->DayTime = BoolSched_CreateWeekSchedule();
    bool ok = filter->DayTime != nullptr;
    if (ok && include) {
        for (FilterString* ProfileFilter::*field :
             {&ProfileFilter::Users, &ProfileFilter::MultiHomeDomain, &ProfileFilter::Referrer,
              &ProfileFilter::AdView, &ProfileFilter::AdClick, &ProfileFilter::Username, &ProfileFilter::Browser,
              &ProfileFilter::SearchKeywords})
            ok = ok && SetSingle(&(filter->*field), "*");
        ok = ok && SetSingle(&filter->Directory, "/") && SetSingle(&filter->Files, "*.*");
    }
    if (!ok) {
        FreeOneFilter(filter);
        return nullptr;
    }
    return filter;
}

bool SameStrings(const FilterString* a, const FilterString* b) {
    for (; a && b; a = a->Next, b = b->Next) {
        if (!a->Text != !b->Text) return false;
        if (a->Text && std::strcmp(a->Text, b->Text) != 0) return false;
    }
    return !a && !b;
}

template <typename Node>
bool SamePairs(const Node* a, const Node* b) {
    for (; a && b; a = a->Next, b = b->Next)
        if (std::memcmp(a, b, 2 * sizeof(uint32_t)) != 0) return false;
    return !a && !b;
}

bool SamePages(const EntryPageFilter* a, const EntryPageFilter* b) {
    for (; a && b; a = a->Next, b = b->Next)
        if (std::strcmp(a->Dir, b->Dir) || std::strcmp(a->Name, b->Name) || std::strcmp(a->Ext, b->Ext))
            return false;
    return !a && !b;
}

}  // namespace

void AddFilterToList(ProfileFilter* filter, ProfileFilter** list, int position) {
    if (!filter || !list) return;
    ProfileFilter** link = list;
    if (position >= 0) {
        for (int i = 0; i < position && *link; ++i) link = &(*link)->Next;
        filter->Next = *link;
    } else {
        while (*link) link = &(*link)->Next;
        filter->Next = nullptr;
    }
    *link = filter;
}

void FreeFilterList(ProfileFilter** list) {
    if (!list) return;
    FreeFilters(*list);
    *list = nullptr;
}

bool SameFilter(const ProfileFilter& a, const ProfileFilter& b) {
    if (strncmp(a.Name, b.Name, sizeof a.Name) != 0) return false;
    if (std::memcmp(a.ReturnCodes, b.ReturnCodes, sizeof a.ReturnCodes) != 0) return false;
    if (a.FilterType != b.FilterType || a.EnabledFlags != b.EnabledFlags || a.IncludeSubDirs != b.IncludeSubDirs ||
        a.DirectoryCaseSensitive != b.DirectoryCaseSensitive || a.IncludeDefaultPages != b.IncludeDefaultPages ||
        a.FilesCaseSensitive != b.FilesCaseSensitive || a.UsernameCaseSensitive != b.UsernameCaseSensitive || a.UsernameAll != b.UsernameAll ||
        a.EntryPageCaseSensitive != b.EntryPageCaseSensitive)
        return false;
    for (FilterString* ProfileFilter::*field : kWordLists)
        if (!SameStrings(a.*field, b.*field)) return false;
    if (!SamePairs(a.AddressRange, b.AddressRange) || !SamePairs(a.Subnet, b.Subnet)) return false;
    if (!SamePages(a.EntryPage, b.EntryPage)) return false;
    if (!a.DayTime != !b.DayTime) return false;
    return !a.DayTime || *a.DayTime == *b.DayTime;
}

size_t FilterCount(const ProfileFilter* list) {
    size_t count = 0;
    for (; list; list = list->Next) ++count;
    return count;
}

ZAN_NAMESPACE_END

ProfileFilter* AllocateBlankFilter(void) {
    return qv::Guarded(nullptr, [&] { return static_cast<ProfileFilter*>(std::calloc(1, sizeof(ProfileFilter))); });
}

ProfileFilter* CreateNewIncludeFilter(void) {
    return qv::Guarded(nullptr, [&] { return zan::CreateWithDefaults(true); });
}

ProfileFilter* CreateNewExcludeFilter(void) {
    return qv::Guarded(nullptr, [&] { return zan::CreateWithDefaults(false); });
}

ProfileFilter* MakeCopyOfFilter(ProfileFilter* filter) {
    if (!filter) return nullptr;
    return qv::Guarded(nullptr, [&]() -> ProfileFilter* {
        ProfileFilter* copy = AllocateBlankFilter();
        if (!copy) return nullptr;
        std::memcpy(copy, filter, sizeof *copy);
        copy->Next = nullptr;
        // Clear every owned pointer first, so that a failure part-way frees only
        // what the copy made.
        for (FilterString* ProfileFilter::*field : zan::kWordLists) copy->*field = nullptr;
        copy->AddressRange = nullptr;
        copy->Subnet = nullptr;
        copy->EntryPage = nullptr;
        copy->DayTime = nullptr;

        bool ok = true;
        for (FilterString* ProfileFilter::*field : zan::kWordLists)
            ok = ok && zan::CopyFilterStrings(filter->*field, &(copy->*field));
        ok = ok && zan::CopyAddressRanges(filter->AddressRange, &copy->AddressRange) &&
             zan::CopySubnets(filter->Subnet, &copy->Subnet) &&
             zan::CopyEntryPages(filter->EntryPage, &copy->EntryPage);
        if (ok && filter->DayTime) {
            copy->DayTime = BoolSched_CreateWeekSchedule();
            ok = copy->DayTime != nullptr;
            BoolSched_CopyWeekSchedule(filter->DayTime, copy->DayTime);
        }
        if (!ok) {
            FreeOneFilter(copy);
            return nullptr;
        }
        return copy;
    });
}

ProfileFilter* MakeCopyOfFilterList(ProfileFilter* list) {
    return qv::Guarded(nullptr, [&]() -> ProfileFilter* {
        ProfileFilter* copies = nullptr;
        ProfileFilter** tail = &copies;
        for (ProfileFilter* filter = list; filter; filter = filter->Next) {
            ProfileFilter* copy = MakeCopyOfFilter(filter);
            if (!copy) {
                FreeFilters(copies);
                return nullptr;
            }
            *tail = copy;
            tail = &copy->Next;
        }
        return copies;
    });
}

void FreeOneFilter(ProfileFilter* filter) {
    if (!filter) return;
    qv::Guarded([&] {
        for (FilterString* ProfileFilter::*field : zan::kWordLists) FreeFilterStrings(filter->*field);
        zan::FreeAddressRanges(filter->AddressRange);
        zan::FreeSubnets(filter->Subnet);
        EntryPageFilter_Free(filter->EntryPage);
        BoolSched_DestroyWeekSchedule(filter->DayTime);
        std::free(filter);
    });
}

void FreeFilters(ProfileFilter* list) {
    qv::Guarded([&] {
        while (list) {
            ProfileFilter* next = list->Next;
            FreeOneFilter(list);
            list = next;
        }
    });
}
