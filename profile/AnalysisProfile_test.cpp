/*
 * Checks the packed profile record through its life: creation, deep copy, release of what it owns,
 * and insertion of filters. SampleProfile fills a record with the help of Join and, outside the
 * stream flavor, Words; the tests then copy, change or free it. The copy tests compare addresses
 * as well as contents, since equal contents alone would also pass if two records shared one list.
 * ProfilePtr releases each record at the end of its scope, so a list held by two records would be
 * freed twice.
 */
#include "profile/AnalysisProfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "profile/FilterString.h"
#include "profile/Joinwell.h"
#include "profile/ProfileFilter.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace analysis_profile_test {

// Fields of the packed records are read by value: a reference to a
// misaligned field (as the comparison macros take) is undefined.
template <typename T>
T Val(T value) {
    // The argument is already a copy loaded from the packed field, so the macro binds its
    // reference to an aligned temporary.
    return value;
}

// Builds an enabled table whose columns are numbered from 1 in argument order: {"Owner", "Room"}
// gives Owner number 1 and Room number 2. The result belongs to the profile field it is stored in.
JoinwellTable* Join(const char* table, std::vector<const char*> columns) {
    JoinwellTable* join = AllocJoinwell();
    join->Enabled = 1;
    std::strcpy(join->DSN, "DSN=people");
    std::strcpy(join->TableName, table);
    std::strcpy(join->KeyColumn, "Key");
    int32_t number = 1;
    for (const char* name : columns) {
        JoinwellColumn* column = AllocJoinwellData();
        std::strcpy(column->DataColumn, name);
        column->ColumnNumber = number++;
        // The column is linked into the table, which keeps the order of the calls; the copy test
        // relies on that when it finds Room behind Owner.
        AppendJoinwellColumn(join, column);
    }
    return join;
}

#if !ZAN_FLAVOR_STREAM
// Parses text into a new list that the receiving profile then owns. Quotes keep a blank inside one
// word, so "q1 \"q 2\"" gives the two entries q1 and q 2. The pointer starts null because the
// parser stores its list through it.
FilterString* Words(const char* text) {
    FilterString* list = nullptr;
    FilterStringToStruct(text, &list, 1);
    return list;
}
#endif

// Gives a record with each kind of owned data the tests look at: servers, filters, joins and,
// outside the stream flavor, filter strings. Plain values such as HostValue 77 differ from those
// of a new record, so a test can tell a copied field from one left alone.
ProfilePtr SampleProfile() {
    ProfilePtr profile(AnalysisProfile_New());
    std::strcpy(profile->Name, "0000000A");
    std::strcpy(profile->Extension, Flavor::kProfileExtension);
    std::strcpy(profile->Description, "Sample site");
#if ZAN_FLAVOR_STREAM
    std::strcpy(profile->WebLogPath, "http://media.example/logs/a.log");
    std::strcpy(profile->WebLogUsername, "web-user");
    std::strcpy(profile->WebLogPassword, "web-pass");
    profile->DontShowOverlapMsg = 1;
    profile->HostValue = 77;
    profile->FastRefresh = 1;
#else
    std::strcpy(profile->LogFileUsername, "source-user");
    std::strcpy(profile->LogFilePassword, "source-pass");
#endif
    ServerList_AddServer(&profile->Servers, "www1", "/logs/a.log", "u1", "p1");
    ServerList_AddServer(&profile->Servers, "www2", "/logs/b.log", "u2", "p2");
    ServerList_SetIsCluster(&profile->Servers, 1);
    // Position -1 appends, so the include filter stays at the head and the exclude filter follows
    // it. The profile owns both from here on.
    AddFilterToProfile(CreateNewIncludeFilter(), profile.get(), -1);
    AddFilterToProfile(CreateNewExcludeFilter(), profile.get(), -1);
#if !ZAN_FLAVOR_STREAM
    profile->IncludeContentGroups = Words("*");
    profile->IncludeQueries = Words("q1 \"q 2\"");
    profile->IncludeProducts = Words("p1");
    std::strcpy(profile->TranslationProfile, "German");
#endif
    // Two columns make the copy follow the Next link; duplicating just the first node would lose
    // Room.
    profile->JoinwellIP = Join("Hosts", {"Owner", "Room"});
    profile->JoinwellAuthUser = Join("Users", {"FullName"});
    profile->DNSLookup = 2;
    profile->LogFileFormat = 9;
    profile->FleetbaseFirstTime = 1000;
    profile->FirstRecordTime.Seconds = 946684800;
    return profile;
}

