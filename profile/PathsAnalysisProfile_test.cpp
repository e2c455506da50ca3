#include "profile/PathsAnalysisProfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"

ZAN_NAMESPACE_BEGIN
namespace {
namespace paths_analysis_profile_test {

class PathsAnalysisProfileFile : public ::testing::Test {
protected:
    std::string file() const { return dir / "Default.ini"; }
    qvPathsAnalysisProfileList Load(const std::string& text) {
        qvtest::WriteFile(file(), text);
        qvPathsAnalysisProfileList list;
        EXPECT_TRUE(PathsAnalysisProfiles_LoadFile(file(), &list));
        return list;
    }
    qvtest::TempDir dir;
};

std::string Section(int i, const std::string& keys) {
    return "[PathsAnalysisProfile" + std::to_string(i) + "]\r\nProfileID=5ibZNAcs8V" + std::to_string(i) +
           "\r\nProfileName=P" + std::to_string(i) + "\r\n" + keys;
}

TEST_F(PathsAnalysisProfileFile, DepthsVersionsAndRootsAreReadAsTheFileFormSays) {
    struct Case {
        const char* keys;
        size_t profiles;   // profiles read
        int32_t depth;     // of the profile read
        int32_t reverse;
        const char* root;
    };
    const std::string longRoot(qvPathsAnalysisProfile::kRootSize, 'r');
    const std::string fitRoot(qvPathsAnalysisProfile::kRootSize - 1, 'r');
    const std::string longRootKey = "ProfileVersion=1\r\nRoot=" + longRoot + "\r\n";
    const std::string fitRootKey = "ProfileVersion=1\r\nRoot=" + fitRoot + "\r\n";
    const Case cases[] = {
        {"ProfileVersion=1\r\nRoot=/a.html\r\nDepth=25\r\nReverseDepth=3\r\n", 1, 20, 3, "/a.html"},
        {"ProfileVersion=1\r\nDepth=-1\r\nReverseDepth=-5\r\n", 1, 20, 20, ""},
        {"ProfileVersion=1\r\n", 1, 5, 0, ""},
        {"ProfileVersion=0\r\nDepth=7\r\n", 1, 7, 0, ""},
        {"Depth=7\r\n", 1, 7, 0, ""},  // a missing version reads as 0
        {"ProfileVersion=2\r\nDepth=7\r\n", 0, 0, 0, ""},
        {longRootKey.c_str(), 1, 5, 0, ""},
        {fitRootKey.c_str(), 1, 5, 0, fitRoot.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys).substr(0, 60));
        qvPathsAnalysisProfileList list =
            Load("[Default]\r\nPathsAnalysisProfileCount=1\r\n" + Section(0, c.keys));
        ASSERT_EQ(c.profiles, list.size());
        if (!c.profiles) continue;
        EXPECT_EQ(c.depth, list[0].Depth_);
        EXPECT_EQ(c.reverse, list[0].ReverseDepth);
        EXPECT_EQ(c.root, list[0].Root());
        EXPECT_EQ(qvPathsAnalysisProfile::kDefaultMaxTableEntries, list[0].MaxTableEntries);
    }
}

TEST_F(PathsAnalysisProfileFile, MissingAndNamelessSectionsAreSkipped) {
    qvPathsAnalysisProfileList list =
        Load("[Default]\r\nPathsAnalysisProfileCount=4\r\n" + Section(0, "ProfileVersion=1\r\n") +
             "[PathsAnalysisProfile1]\r\nProfileVersion=1\r\nRoot=/nameless\r\n" +
             Section(3, "ProfileVersion=1\r\nMaxTableEntries=250000\r\n"));
    ASSERT_EQ(2u, list.size());
    EXPECT_STREQ("P0", list[0].Name());
    EXPECT_STREQ("P3", list[1].Name());
    EXPECT_EQ(250000, list[1].MaxTableEntries) << "no bound on the table entries";
}

TEST_F(PathsAnalysisProfileFile, AFileThatCannotBeReadGivesAnEmptyList) {
    qvPathsAnalysisProfileList list(2);
    EXPECT_FALSE(PathsAnalysisProfiles_LoadFile(dir / "missing.ini", &list));
    EXPECT_TRUE(list.empty());
}

TEST_F(PathsAnalysisProfileFile, SavedProfilesReadBackWithTheirIdsAndTheFileKeepsItsComments) {
    qvtest::WriteFile(file(), "; paths of the shop\r\n[Default]\r\nPathsAnalysisProfileCount=0\r\n");
    qvPathsAnalysisProfileList list;
    list.emplace_back("/catalog/index.html", 7, 500, qvPathsAnalysisProfile::kForward);
    list.back().Header().SetName("Catalogue");
    list.emplace_back("/checkout.html", 4, 10000, 2);
    list.back().Header().SetName("Before checkout");
    ASSERT_TRUE(PathsAnalysisProfiles_SaveFile(file(), &list));
    ASSERT_TRUE(list[0].Header().IsIDValid()) << "a profile without an id gets one when written";

    qvPathsAnalysisProfileList read;
    ASSERT_TRUE(PathsAnalysisProfiles_LoadFile(file(), &read));
    ASSERT_EQ(2u, read.size());
    EXPECT_EQ(list[0].Header().GetID(), read[0].Header().GetID());
    EXPECT_STREQ("Catalogue", read[0].Name());
    EXPECT_EQ("/catalog/index.html", read[0].Root());
    EXPECT_EQ(7, read[0].Depth(qvPathsAnalysisProfile::kForward));
    EXPECT_EQ(0, read[0].Depth(2));
    EXPECT_EQ(500, read[0].MaxTableEntries);
    EXPECT_EQ(5, read[1].Depth(qvPathsAnalysisProfile::kForward)) << "the other depth keeps its default";
    EXPECT_EQ(4, read[1].Depth(2)) << "direction 2 is the reverse depth";
    EXPECT_NE(std::string::npos, qvtest::ReadFile(file()).find("; paths of the shop"));
}

TEST(PathsAnalysisProfile, ARootOf1300CharactersIsNotTaken) {
    qvPathsAnalysisProfile profile;
    profile.SetRoot("/kept.html");
    profile.SetRoot(std::string(qvPathsAnalysisProfile::kRootSize, 'x').c_str());
    EXPECT_EQ("/kept.html", profile.Root());
    profile.SetRoot(nullptr);
    EXPECT_EQ("/kept.html", profile.Root());
}

}  // namespace paths_analysis_profile_test
}  // namespace
ZAN_NAMESPACE_END
