/*
 * Drives the profile-level calls of the engine against real files in a temporary profile folder:
 * enumerating, loading and deleting profiles, the change counter, set strings, the realtime
 * update's answer codes and the domain list. The fixture creates the folder and each test fills
 * it, so what a call did is judged by which files remain and by the counter handed back by
 * ZAN_QuerySetListChange. That counter and the enumeration outlive a single call, so tests read
 * the counter before the step they check and the fixture resets the enumeration. Some expectations
 * depend on the flavour the tests are built for.
 */
#include "library/ProfileExports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/EngineTestFixture.h"
#include "platform/secret/Secret.h"
#include "profile/AnalysisProfile.h"
#include "tests/support/Undeletable.h"
#include "zanthor/Filters.h"
#include "zanthor/ProfileFile.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace profile_exports_test {

namespace fs = std::filesystem;

const std::string kExt = Flavor::kProfileExtension;

class ProfileSetTest : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        qv::secret::SetKeyFile(dir / "secret.key");
        fs::create_directories(folder());
        // An enumeration left halfway would make the first LogGetNextProfile of a test continue
        // from there instead of from the first file.
        ResetProfileEnumeration();
    }
    void TearDown() override {
        ResetProfileEnumeration();
        qv::secret::SetKeyFile("");
    }

    // Ends in a slash, so callers append a bare file name directly.
    std::string folder() const { return app() + Flavor::kModuleFolder + "/datfiles/"; }

    // Writes a small profile file name.<ext> with that description.
    void WriteProfile(const std::string& name, const std::string& description) {
        qvtest::WriteFile(folder() + name + "." + kExt, "[Profile]\r\nVersion=5\r\nDescription=" + description +
                                                            "\r\n[Filter1]\r\nName=All\r\nFilterType=include\r\n");
    }
};

// The description callback is a plain function pointer and cannot capture, so the texts are
// gathered in a global that a test must clear first.
std::vector<std::string> gDescriptions;
void Collect(const char* description) { gDescriptions.push_back(description); }

TEST_F(ProfileSetTest, EnumerationAnswersEveryReadableProfileThenNullThenStartsAgain) {
    WriteProfile("00000001", "One");
    WriteProfile("00000002", "Two");
    // Carries the profile extension but does not parse: the enumeration has to step over it and go
    // on to 00000004, not end there.
    qvtest::WriteFile(folder() + "00000003." + kExt, "not a profile");
    WriteProfile("00000004", "Four");
    // A directory with the profile extension, which must not be taken for a profile file.
    fs::create_directories(folder() + "folder." + kExt);
    qvtest::WriteFile(folder() + "notes.txt", "[Profile]\r\nVersion=5\r\n");

    gDescriptions.clear();
    std::vector<std::string> names;
    // Three readable profiles and one more call, whose null marks the end.
    for (int i = 0; i < 4; ++i) {
        ProfilePtr p(LogGetNextProfile(nullptr, nullptr, &Collect));
        names.push_back(p ? p->Name : "(null)");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"00000001", "00000002", "00000004", "(null)"}));
    EXPECT_EQ(gDescriptions, (std::vector<std::string>{"One", "Two", "Four"}));
    // The call after the null begins a new pass, here without a description callback. It leaves
    // that pass unfinished, which TearDown clears.
    ProfilePtr first(LogGetNextProfile(nullptr, nullptr, nullptr));
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Name, "00000001");
}

