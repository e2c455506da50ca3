// The profile-set exports of the streaming-media engine: profiles live in
// the registration's data folder, the enumeration carries the host's value
// of each profile it already holds, deletion takes the ".DIR" list and the
// ".qvc" cache with the file, and new names count ".slp" files only.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/EngineTestFixture.h"
#include "platform/secret/Secret.h"
#include "profile/AnalysisProfile.h"
#include "zanthor/ProfileSet.h"

// Puts profile files into a registered engine's data folder and drives the exported calls that
// enumerate, fetch, delete and name them. Registration comes first because dataFolder() belongs to
// it, and it is undone after each test. The enumeration keeps its position between calls, so a
// caller has to go on until it gets null before it can count on starting with the first file
// again.
ZAN_NAMESPACE_BEGIN
namespace {

namespace fs = std::filesystem;

class StreamProfileSet : public EngineTestFixture {
protected:
    void SetUp() override {
        EngineTestFixture::SetUp();
        qv::secret::SetKeyFile(dir / "secret.key");
        ASSERT_EQ(0, Register());
    }
    void TearDown() override {
        engine.DeRegister(0);
        qv::secret::SetKeyFile("");
    }

    // The shortest content the tests load as a profile: a version, a web-log path and one filter.
    // The path matters because loading turns it into the Pendravoll server entry that the
    // enumeration test looks for.
    void WriteProfile(const std::string& fileName, const std::string& description) {
        qvtest::WriteFile(dataFolder() + fileName, "[Profile]\r\nVersion=5\r\nDescription=" + description +
                                                       "\r\nWebLogPath=http://h/" + description +
                                                       ".log\r\n[Filter1]\r\nName=All\r\nFilterType=include\r\n");
    }
};

// Of the five files three are returned: the damaged one is skipped without ending the enumeration,
// and the .wlp file has the wrong extension.
TEST_F(StreamProfileSet, EnumerationCarriesTheHostsValuesAndStartsAgainAfterNull) {
    WriteProfile("00000001.slp", "One");
    WriteProfile("00000002.slp", "Two");
    qvtest::WriteFile(dataFolder() + "00000003.slp", "damaged, no profile");
    WriteProfile("00000004.slp", "Four");
    WriteProfile("00000005.wlp", "Web");

    // The host holds profiles 2 and 4 with values of its own.
    ProfilePtr held2(AnalysisProfile_New()), held4(AnalysisProfile_New()), other(AnalysisProfile_New());
    std::strcpy(held2->Name, "00000002");
    std::strcpy(held2->Extension, "slp");
    held2->HostValue = 222;
    std::strcpy(held4->Name, "00000004");
    // Upper case on purpose: the held profile has to match the file's lower-case slp.
    std::strcpy(held4->Extension, "SLP");
    held4->HostValue = 444;
    std::strcpy(other->Name, "00000009");
    std::strcpy(other->Extension, "slp");
    other->HostValue = 999;
    // The profile that matches no file stands first, so a value taken by position would show up as
    // 999 at the first file.
    AnalysisProfile* held[] = {other.get(), held2.get(), held4.get()};

    struct Seen {
        std::string name;
        uint32_t hostValue;
    };
    std::vector<Seen> seen;
    for (int i = 0; i < 3; ++i) {
        // The number of held profiles travels in a pointer-sized argument, hence the cast of 3.
        // The returned profile belongs to the caller, and ProfilePtr frees it.
        ProfilePtr p(LogGetNextProfile(held, reinterpret_cast<void*>(uintptr_t{3}), nullptr));
        ASSERT_NE(nullptr, p) << i;
        EXPECT_EQ(0, +p->FastRefresh);
        EXPECT_EQ(nullptr, +p->FleetbaseConnection);
        EXPECT_STREQ("Pendravoll", p->Servers.Items[p->Servers.Count - 1]->Name);
        seen.push_back({p->Name, +p->HostValue});
    }
    // This call uses up the null that ends the round; the next call below begins a new one.
    EXPECT_EQ(nullptr, LogGetNextProfile(held, reinterpret_cast<void*>(uintptr_t{3}), nullptr));
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ("00000001", seen[0].name);
    EXPECT_EQ(0u, seen[0].hostValue);
    EXPECT_EQ("00000002", seen[1].name);
    EXPECT_EQ(222u, seen[1].hostValue);
    EXPECT_EQ("00000004", seen[2].name);
    EXPECT_EQ(444u, seen[2].hostValue);

    // Without an array no values; after null the first file again.
    ProfilePtr first(LogGetNextProfile(nullptr, nullptr, nullptr));
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("00000001", first->Name);
    EXPECT_EQ(0u, +first->HostValue);
}

// Files with the neighbouring name 00000008 lie beside those to be deleted, so a deletion that
// went by extension or folder instead of by name would be noticed.
TEST_F(StreamProfileSet, GetSetReadsTheDataFolderAndDeleteTakesTheListAndTheCache) {
    WriteProfile("00000007.slp", "Seven");
    qvtest::WriteFile(dataFolder() + "00000007.DIR", "x\r\n");
    qvtest::WriteFile(dataFolder() + "00000008.DIR", "x\r\n");
    fs::create_directories(dataFolder() + "cache");
    qvtest::WriteFile(dataFolder() + "cache/00000007.qvc", "x\r\n");
    qvtest::WriteFile(dataFolder() + "cache/00000008.qvc", "x\r\n");

    ProfilePtr p(ZAN_GetSet("00000007.slp"));
    ASSERT_NE(nullptr, p);
    EXPECT_STREQ("Seven", p->Description);
    char path[ANALYSISPROFILE_PATH_SIZE];
    EXPECT_EQ(dataFolder() + "00000007.slp", BuildLogProfileFilename(path, p.get()));
    EXPECT_EQ(app() + "qvm_stream/datfiles/00000007.slp", ConstructAnalysisProfilePath(path, p.get()));

    int32_t counter = 0, changed = 0;
    // The first query brings counter up to date, so the change reported by the second one can come
    // only from the deletion in between.
    ZAN_QuerySetListChange(&counter, &changed, 0);
    EXPECT_EQ(PROFILESET_OK, ZAN_DeleteSet(p.get(), "00000007.slp", 0, 0));
    EXPECT_FALSE(fs::exists(dataFolder() + "00000007.slp"));
    EXPECT_FALSE(fs::exists(dataFolder() + "00000007.DIR"));
    EXPECT_FALSE(fs::exists(dataFolder() + "cache/00000007.qvc"));
    EXPECT_TRUE(fs::exists(dataFolder() + "00000008.DIR"));
    EXPECT_TRUE(fs::exists(dataFolder() + "cache/00000008.qvc"));
    ZAN_QuerySetListChange(&counter, &changed, 0);
    EXPECT_EQ(1, changed);
    EXPECT_EQ(nullptr, ZAN_GetSet("00000007.slp"));
}

// Names are hex numbers, and the next one is the highest .slp name plus one: 0A + 1 = 0B. It does
// not fill gaps, or 00000001 would be chosen, and counting the .wlp file would give 00000010.
TEST_F(StreamProfileSet, NewNamesCountTheProfileFilesOnly) {
    WriteProfile("00000009.slp", "Nine");
    WriteProfile("0000000A.slp", "Ten");
    qvtest::WriteFile(dataFolder() + "0000000F.wlp", "x");
    qvtest::WriteFile(dataFolder() + "0000000E.txt", "x");
    char path[ANALYSISPROFILE_PATH_SIZE], name[ANALYSISPROFILE_NAME_SIZE], extension[ANALYSISPROFILE_EXTENSION_SIZE];
    // The full path is returned, while the name and the extension come back separately through the
    // other two buffers.
    EXPECT_STREQ((dataFolder() + "0000000B.slp").c_str(), BuildUniqueZanthFileName(path, name, extension));
    EXPECT_STREQ("0000000B", name);
    EXPECT_STREQ("slp", extension);
}

}  // namespace
ZAN_NAMESPACE_END