// A new record is not simply zeroed: the version, Spare2, LogSourceFlags and the "earliest" fields
// of LogFiles start with other values, so clearing the memory cannot replace AnalysisProfile_New.
TEST(AnalysisProfile, NewRecordHasTheNewRecordValues) {
    ProfilePtr profile(AnalysisProfile_New());
    ASSERT_TRUE(profile);
    EXPECT_EQ(Val(profile->Version), ANALYSISPROFILE_VERSION);
    EXPECT_STREQ(profile->Name, "");
    EXPECT_STREQ(profile->Extension, "");
    EXPECT_EQ(Val(profile->FirstRecordTime.Seconds), 0u);
    EXPECT_EQ(Val(profile->FirstRecordTime.Spare1), 0);
    EXPECT_EQ(Val(profile->FirstRecordTime.Spare2), 33);
    EXPECT_EQ(Val(profile->LastRecordTime.Spare2), 33);
    EXPECT_EQ(Val(profile->LogSourceFlags), 1);
    EXPECT_EQ(Val(profile->Servers.Count), 0u);
    EXPECT_EQ(Val(profile->Servers.Items), nullptr);
    EXPECT_EQ(Val(profile->Filters), nullptr);
#if ZAN_FLAVOR_STREAM
    EXPECT_STREQ(profile->WebLogPath, "");
    EXPECT_EQ(Val(profile->HostValue), 0u);
#else
    EXPECT_EQ(Val(profile->IncludeQueries), nullptr);
#endif
    EXPECT_EQ(Val(profile->JoinwellIP), nullptr);
    EXPECT_EQ(Val(profile->LogFiles.entryCount), 0);
    // With no entries there is no earliest time. The largest 32-bit value stands there instead of
    // 0, so a search for the minimum that starts from it accepts any smaller time.
    EXPECT_EQ(Val(profile->LogFiles.earliestFirstRecordTime), 0xFFFFFFFFu);
    // 0xFFFF cannot be mistaken for index 0, which would name a first entry.
    EXPECT_EQ(Val(profile->LogFiles.earliestFileIndex), 0xFFFF);
    EXPECT_EQ(Val(profile->RealtimeRunMode), 0);
    // A null record comes back as null and is not written to.
    EXPECT_EQ(AnalysisProfile_Init(nullptr), nullptr);
}

