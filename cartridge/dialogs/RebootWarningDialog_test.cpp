/*
 * Tests the countdown without a Ui: requests enter through Queue and TakeRequests instead of a
 * posted message, and each call of Tick stands for one second. The reboot function is replaced by
 * one that records profile IDs in reboots_, so a test sees whether, when and for which profile a
 * reboot was asked for.
 */
#include "cartridge/dialogs/RebootWarningDialog.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace qvm;

LocalRebootRequest Request(int seconds, bool warning = true, uint32_t profile = 1) {
    LocalRebootRequest request;
    request.Action.RecoverRebootWarningTimer = seconds;
    request.Action.RecoverEnableWarning = warning;
    request.Action.RecoverRebootWarning = "Rebooting for profile " + std::to_string(profile);
    request.ProfileID = profile;
    return request;
}

class Countdown : public ::testing::Test {
protected:
    void SetUp() override {
        // Hidden first, so a window found visible later was shown by TakeRequests.
        window_.ShowWindow(false);
        window_.SetRebootForTesting([this](uint32_t profile) { reboots_.push_back(profile); });
    }
    void Send(const LocalRebootRequest& request) {
        window_.Queue(request);
        window_.TakeRequests();
    }
    // Ticks until the reboot or the limit; answers the ticks it took.
    int TicksUntilReboot(int limit) {
        // Ticks made before the call are not counted; -1 means that the limit passed without a
        // reboot.
        for (int i = 1; i <= limit; ++i) {
            window_.Tick();
            if (!reboots_.empty()) return i;
        }
        return -1;
    }
    RebootWarningDialog window_;
    std::vector<uint32_t> reboots_;
};

TEST_F(Countdown, ThirtySecondsShowTheWarningAndRebootOnTheThirtyFirstTick) {
    EXPECT_EQ(window_.caption(), "Warning: Server Reboot in Progress...");
    EXPECT_EQ(window_.secondsLeft(), 999);
    EXPECT_EQ(window_.Text(kRebootWarningLabel), "Reboot in");
    EXPECT_EQ(window_.Text(kRebootWarningUnit), "sec.");
    Send(Request(30));
    EXPECT_TRUE(window_.visible());
    EXPECT_TRUE(window_.counting());
    EXPECT_EQ(window_.Text(kRebootWarningText), "Rebooting for profile 1");
    EXPECT_EQ(window_.Text(kRebootWarningSeconds), "30");
    window_.Tick();
    EXPECT_EQ(window_.Text(kRebootWarningSeconds), "29");
    // One tick is already spent: from 29, another 29 reach 0 and the thirtieth passes below it.
    EXPECT_EQ(TicksUntilReboot(40), 30);
    EXPECT_EQ(reboots_, std::vector<uint32_t>{1});
    EXPECT_FALSE(window_.visible());
    EXPECT_FALSE(window_.counting());
    EXPECT_EQ(window_.secondsLeft(), 999);
}

TEST_F(Countdown, ASecondRequestNeverLengthensTheCountdown) {
    Send(Request(60, true, 1));
    // Five ticks leave 55, so the request for 20 shortens the countdown and the later one for 60
    // does not change it.
    for (int i = 0; i < 5; ++i) window_.Tick();
    Send(Request(20, true, 2));
    EXPECT_EQ(window_.secondsLeft(), 20);
    Send(Request(60, true, 3));
    EXPECT_EQ(window_.secondsLeft(), 20);
    EXPECT_EQ(TicksUntilReboot(100), 21);
    // The last request's profile asks for the reboot.
    EXPECT_EQ(reboots_, std::vector<uint32_t>{3});
}

TEST_F(Countdown, CancelStopsItAndNoRebootFollows) {
    Send(Request(10));
    window_.Tick();
    window_.Command(qv::ui::IDCANCEL, qv::ui::BN_CLICKED);
    EXPECT_FALSE(window_.visible());
    EXPECT_FALSE(window_.counting());
    EXPECT_EQ(window_.secondsLeft(), 999);
    EXPECT_EQ(TicksUntilReboot(20), -1);
}

TEST_F(Countdown, WithoutDisplayWarningTheCountdownRunsHidden) {
    Send(Request(10, false));
    EXPECT_FALSE(window_.visible());
    EXPECT_TRUE(window_.counting());
    // TakeRequests sets the text only for a request that shows its warning, so the constructor's
    // text remains.
    EXPECT_EQ(window_.Text(kRebootWarningText), "Warning Text");
    EXPECT_EQ(TicksUntilReboot(20), 11);
}

}  // namespace
