/*
 * Pins down the contract of the profile filter functions: the defaults of new include, exclude and
 * blank filters, insertion by position, and deep copying of single filters and whole lists.
 * Filters come from the factory functions and are mostly held in FilterList; a raw list head is
 * used where AddFilterToList may have to replace it. The helpers One and Order turn linked lists
 * into short texts, so one comparison checks content, length and order together.
 */
#include "profile/ProfileFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/WeekSchedule.h"
#include "profile/FilterCriteria.h"
#include "profile/FilterString.h"

namespace zan {
namespace {
namespace profile_filter_test {

// A null list and a list of several elements give texts of their own, so comparing with "*" proves
// at once that the list exists, has one element and holds that text.
std::string One(const FilterString* list) {
    if (!list) return "(none)";
    return list->Next ? "(several)" : list->Text;
}

TEST(ProfileFilter, NewIncludeFilterSelectsEverythingWithEveryCriterionOff) {
    FilterList filter(CreateNewIncludeFilter());
    ASSERT_TRUE(filter);
    const ProfileFilter& f = *filter;
    EXPECT_EQ(FILTER_TYPE_INCLUDE, f.FilterType);
    EXPECT_EQ(0u, f.EnabledFlags);
    EXPECT_EQ(-1, f.ReturnCodes[0]);
    EXPECT_EQ(1, f.IncludeSubDirs);
    EXPECT_EQ(127u, f.Days);
    EXPECT_EQ(1, f.HourAllNone);
    EXPECT_EQ(8, f.HourBegin);
    EXPECT_EQ(17, f.HourEnd);
    EXPECT_EQ(1, f.UsernameAll);
    for (const FilterString* list : {f.Users, f.MultiHomeDomain, f.Referrer, f.AdView, f.AdClick, f.Username,
                                     f.Browser, f.SearchKeywords})
        EXPECT_EQ("*", One(list));
    EXPECT_EQ("/", One(f.Directory));
    EXPECT_EQ("*.*", One(f.Files));
    EXPECT_EQ(nullptr, f.AddressRange);
    EXPECT_EQ(nullptr, f.EntryPage);
    ASSERT_NE(nullptr, f.DayTime);
    EXPECT_EQ(qv::WEEK_BOOL_SCHED_T(), *f.DayTime);
    EXPECT_EQ('\0', f.Name[0]);
}

TEST(ProfileFilter, NewExcludeFilterSelectsNothing) {
    FilterList filter(CreateNewExcludeFilter());
    ASSERT_TRUE(filter);
    const ProfileFilter& f = *filter;
    EXPECT_EQ(FILTER_TYPE_EXCLUDE, f.FilterType);
    EXPECT_EQ(0, f.ReturnCodes[0]);
    EXPECT_EQ(1, f.IncludeSubDirs);
    EXPECT_EQ(0u, f.Days);
    EXPECT_EQ(0, f.UsernameAll);
    for (const FilterString* list : {f.Users, f.MultiHomeDomain, f.Referrer, f.AdView, f.AdClick, f.Username,
                                     f.Browser, f.SearchKeywords, f.Directory, f.Files})
        EXPECT_EQ(nullptr, list);
    ASSERT_NE(nullptr, f.DayTime);

    // A blank filter differs from a new exclude filter: it comes without a schedule, so code that
    // reads DayTime has to allow for null.
    FilterList blank(AllocateBlankFilter());
    ASSERT_TRUE(blank);
    EXPECT_EQ(nullptr, blank->DayTime);
    EXPECT_EQ(0, blank->FilterType);
}

std::string Order(const ProfileFilter* list) {
    std::string names;
    for (; list; list = list->Next) names += list->Name;
    return names;
}

// The name goes into the Name field by strcpy, so it must be short. The caller hands the filter to
// a list, which is then released as a whole.
ProfileFilter* Named(const char* name) {
    ProfileFilter* filter = AllocateBlankFilter();
    std::strcpy(filter->Name, name);
    return filter;
}

TEST(ProfileFilter, AddingAtAPosition) {
    ProfileFilter* list = nullptr;
    AddFilterToList(Named("a"), &list, 3);  // empty list: the only element
    AddFilterToList(Named("b"), &list, -1);
    EXPECT_EQ("ab", Order(list));
    AddFilterToList(Named("c"), &list, 5);  // fewer than 5 elements: appended
    EXPECT_EQ("abc", Order(list));
    // Position 0 puts the filter in front and so changes the head, which is why the list is passed
    // by address.
    AddFilterToList(Named("d"), &list, 0);
    EXPECT_EQ("dabc", Order(list));
    AddFilterToList(Named("e"), &list, 2);  // after the second
    EXPECT_EQ("daebc", Order(list));
    AddFilterToList(Named("f"), &list, -1);
    EXPECT_EQ("daebcf", Order(list));
    AddFilterToList(nullptr, &list, 0);
    EXPECT_EQ(6u, FilterCount(list));
    FreeFilterList(&list);
    EXPECT_EQ(nullptr, list);
}

TEST(ProfileFilter, CopiesShareNothingWithTheSource) {
    FilterList source(CreateNewIncludeFilter());
    ASSERT_TRUE(source);
    std::strcpy(source->Name, "Shop");
    SetFilterValue(&source->Directory, "/shop /cart", 1);
    ASSERT_TRUE(AppendAddressRanges("10.0.0.0-10.0.0.255", &source->AddressRange));
    ASSERT_TRUE(AppendSubnets("192.168.0.0/16", &source->Subnet));
    source->EntryPage = EntryPageFilter_New("/index.html");
    source->DayTime->disable(2, 5);
    source->EnabledFlags = FilterFlag_DirectoryEnabled | FilterFlag_DayTimeEnabled;
    source->Next = source.get();  // must not be copied

    FilterList copy(MakeCopyOfFilter(source.get()));
    // The self-link is undone right after the copy, so the source is a list of one again before it
    // is compared and released.
    source->Next = nullptr;
    ASSERT_TRUE(copy);
    EXPECT_EQ(nullptr, copy->Next);
    EXPECT_TRUE(SameFilter(*source, *copy));
    EXPECT_NE(source->Directory, copy->Directory);
    // The texts are compared by address: a shared string would pass a comparison of contents, yet
    // the two filters would not be independent.
    EXPECT_NE(source->Directory->Text, copy->Directory->Text);
    EXPECT_NE(source->AddressRange, copy->AddressRange);
    EXPECT_NE(source->EntryPage, copy->EntryPage);
    EXPECT_NE(source->DayTime, copy->DayTime);
    EXPECT_FALSE(copy->DayTime->contains(2, 5));

    source->DayTime->disable(3, 3);
    EXPECT_FALSE(SameFilter(*source, *copy));
    // Restores equality, so that the next mismatch can come only from the changed directory list.
    source->DayTime->enable(3, 3);
    SetFilterValue(&source->Directory, "/shop", 1);
    EXPECT_FALSE(SameFilter(*source, *copy));

    // A filter without a schedule is copied without one.
    FilterList blank(AllocateBlankFilter());
    FilterList blankCopy(MakeCopyOfFilter(blank.get()));
    ASSERT_TRUE(blankCopy);
    EXPECT_EQ(nullptr, blankCopy->DayTime);
}

TEST(ProfileFilter, ListCopyKeepsTheOrder) {
    ProfileFilter* list = nullptr;
    for (const char* name : {"x", "y", "z"}) AddFilterToList(Named(name), &list, -1);
    // owner takes over the raw head, since this test does not release the list itself.
    FilterList owner(list);
    FilterList copy(MakeCopyOfFilterList(list));
    EXPECT_EQ("xyz", Order(copy.get()));
    EXPECT_EQ(nullptr, MakeCopyOfFilterList(nullptr));
    FreeOneFilter(nullptr);
}

}  // namespace profile_filter_test
}  // namespace
}  // namespace zan