// Works in a fixed order: copy, compare while both records live, then change and free the source
// and read the copy again. The last stage finds sharing that the address checks on the list heads
// would miss.
TEST(AnalysisProfile, DeepCopyGivesTwoIndependentJoinsAndLists) {
    ProfilePtr source = SampleProfile();
    ProfilePtr copy(AnalysisProfile_New());
#if !ZAN_FLAVOR_STREAM
    // Set before the copy and different from the source's "source-user" and "source-pass", so the
    // later checks can tell credentials that were kept from credentials that were overwritten.
    std::strcpy(copy->LogFileUsername, "own-user");
    std::strcpy(copy->LogFilePassword, "own-pass");
#endif
    ASSERT_EQ(AnalysisProfile_CopyNonRuntime(copy.get(), source.get()), 1);

    // Every join, list and entry is the copy's own, with the same settings.
    ASSERT_TRUE(copy->JoinwellIP && copy->JoinwellAuthUser);
    // The address must differ while SameJoinwell must hold. The first rules out a shared table,
    // the second a table that is new but empty.
    EXPECT_NE(Val(copy->JoinwellIP), Val(source->JoinwellIP));
    EXPECT_NE(Val(copy->JoinwellAuthUser), Val(source->JoinwellAuthUser));
    EXPECT_NE(Val(copy->JoinwellIP->Columns), Val(source->JoinwellIP->Columns));
    EXPECT_TRUE(SameJoinwell(copy->JoinwellIP, source->JoinwellIP));
    EXPECT_TRUE(SameJoinwell(copy->JoinwellAuthUser, source->JoinwellAuthUser));
    EXPECT_NE(Val(copy->Filters), Val(source->Filters));
    EXPECT_EQ(FilterCount(copy->Filters), 2u);
    // Only the head filters are passed here, so the count above is what shows that the second
    // filter was copied too.
    EXPECT_TRUE(SameFilter(*copy->Filters, *source->Filters));
    EXPECT_NE(Val(copy->Servers.Items), Val(source->Servers.Items));
    EXPECT_EQ(ServerList_IsEqual(&copy->Servers, &source->Servers), 1);
#if !ZAN_FLAVOR_STREAM
    EXPECT_NE(Val(copy->IncludeQueries), Val(source->IncludeQueries));
    EXPECT_EQ(FilterStringsToText(copy->IncludeQueries, 100), "q1 \"q 2\"");
    EXPECT_TRUE(IsSingleEntry(copy->IncludeContentGroups, "*"));
    EXPECT_TRUE(IsSingleEntry(copy->IncludeProducts, "p1"));
    // A filter-string list that is null in the source stays null in the copy, unlike a null join,
    // which becomes an empty table.
    EXPECT_EQ(Val(copy->IncludeAdCampaigns), nullptr);
#endif

    // Plain fields follow the source; the credentials stay the copy's own.
    EXPECT_STREQ(copy->Name, "0000000A");
    EXPECT_STREQ(copy->Description, "Sample site");
#if ZAN_FLAVOR_STREAM
    // The web-log source is copied; the host's value and the fast-refresh
    // flag are the source's run-time values, not the copy's.
    EXPECT_STREQ(copy->WebLogPath, "http://media.example/logs/a.log");
    EXPECT_STREQ(copy->WebLogUsername, "web-user");
    EXPECT_STREQ(copy->WebLogPassword, "web-pass");
    EXPECT_EQ(Val(copy->DontShowOverlapMsg), 1);
    EXPECT_EQ(Val(copy->HostValue), 0u);
    EXPECT_EQ(Val(copy->FastRefresh), 0);
#else
    EXPECT_STREQ(copy->TranslationProfile, "German");
#endif
    EXPECT_EQ(Val(copy->DNSLookup), 2);
    EXPECT_EQ(Val(copy->LogFileFormat), 9);
    EXPECT_EQ(Val(copy->FleetbaseFirstTime), 1000u);
    EXPECT_EQ(Val(copy->FirstRecordTime.Seconds), 946684800u);
    EXPECT_EQ(Val(copy->FirstRecordTime.Spare2), 33);
#if !ZAN_FLAVOR_STREAM
    EXPECT_STREQ(copy->LogFileUsername, "own-user");
    EXPECT_STREQ(copy->LogFilePassword, "own-pass");
#endif
    // This points back at the owning record. Copied as a plain field it would still name the
    // source, and would dangle once the source is freed below.
    EXPECT_EQ(Val(copy->LogFiles.profile), copy.get());

    // Changing, then freeing, the source leaves the copy whole.
    std::strcpy(source->JoinwellIP->Columns->DataColumn, "Changed");
    // If the two tables shared their columns, the new name would show in both and they would still
    // compare equal.
    EXPECT_FALSE(SameJoinwell(copy->JoinwellIP, source->JoinwellIP));
    source.reset();
    EXPECT_STREQ(copy->JoinwellIP->Columns->DataColumn, "Owner");
    EXPECT_STREQ(copy->JoinwellIP->Columns->Next->DataColumn, "Room");
    EXPECT_STREQ(copy->JoinwellAuthUser->Columns->DataColumn, "FullName");
    // The index counts from 0, so 1 is the second server added.
    EXPECT_STREQ(ServerList_Get(&copy->Servers, 1)->Name, "www2");
#if !ZAN_FLAVOR_STREAM
    EXPECT_EQ(FilterStringsToText(copy->IncludeQueries, 100), "q1 \"q 2\"");
#endif
}

// Null joins in the source become allocated, disabled tables without columns in the copy. A copied
// profile therefore differs from a new one, whose JoinwellIP is null.
TEST(AnalysisProfile, CopyOfAProfileWithoutJoinsCarriesTwoEmptyJoins) {
    ProfilePtr source(AnalysisProfile_New());
    ProfilePtr copy(AnalysisProfile_New());
    ASSERT_EQ(AnalysisProfile_CopyNonRuntime(copy.get(), source.get()), 1);
    ASSERT_TRUE(copy->JoinwellIP && copy->JoinwellAuthUser);
    EXPECT_EQ(Val(copy->JoinwellIP->Enabled), 0);
    EXPECT_STREQ(copy->JoinwellIP->DSN, "");
    EXPECT_EQ(Val(copy->JoinwellAuthUser->Columns), nullptr);
}

// Both records start with the same contents and the source is changed afterwards, so each
// difference found in the destination must come from the copy or from its own run-time fields.
TEST(AnalysisProfile, CopyReplacesWhatTheDestinationHeldAndKeepsItsOwnRuntimeParts) {
    ProfilePtr source = SampleProfile();
    ProfilePtr destination = SampleProfile();  // owns lists of its own, freed by the copy
    int connection = 0;
    // Only the address matters: the test checks that the copy leaves this pointer as it was.
    destination->FleetbaseConnection = &connection;
    ServerList_SetCorruptFlag(&destination->Servers, 1);
    ServerList_SetCorruptFile(&destination->Servers, "/logs/bad.log");
    // Removes www2 and leaves one server. The destination holds two, so a count of 1 after the
    // copy means its list was replaced; appending would give 3.
    ServerList_Delete(&source->Servers, 1);
    std::strcpy(source->Description, "Other");

    ASSERT_EQ(AnalysisProfile_CopyNonRuntime(destination.get(), source.get()), 1);
    EXPECT_STREQ(destination->Description, "Other");
    EXPECT_EQ(Val(destination->Servers.Count), 1u);
    EXPECT_EQ(Val(destination->FleetbaseConnection), &connection);
    // The corrupt flag and file name survive although they sit in the same Servers structure whose
    // items were replaced.
    EXPECT_EQ(ServerList_IsCorrupt(&destination->Servers), 1);
    EXPECT_STREQ(destination->Servers.CorruptFile, "/logs/bad.log");
}

