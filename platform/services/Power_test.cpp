#include "platform/services/Power.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace qv::services;

TEST(Power, TheStandInRecordsRebootsAndCanRefuseThem) {
    const auto folder = std::filesystem::temp_directory_path() / ("qv-power-" + std::to_string(::getpid())) / "run";
    UsePowerStandIn(folder.string());
    ASSERT_TRUE(PowerStandInUsed());
    EXPECT_EQ(Reboot({"", "going down", 0, true}), 0);
    EXPECT_EQ(Reboot({"db1", "going down", 30, true}), 0);
    std::ifstream in(folder / "reboot-requested");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "local 0\ndb1 30\n");

    RefuseStandInReboots(EPERM);
    std::string reason;
    EXPECT_EQ(Reboot({"", "", 0, false}, &reason), EPERM);
    EXPECT_FALSE(reason.empty());
    // The settings are global to the process, so they are cleared for later tests.
    RefuseStandInReboots(0);
    UsePowerStandIn("");
    EXPECT_FALSE(PowerStandInUsed());
    std::filesystem::remove_all(folder.parent_path());
}

}  // namespace
