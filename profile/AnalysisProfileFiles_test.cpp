/*
 * Checks how profile files are found, numbered, claimed, created and duplicated, by running the
 * functions against real folders and reading back names, bytes and errno. The disk tests share a
 * fixture that makes the data-files folder before the test body runs; with no registration and no
 * configured folder, ProfileFolder() answers that same folder. Expected names follow from the
 * files a test lays out first, so the order of writing, claiming and checking matters. Simple
 * writers take the place of the real one, which lets creation be seen to succeed or fail on
 * demand.
 */
#include "profile/AnalysisProfileFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/EngineTestFixture.h"
#include "profile/AnalysisProfile.h"
#include "profile/ProfileFilter.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace analysis_profile_files_test {

namespace fs = std::filesystem;

// Kept as std::string so that it joins into paths with + and compares by text, not by pointer.
const std::string kExt = Flavor::kProfileExtension;

std::string SampleProfileText() { return qvtest::ReadFile(qvtest::FixturePath("profile/0000000A.wlp")); }

// Lists the names of a folder's entries, sorted.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

class ProfileFiles : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        // Claiming opens its file with O_CREAT, which makes no folders, so without this a claim
        // would fail with ENOENT.
        fs::create_directories(datfiles());
    }
    std::string datfiles() const { return app() + Flavor::kModuleFolder + "/datfiles/"; }
    // Creates profile files (names without extension) in folder.
    void Touch(const std::string& folder, std::initializer_list<const char*> names) {
        // The name is joined to folder as it stands, so callers spell out the extension and folder
        // must end with a separator.
        for (const char* name : names) qvtest::WriteFile(folder + name, "[Profile]\r\nVersion=5\r\n");
    }
    std::string NextName(const std::string& folder) {
        std::optional<ProfileFileName> next = NextProfileFileName(folder);
        // A text no eight-digit name can equal, so a missing number shows up as a failed
        // comparison and nothing reads an empty optional.
        return next ? next->name : "(none)";
    }
};