// The copy frees what the destination held, so with one record as both sides it would destroy its
// own source. Copying onto itself must therefore return 1 with the join still at the same address,
// and a null on either side returns 0 before anything is freed.
TEST(AnalysisProfile, CopyOntoItselfOrWithNullChangesNothing) {
    ProfilePtr profile = SampleProfile();
    JoinwellTable* join = profile->JoinwellIP;
    EXPECT_EQ(AnalysisProfile_CopyNonRuntime(profile.get(), profile.get()), 1);
    EXPECT_EQ(Val(profile->JoinwellIP), join);
    EXPECT_EQ(Val(profile->Servers.Count), 2u);
    EXPECT_EQ(AnalysisProfile_CopyNonRuntime(profile.get(), nullptr), 0);
    EXPECT_EQ(AnalysisProfile_CopyNonRuntime(nullptr, profile.get()), 0);
    EXPECT_EQ(Val(profile->Servers.Count), 2u);
}

// Releasing resets the pointers and the server count, so the second call finds nothing left to
// free. ProfilePtr depends on the same rule when it releases the record at the end of the test.
TEST(AnalysisProfile, FreeInternalsTwiceIsHarmless) {
    ProfilePtr profile = SampleProfile();
    EXPECT_EQ(AnalysisProfile_FreeInternals(profile.get()), 1);
    EXPECT_EQ(Val(profile->Filters), nullptr);
    EXPECT_EQ(Val(profile->JoinwellIP), nullptr);
    EXPECT_EQ(Val(profile->JoinwellAuthUser), nullptr);
#if !ZAN_FLAVOR_STREAM
    EXPECT_EQ(Val(profile->IncludeQueries), nullptr);
    EXPECT_EQ(Val(profile->IncludeProducts), nullptr);
#endif
    EXPECT_EQ(Val(profile->Servers.Count), 0u);
    EXPECT_STREQ(profile->Description, "Sample site");  // the record itself stays
    EXPECT_EQ(AnalysisProfile_FreeInternals(profile.get()), 1);
    EXPECT_EQ(AnalysisProfile_FreeInternals(nullptr), 0);
    AnalysisProfile_Free(nullptr);
}

TEST(AnalysisProfile, AddFilterToProfilePlacesTheFilter) {
    struct Case {
        int position;
        std::vector<std::string> order;
    };
    // With "a" and "b" present, 0 inserts at the head and 1 between them; -1 and 5, which lies
    // past the end, both append.
    const Case cases[] = {
        {-1, {"a", "b", "new"}},
        {0, {"new", "a", "b"}},
        {1, {"a", "new", "b"}},
        {5, {"a", "b", "new"}},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh profile, because the insertion changes the list.
        ProfilePtr profile(AnalysisProfile_New());
        for (const char* name : {"a", "b"}) {
            ProfileFilter* filter = CreateNewExcludeFilter();
            std::strcpy(filter->Name, name);
            AddFilterToProfile(filter, profile.get(), -1);
        }
        ProfileFilter* added = CreateNewIncludeFilter();
        std::strcpy(added->Name, "new");
        AddFilterToProfile(added, profile.get(), c.position);
        std::vector<std::string> order;
        for (ProfileFilter* f = profile->Filters; f; f = f->Next) order.push_back(f->Name);
        EXPECT_EQ(order, c.order) << "position " << c.position;
    }
    // A null filter leaves the list empty, and position 3 in an empty list makes the new filter
    // the only one.
    ProfilePtr empty(AnalysisProfile_New());
    AddFilterToProfile(nullptr, empty.get(), 0);
    EXPECT_EQ(Val(empty->Filters), nullptr);
    AddFilterToProfile(CreateNewIncludeFilter(), empty.get(), 3);
    EXPECT_EQ(FilterCount(empty->Filters), 1u);
    // The head must be null afterwards, or releasing the profile would free the filter again.
    FreeFiltersForProfile(empty.get());
    EXPECT_EQ(Val(empty->Filters), nullptr);
}

}  // namespace analysis_profile_test
}  // namespace
ZAN_NAMESPACE_END