TEST_F(ProfileSetTest, ChangeCounterMovesWithEveryDelete) {
    int32_t counter = 0, changed = -1;
    // The caller's 0 differs from the engine's counter, so a change is reported and the current
    // value is written back. Passing that value in again below reports none.
    ASSERT_EQ(PROFILESET_OK, ZAN_QuerySetListChange(&counter, &changed, 0));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(counter, SetListChangeCounter());
    EXPECT_GE(counter, PROFILESET_COUNTER_AT_LOAD);
    ZAN_QuerySetListChange(&counter, &changed, 0);
    EXPECT_EQ(changed, 0);

    WriteProfile("00000001", "One");
    ProfilePtr p(ZAN_GetSet(("00000001." + kExt).c_str()));
    ASSERT_NE(p, nullptr);
    int32_t before = counter;
    // The profile object stays the caller's: ProfilePtr still frees it after its file is gone.
    ZAN_DeleteSet(p.get(), ("00000001." + kExt).c_str(), 0, 0);
    EXPECT_FALSE(fs::exists(folder() + "00000001." + kExt));
    ZAN_QuerySetListChange(&counter, &changed, 0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(counter, before + 1);
    EXPECT_EQ(PROFILESET_FAILED, ZAN_QuerySetListChange(nullptr, &changed, 0));
}

// A profile file that cannot be deleted keeps what belongs to it, and the
// set list has not changed.
TEST_F(ProfileSetTest, FailedDeleteChangesNothing) {
    WriteProfile("00000001", "One");
    fs::create_directories(folder() + "cache");
    qvtest::WriteFile(folder() + "cache/00000001.qvc", "x\r\n");
    qvtest::WriteFile(folder() + "00000001.DIR", "x\r\n");
    ProfilePtr p(ZAN_GetSet(("00000001." + kExt).c_str()));
    ASSERT_NE(p, nullptr);
    int32_t counter = 0, changed = 0;
    // Takes the current counter as the baseline, so a change reported after the delete could only
    // come from the delete.
    ZAN_QuerySetListChange(&counter, &changed, 0);
    {
        qvtest::Undeletable locked(folder() + "00000001." + kExt);
        if (!locked.ok()) GTEST_SKIP() << "cannot make a file undeletable here";
        // The answer is PROFILESET_OK although the file stays, so a caller learns of the failure
        // from the file or the counter, not from this result.
        EXPECT_EQ(PROFILESET_OK, ZAN_DeleteSet(p.get(), ("00000001." + kExt).c_str(), 1, 0));
    }
    EXPECT_TRUE(fs::exists(folder() + "00000001." + kExt));
    EXPECT_TRUE(fs::exists(folder() + "cache/00000001.qvc"));
    EXPECT_TRUE(fs::exists(folder() + "00000001.DIR"));
    ZAN_QuerySetListChange(&counter, &changed, 0);
    EXPECT_EQ(changed, 0);
}

TEST_F(ProfileSetTest, DeleteRemovesTheDownloadListsAndCacheOfTheProfile) {
    // A cluster profile with sources A and B.
    qvtest::WriteFile(folder() + "00000003." + kExt,
                      "[Profile]\r\nVersion=5\r\nIsServerCluster=1\r\nServerName=A\r\nLogFilePath=ftp://a/x.log\r\n"
                      "ServerName2=B\r\nLogFilePath2=ftp://b/x.log\r\n[Filter1]\r\nName=All\r\nFilterType=include\r\n");
    fs::create_directories(folder() + "cache");
    // Lists are named by profile stem, underscore and source name. 00000003_C.DIR matches the stem
    // but no source, and cache 00000004 belongs to another profile; both must survive.
    for (const char* f : {"00000003_A.DIR", "00000003_B.DIR", "00000003_C.DIR", "cache/00000003.qvc",
                          "cache/00000004.qvc"})
        qvtest::WriteFile(folder() + f, "x\r\n");
    ProfilePtr cluster(ZAN_GetSet(("00000003." + kExt).c_str()));
    ASSERT_NE(cluster, nullptr);
    ZAN_DeleteSet(cluster.get(), ("00000003." + kExt).c_str(), 1, 0);
    EXPECT_FALSE(fs::exists(folder() + "00000003." + kExt));
    // The streaming-media engine keeps no download list per source.
    EXPECT_EQ(fs::exists(folder() + "00000003_A.DIR"), Flavor::kStream);
    // Comparing with kStream covers both flavours: the file still exists in the streaming-media
    // engine and is gone in the web engine.
    EXPECT_EQ(fs::exists(folder() + "00000003_B.DIR"), Flavor::kStream);
    EXPECT_TRUE(fs::exists(folder() + "00000003_C.DIR")) << "not a source of the profile";
    EXPECT_FALSE(fs::exists(folder() + "cache/00000003.qvc"));
    EXPECT_TRUE(fs::exists(folder() + "cache/00000004.qvc"));

    // A plain profile: the file's name with .DIR.
    WriteProfile("00000005", "Five");
    qvtest::WriteFile(folder() + "00000005.DIR", "x\r\n");
    ProfilePtr plain(ZAN_GetSet(("00000005." + kExt).c_str()));
    ZAN_DeleteSet(plain.get(), ("00000005." + kExt).c_str(), 0, 0);
    EXPECT_FALSE(fs::exists(folder() + "00000005.DIR"));
}

TEST_F(ProfileSetTest, NamesOutsideTheProfileFolderAreRefused) {
    qvtest::WriteFile(dir / "outside." + kExt, "[Profile]\r\nVersion=5\r\n");
    int32_t counter = 0, changed = 0;
    ZAN_QuerySetListChange(&counter, &changed, 0);
    // Covers both kinds of separator, the parent folder itself and the empty name, each of which
    // IsBareFileName rejects.
    for (std::string name : {std::string("../../../outside.") + kExt, std::string("..\\outside.") + kExt,
                             std::string(".."), std::string("")}) {
        EXPECT_EQ(ZAN_GetSet(name.c_str()), nullptr) << name;
        ZAN_DeleteSet(nullptr, name.c_str(), 0, 0);
    }
    EXPECT_TRUE(fs::exists(dir / "outside." + kExt));
    ZAN_QuerySetListChange(&counter, &changed, 0);
    EXPECT_EQ(changed, 0) << "nothing was deleted";

    // A cluster source name cannot reach outside the folder either.
    AnalysisProfile* p = AnalysisProfile_New();
    std::strcpy(p->Name, "00000007");
    p->Servers.IsCluster = 1;
    ServerList_AddServer(&p->Servers, "../../victim", "x", "", "");
    SetFiles files = SetFilesOf(p, folder(), "00000007." + kExt);
    // The streaming-media engine names its one list after the profile file, so the source name
    // plays no part. The web engine would build the name from the source, and drops it because it
    // is not a bare file name.
    if constexpr (Flavor::kStream)
        EXPECT_EQ(files.downloadLists, std::vector<std::string>{folder() + "00000007.DIR"});
    else
        EXPECT_TRUE(files.downloadLists.empty());
    AnalysisProfile_Free(p);
}

TEST_F(ProfileSetTest, SetStringsComeFromTheHostsStringFile) {
    qvtest::WriteFile(dir / "set.txt", "5695=Visitors by hour\n5677=Summary\n");
    ASSERT_NE(Register(0, nullptr, nullptr, nullptr, (dir / "set.txt").c_str()), 0xFFFF);
    char text[PROFILESET_STRING_SIZE];
    struct Case {
        uint16_t id;
        const char* text;
    };
    // Set id 569 maps to host id 5695 and 0 to 5677, whose texts are in the file. The fallback
    // prints the set id in lowercase hexadecimal, so 8448 appears as 2100.
    const Case cases[] = {
        {569, "Visitors by hour"},
        {0, "Summary"},
        {5, "Unknown StringID=5"},
        {8448, "Unknown StringID=2100"},  // mapped, but the host file lacks 5707
        {0xABCD, "Unknown StringID=abcd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PROFILESET_OK, ZAN_GetSetString(c.id, text, 0));
        EXPECT_STREQ(text, c.text) << c.id;
    }
    // The id mapping checked below is a fixed table and needs no registered host.
    engine.DeRegister(0);
    // Every set string id is mapped once, to the table's host ids.
    EXPECT_EQ(SetStringHostId(571), std::optional<uint16_t>(5694));
    EXPECT_EQ(SetStringHostId(7936), std::optional<uint16_t>(5704));
    EXPECT_EQ(SetStringHostId(576), std::nullopt);
}

TEST_F(ProfileSetTest, UpdateWithoutResultsDatabaseAddsNothing) {
    ProfilePtr p(AnalysisProfile_New());
    // Preset to 0, so the 1 expected afterwards proves that the call itself set it.
    p->RealtimeNothingAdded = 0;
    EXPECT_EQ(ZAN_UpdateRealtime(nullptr, p.get(), nullptr), REALTIME_UPDATE_ADDED);
    // The unary plus passes the macro a copy of the value instead of a reference to the struct
    // member.
    EXPECT_EQ(+p->RealtimeNothingAdded, 1);
    EXPECT_EQ(engine.RunningRealtimeUpdates(), 0);

    // A profile that wants an update of its results database, without a host
    // object that switches the update on, is told so, never that data was
    // added.
    p->FleetbaseFlag = PROFILE_FLEETBASE_FILES;
    p->RealtimeAnalysis = 1;
    p->RealtimeNothingAdded = 0;
    EXPECT_EQ(ZAN_UpdateRealtime(nullptr, p.get(), nullptr), REALTIME_UPDATE_SWITCHED_OFF);
    EXPECT_EQ(+p->RealtimeNothingAdded, 1);
    EXPECT_EQ(engine.RunningRealtimeUpdates(), 0);
}

TEST(DomainList, CountsDistinctSiteKeys) {
    auto profile = [](const char* base, std::vector<const char*> domains) {
        ProfilePtr p(AnalysisProfile_New());
        std::strcpy(p->HomePageBaseDir, base);
        for (const char* d : domains) {
            ProfileFilter* f = CreateNewIncludeFilter();
            // The new filter's own domain list is freed and its pointer cleared before parsing, so
            // the filter holds just the domains of d and no dangling pointer.
            FreeFilterStrings(f->MultiHomeDomain);
            f->MultiHomeDomain = nullptr;
            FilterStringToStruct(d, &f->MultiHomeDomain, 1);
            AddFilterToProfile(f, p.get(), -1);
        }
        return p;
    };
    ProfilePtr a = profile("http://a.example.com/", {});
    ProfilePtr a2 = profile("http://A.example.com/", {});
    ProfilePtr b = profile("http://a.example.com/", {"www.b.com shop.b.com", "x.com"});
    // The key is the base directory followed by the domains of each filter in order, joined
    // without separators.
    EXPECT_EQ(DomainKey(*b), "http://a.example.com/www.b.comshop.b.comx.com");

    DomainListHandle* list = DomainList_Begin();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(DomainList_AddProfile(list, a.get()), 1);
    EXPECT_EQ(DomainList_AddProfile(list, a.get()), 1);
    // Differs from the first profile only in the case of the host name, so it adds no entry. The
    // result is 1 for a duplicate too; only DomainList_Count shows whether the list grew.
    EXPECT_EQ(DomainList_AddProfile(list, a2.get()), 1);
    EXPECT_EQ(DomainList_Count(list), 1);
    DomainList_AddProfile(list, b.get());
    EXPECT_EQ(DomainList_Count(list), 2);
    EXPECT_EQ(DomainList_AddProfile(nullptr, a.get()), 0);
    DomainList_End(list);
    DomainList_End(nullptr);

    // A long entry ends its filter's list; the next filter is still tried.
    std::string longEntry(kDomainKeyLimit, 'x');
    // "base/" and "a" make 6 characters; 1040 more would reach 1046, past kDomainKeyLimit, so the
    // first filter stops there and its "b" is never tried. The second filter's "c" fits, giving
    // "base/ac".
    ProfilePtr c = profile("base/", {("a " + longEntry + " b").c_str(), "c"});
    EXPECT_EQ(DomainKey(*c), "base/ac");
}

}  // namespace profile_exports_test
}  // namespace
ZAN_NAMESPACE_END
