/*
 * Checks the state files on a real temporary folder. One half writes files by hand and has
 * TakeStateFiles read and delete them; the other asks NewStateFileName for names while the folder
 * fills up. No reboot is asked for here.
 */
#include "cartridge/engine/RebootState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cartridge/CartridgeTestFixture.h"

namespace {

using namespace qvm;
namespace fs = std::filesystem;

class StateFiles : public ::testing::Test {
protected:
    // Binary mode keeps the line feeds and the garbage bytes on disk just as the test gives them.
    std::string Put(const std::string& name, const std::string& text) {
        const std::string path = (fs::path(dir_.path()) / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    qvtest::TempDir dir_;
};

TEST_F(StateFiles, EveryFileIsReadWithItsDefaultsInNameOrderAndDeleted) {
    Put("lert0002.msf", "[MonitorState]\nProfileID=7\nLastState=0\nLastPollState=0\nLastRecoveryAction=2\n"
                        "LastRecoveryActionAttempt=1\n");
    Put("lert0000.msf", "[MonitorState]\nProfileID=7\nLastState=3\n");
    Put("lert0001.msf", "[Other]\nProfileID=9\n");
    // The length 11 (three raw bytes and the eight of " garbage") is needed: without it the string
    // would end at its leading zero byte and the file would be empty. The upper-case ending must
    // match too.
    Put("lert0003.MSF", std::string("\x00\x01\xff garbage", 11));
    Put("keep.txt", "[MonitorState]\nProfileID=1\n");
    const std::vector<MonitorStateRecord> records = TakeStateFiles(dir_.path());
    ASSERT_EQ(records.size(), 4u);
    // The first of two files of one profile comes first.
    EXPECT_EQ(records[0].ProfileID, 7u);
    EXPECT_EQ(records[0].LastState, 3u);
    // The file has no LastPollState line, so this 5 is the default, as for LastState in
    // records[1].
    EXPECT_EQ(records[0].LastPollState, 5u);
    EXPECT_EQ(records[1].ProfileID, 0u);
    EXPECT_EQ(records[1].LastState, 5u);
    EXPECT_EQ(records[2].LastRecoveryAction, 2u);
    EXPECT_EQ(records[2].LastRecoveryActionAttempt, 1u);
    EXPECT_EQ(records[3].ProfileID, 0u);
    EXPECT_EQ(records[3].LastPollState, 5u);
    // Only the state files went.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"keep.txt"});
}

TEST_F(StateFiles, NamesGoOnPastTheFourDigits) {
    std::string path;
    ASSERT_TRUE(NewStateFileName(dir_.path(), &path));
    EXPECT_EQ(fs::path(path).filename(), "lert0000.msf");
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "lert%04d.msf", i);
        std::ofstream(fs::path(dir_.path()) / name);
    }
    // A gap is filled first: lert0042 is handed out again before any name past lert9999.
    fs::remove(fs::path(dir_.path()) / "lert0042.msf");
    ASSERT_TRUE(NewStateFileName(dir_.path(), &path));
    EXPECT_EQ(fs::path(path).filename(), "lert0042.msf");
    std::ofstream(fs::path(dir_.path()) / "lert0042.msf");
    ASSERT_TRUE(NewStateFileName(dir_.path(), &path));
    EXPECT_EQ(fs::path(path).filename(), "lert10000.msf");
    EXPECT_FALSE(NewStateFileName((fs::path(dir_.path()) / "missing").string(), &path));
}

}  // namespace