TEST(ProfileNumber, OnlyEightHexDigitsAndTheExtensionCount) {
    struct Case {
        const char* name;
        std::optional<uint32_t> number;
    };
    // With a three-letter extension only names of 8 + 1 + 3 = 12 characters get past the length
    // check, which stops "000000A.wlp" (11) and "0000000A.bak.wlp" (16). " 000000A.wlp",
    // "-000000A.wlp" and "0x00000A.wlp" do have 12 and are turned down at the first character that
    // is no hexadecimal digit, so no sign, blank or prefix is accepted as a number parser might.
    const Case cases[] = {
        {"0000000A.wlp", 0xA},          {"0000000a.WLP", 0xA},         {"FFFFFFFF.wlp", 0xFFFFFFFFu},
        {"80000000.wlp", 0x80000000u},  {"00000000.wlp", 0u},          {"notes.wlp", std::nullopt},
        {"0000000A.bak.wlp", std::nullopt}, {"000000A.wlp", std::nullopt}, {"00000000A.wlp", std::nullopt},
        {" 000000A.wlp", std::nullopt}, {"-000000A.wlp", std::nullopt}, {"0x00000A.wlp", std::nullopt},
        {"0000000G.wlp", std::nullopt}, {"0000000A.wlpx", std::nullopt}, {"0000000A.slp", std::nullopt},
        {"0000000A", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ProfileNumberOf(c.name, "wlp"), c.number) << c.name;
}

TEST_F(ProfileFiles, NextNameFollowsTheLargestProfileNumber) {
    struct Case {
        std::vector<std::string> files;
        const char* next;
    };
    // The last case reaches the search for a gap: sorted, the numbers are 1, 3, FFFFFFFF, and
    // nothing follows the largest, so the candidate starts at 1, moves to 2 when 1 is met, and is
    // answered when 3 turns out to be larger.
    const Case cases[] = {
        {{}, "00000001"},
        {{"00000009", "0000000A", "notes"}, "0000000B"},
        {{"7FFFFFFF"}, "80000000"},
        // A name beyond the signed range is read as it stands, never clamped
        // onto a name that exists.
        {{"80000000"}, "80000001"},
        {{"0000000c"}, "0000000D"},
        {{"FFFFFFFF", "00000001", "00000003"}, "00000002"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A folder of its own for each case, since files left from an earlier case would raise the
        // next number.
        std::string folder = dir / ("case" + std::to_string(n++) + "/");
        fs::create_directories(folder);
        for (const std::string& file : c.files) qvtest::WriteFile(folder + file + "." + kExt, "x");
        // This file and the folder below carry numbers above those of the low cases: counting them
        // would answer 0000009A or 00000100 where the empty case expects 00000001.
        qvtest::WriteFile(folder + "00000099.txt", "other extension");
        fs::create_directories(folder + "000000FF." + kExt);  // a folder is no profile
        EXPECT_EQ(NextName(folder), c.next) << folder;
    }
}

TEST_F(ProfileFiles, ClaimNeverReplacesAnExistingProfile) {
    std::string folder = datfiles();
    qvtest::WriteFile(folder + "0000000A." + kExt, "profile A");
    // Something of the next name that the listing does not count: the claim
    // passes over it rather than touching it.
    fs::create_directories(folder + "0000000B." + kExt);

    ProfileFileName claimed;
    // The listing sees only 0000000A, so 0000000B is tried first. Exclusive creation fails with
    // EEXIST on the folder of that name, the number is remembered as passed over, and the second
    // round answers 0000000C.
    ASSERT_TRUE(ClaimProfileFileName(folder, &claimed));
    EXPECT_EQ(claimed.name, "0000000C");
    EXPECT_EQ(claimed.extension, kExt);
    EXPECT_EQ(claimed.path, folder + "0000000C." + kExt);
    EXPECT_EQ(qvtest::ReadFile(claimed.path), "");
    // Passed-over numbers last for one call only; here it is the file 0000000C made by the first
    // claim that leads to 0000000D.
    ASSERT_TRUE(ClaimProfileFileName(folder, &claimed));
    EXPECT_EQ(claimed.name, "0000000D");
    EXPECT_EQ(qvtest::ReadFile(folder + "0000000A." + kExt), "profile A");

    // Names of files with a number in another letter case count as taken.
    std::string other = dir / "other/";
    fs::create_directories(other);
    qvtest::WriteFile(other + "0000000e." + kExt, "lower case");
    ASSERT_TRUE(ClaimProfileFileName(other, &claimed));
    EXPECT_EQ(claimed.name, "0000000F");
    EXPECT_EQ(qvtest::ReadFile(other + "0000000e." + kExt), "lower case");
}

TEST_F(ProfileFiles, ClaimInAMissingFolderFails) {
    ProfileFileName claimed;
    // Cleared so that the ENOENT below can only come from the claim.
    errno = 0;
    EXPECT_FALSE(ClaimProfileFileName(dir / "missing/", &claimed));
    EXPECT_EQ(errno, ENOENT);
    // A folder that cannot be listed counts as holding no profiles, which gives number 1, and the
    // name is stored before the file is opened, so it is there even though the claim failed.
    EXPECT_EQ(claimed.name, "00000001");
}

TEST_F(ProfileFiles, ProfileFolderIsTheConfiguredFolderOrTheDataFilesFolder) {
    EXPECT_EQ(ProfileFolder(), datfiles());
    if constexpr (Flavor::kStream) {
        // The streaming-media engine's profiles live in the registration's
        // data folder; a configured folder does not count.
        WriteModuleIni("[Defaults]\r\nProfilePath=C:\\Profiles\\site\r\n");
        EXPECT_EQ(ProfileFolder(), datfiles());
        ASSERT_EQ(Register(), 0);
        EXPECT_EQ(ProfileFolder(), dataFolder());
        engine.DeRegister(0);
        return;
    }
    WriteModuleIni("[Defaults]\r\nProfilePath=C:\\Profiles\\site\r\n");
    // The folder need not exist: the path is only put together as text, with its separators turned
    // and a final '/' added.
    EXPECT_EQ(ProfileFolder(), "C:/Profiles/site/");
    WriteModuleIni("[defaults]\r\nprofilepath=" + dir.path() + "mine/\r\n");
    // A value that already ends with '/' does not get a second one.
    EXPECT_EQ(ProfileFolder(), dir.path() + "mine/");
    WriteModuleIni("[defaults]\r\nprofilepath=\r\n");
    EXPECT_EQ(ProfileFolder(), datfiles());

    // The INI file still holds the empty profilepath, so the paths below are expected in the
    // data-files folder.
    ProfilePtr profile(AnalysisProfile_New());
    std::strcpy(profile->Name, "0000000A");
    std::strcpy(profile->Extension, kExt.c_str());
    char out[ANALYSISPROFILE_PATH_SIZE];
    EXPECT_EQ(std::string(ConstructAnalysisProfilePath(out, profile.get())), datfiles() + "0000000A." + kExt);
    EXPECT_EQ(std::string(BuildLogProfileFilename(out, profile.get())), datfiles() + "0000000A." + kExt);
    // A path that would not fit is never handed out shortened.
    std::memset(profile->Name, 'n', 250);
    // The fill overwrote the earlier terminator. The name is now 250 characters, and folder, dot
    // and extension take the path past what the buffer holds.
    profile->Name[250] = '\0';
    EXPECT_STREQ(ConstructAnalysisProfilePath(out, profile.get()), "");
#if !ZAN_FLAVOR_STREAM
    EXPECT_EQ(std::string(AnalysisProfile_GetPath(out)), datfiles());
    EXPECT_EQ(std::string(MemorizedReport_GetPath(out)), datfiles());
#endif
}

TEST_F(ProfileFiles, BuildUniqueZanthFileNameAnswersTheNextNameWithoutCreatingIt) {
    // Both extensions are laid out so that 0000000A is the largest number whichever one the
    // flavour uses.
    Touch(datfiles(), {"00000009.wlp", "0000000A.wlp", "00000009.slp", "0000000A.slp"});
    char path[ANALYSISPROFILE_PATH_SIZE];
    char name[ANALYSISPROFILE_NAME_SIZE];
    char extension[ANALYSISPROFILE_EXTENSION_SIZE];
    std::string expected = datfiles() + "0000000B." + kExt;
    EXPECT_EQ(std::string(BuildUniqueZanthFileName(path, name, extension)), expected);
    EXPECT_STREQ(path, expected.c_str());
    EXPECT_STREQ(name, "0000000B");
    EXPECT_EQ(std::string(extension), kExt);
    // Without a path buffer the answer lies in storage held by the engine. It is the same name
    // again because the first call created nothing.
    EXPECT_EQ(std::string(BuildUniqueZanthFileName(nullptr, name, extension)), expected);
    EXPECT_FALSE(fs::exists(expected));
}

// Writers standing in for the profile file writer.
int WriteDescription(AnalysisProfile* profile) {
    // Works only once the profile has its Name and Extension, so it also shows that
    // CreateZanthEntry gives the name before it calls the writer. The file it fills is the empty
    // one the claim made.
    char path[ANALYSISPROFILE_PATH_SIZE];
    ConstructAnalysisProfilePath(path, profile);
    qvtest::WriteFile(path, std::string("Description=") + profile->Description + "\r\n");
    return 1;
}
// Leaves the claimed file empty, the state in which ReleaseClaimedProfileFile removes it.
int FailToWrite(AnalysisProfile*) { return 0; }

TEST_F(ProfileFiles, CreateNamesTheProfileAddsTheDefaultFilterAndWrites) {
    Touch(datfiles(), {"0000000A.wlp", "0000000A.slp"});
    ProfilePtr profile(AnalysisProfile_New());
    std::strcpy(profile->Description, "New site");
    EXPECT_EQ(CreateZanthEntry(profile.get(), WriteDescription), ZANTHENTRY_OK);
    EXPECT_STREQ(profile->Name, "0000000B");
    EXPECT_EQ(std::string(profile->Extension), kExt);
    EXPECT_EQ(qvtest::ReadFile(datfiles() + "0000000B." + kExt), "Description=New site\r\n");
    ASSERT_EQ(FilterCount(profile->Filters), 1u);
    EXPECT_STREQ(profile->Filters->Name, Flavor::kDefaultFilterName);
    EXPECT_EQ(profile->Filters->FilterType, FILTER_TYPE_INCLUDE);

    // A profile with a filter of its own gets none added.
    ProfilePtr excluding(AnalysisProfile_New());
    // Filters is no longer null when the entry is created, which is the one condition for adding
    // the default filter.
    AddFilterToProfile(CreateNewExcludeFilter(), excluding.get(), -1);
    EXPECT_EQ(CreateZanthEntry(excluding.get(), WriteDescription), ZANTHENTRY_OK);
    EXPECT_STREQ(excluding->Name, "0000000C");
    ASSERT_EQ(FilterCount(excluding->Filters), 1u);
    EXPECT_EQ(excluding->Filters->FilterType, FILTER_TYPE_EXCLUDE);
}

TEST_F(ProfileFiles, FailedCreateKeepsTheNameAndLeavesNoFile) {
    ProfilePtr profile(AnalysisProfile_New());
    EXPECT_EQ(CreateZanthEntry(profile.get(), FailToWrite), ZANTHENTRY_FAILED);
    EXPECT_STREQ(profile->Name, "00000001");
    // The claim had made 00000001 on disk; the failed write led to its removal, while the record
    // keeps the name.
    EXPECT_TRUE(Names(datfiles()).empty());

    // Without the profile folder the name search finds nothing and the
    // creation fails.
    fs::remove_all(datfiles());
    ProfilePtr lost(AnalysisProfile_New());
    EXPECT_EQ(CreateZanthEntry(lost.get(), WriteDescription), ZANTHENTRY_FAILED);
    // The name tried is given to the record before the claim's failure is answered, and the writer
    // is not reached.
    EXPECT_STREQ(lost->Name, "00000001");
}

TEST_F(ProfileFiles, DuplicateCopiesTheSourceFileUnderTheNextName) {
    std::string source = datfiles() + "0000000A." + kExt;
    qvtest::WriteFile(source, SampleProfileText());
    ProfilePtr original(AnalysisProfile_New());
    std::strcpy(original->Name, "0000000A");
    std::strcpy(original->Extension, kExt.c_str());
    ProfilePtr twin(AnalysisProfile_New());
    std::strcpy(twin->Description, "untouched");

    EXPECT_EQ(ZAN_DuplicateZanthEntry(original.get(), twin.get()), ZANTHENTRY_OK);
    EXPECT_STREQ(twin->Name, "0000000B");
    EXPECT_EQ(std::string(twin->Extension), kExt);
    // Duplicating copies the file's bytes and sets only the target's Name and Extension; the
    // target record is not loaded from the copy.
    EXPECT_STREQ(twin->Description, "untouched");
    EXPECT_EQ(qvtest::ReadFile(datfiles() + "0000000B." + kExt), SampleProfileText());
    EXPECT_EQ(qvtest::ReadFile(source), SampleProfileText());
}

#if !ZAN_FLAVOR_STREAM
// (The streaming-media engine has no configured profile folder.)
TEST_F(ProfileFiles, DuplicateReadsTheSourceFromTheProfileFolder) {
    // The data folder of the registration holds a file of the same name that
    // is not the profile: the copy must come from the profile folder, where
    // profiles are written.
    ASSERT_EQ(Register(), 0);
    // A third folder, apart from both the data folder and the data-files folder, so a read or
    // write in the wrong place shows.
    std::string profiles = dir / "profiles/";
    fs::create_directories(profiles);
    WriteModuleIni("[defaults]\r\nprofilepath=" + profiles + "\r\n");
    qvtest::WriteFile(dataFolder() + "0000000A." + kExt, "stale copy in the data folder");
    qvtest::WriteFile(profiles + "0000000A." + kExt, SampleProfileText());

    ProfilePtr original(AnalysisProfile_New());
    std::strcpy(original->Name, "0000000A");
    std::strcpy(original->Extension, kExt.c_str());
    ProfilePtr twin(AnalysisProfile_New());
    EXPECT_EQ(ZAN_DuplicateZanthEntry(original.get(), twin.get()), ZANTHENTRY_OK);
    EXPECT_EQ(qvtest::ReadFile(profiles + "0000000B." + kExt), SampleProfileText());
    EXPECT_FALSE(fs::exists(dataFolder() + "0000000B." + kExt));
    engine.DeRegister(0);
}
#endif

TEST_F(ProfileFiles, DuplicateOfAMissingFileFailsAndLeavesNoFile) {
    ProfilePtr original(AnalysisProfile_New());
    std::strcpy(original->Name, "00000005");
    std::strcpy(original->Extension, kExt.c_str());
    ProfilePtr twin(AnalysisProfile_New());
    // The folder is empty, so 00000001 is claimed before the source is read; when that read fails,
    // the empty file has to be removed again.
    EXPECT_EQ(ZAN_DuplicateZanthEntry(original.get(), twin.get()), ZANTHENTRY_FAILED);
    EXPECT_TRUE(Names(datfiles()).empty());
    // Null records are turned down before a name is claimed.
    EXPECT_EQ(ZAN_DuplicateZanthEntry(nullptr, twin.get()), ZANTHENTRY_FAILED);
    EXPECT_EQ(ZAN_DuplicateZanthEntry(original.get(), nullptr), ZANTHENTRY_FAILED);
}

}  // namespace analysis_profile_files_test
}  // namespace
ZAN_NAMESPACE_END
