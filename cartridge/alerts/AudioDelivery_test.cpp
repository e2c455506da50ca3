/*
 * Runs AudioAlert::Deliver against a recorded output with a simulated clock, and checks which
 * sounds are asked for, when, and which notices go out. The fixture installs the output and a
 * notice sink around each test, and Alert() builds the settings that the tests vary. Setting a
 * result on output_ makes plays, loop starts or beeps fail. Events carry the clock's time, so an
 * expected list pins order and timing together.
 */
#include "cartridge/alerts/AudioDelivery.h"

#include <gtest/gtest.h>

#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/alerts/AudioAlert.h"

namespace {

using namespace qvm;
using qv::sound::Result;

// Records what the delivery plays, on a clock that moves only by the
// delivery's own pauses (and by a play's length).
class RecordingOutput : public AudioOutput {
public:
    Result Play(const std::string&, std::string*) override {
        // The event is stamped before the clock moves, so it shows when the play began. With
        // playMs at 0, repeated plays all carry the same time.
        events.push_back("play@" + std::to_string(now));
        now += playMs;
        return playResult;
    }
    Result StartLoop(const std::string&, std::string*) override {
        events.push_back("start@" + std::to_string(now));
        return startResult;
    }
    Result StopLoop(std::string*) override {
        events.push_back("stop@" + std::to_string(now));
        return Result::kOk;
    }
    Result Beep(int32_t soundId, std::string*) override {
        events.push_back("beep" + std::to_string(soundId) + "@" + std::to_string(now));
        return beepResult;
    }
    uint64_t NowMs() override { return now; }
    // Advancing the clock here is what ends the loops that run for seconds; no real time passes.
    void Sleep(int ms) override { now += static_cast<uint64_t>(ms); }

    std::vector<std::string> events;
    // A start other than 0 shows that the delivery measures from its own beginning: 20 seconds end
    // at 21000, not at 20000.
    uint64_t now = 1000;
    uint64_t playMs = 0;
    Result playResult = Result::kOk, startResult = Result::kOk, beepResult = Result::kOk;
};

class AudioDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be true before a delivery, or stop() ends the loops before their first play or
        // beep.
        ServiceRunning = true;
        TestCancelFlag = false;
        SetAudioOutputForTesting(&output_);
        SetAlertNoticeSinkForTesting([this](const AlertNoticeEvent& e) { notices_.push_back(e); });
    }
    // The sink captures this and the output is a member, so both are taken out before the fixture
    // is destroyed.
    void TearDown() override {
        SetAudioOutputForTesting(nullptr);
        SetAlertNoticeSinkForTesting(nullptr);
        ServiceRunning = false;
    }
    // TestMode stays false, which sends errors to the Alert Errors window that Errors() expects; a
    // test of test mode sets it afterwards.
    static AudioAlert Alert(int32_t playMode, int32_t timeMode, int32_t loops, int32_t seconds) {
        AudioAlert a;
        a.PlayMode = playMode;
        a.File = "/sounds/alarm.wav";
        a.SoundID = 48;
        a.TimeMode = timeMode;
        a.LoopTime = loops;
        a.SecondsTime = seconds;
        a.SetProfileName("Mail server");
        return a;
    }
    // Window, message and profile are checked while collecting, so callers need to compare only
    // the texts. Progress notices are passed over.
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const auto& n : notices_)
            if (n.kind == StatusNotice::kError) {
                EXPECT_EQ(n.window, AlertWindow::kAlertErrors);
                EXPECT_EQ(n.message, WM_ALERT_AUDIO_STATUS);
                EXPECT_EQ(n.profile, "Mail server");
                out.push_back(n.text);
            }
        return out;
    }
    // The events whose name begins with prefix.
    size_t Count(const std::string& prefix) const {
        size_t n = 0;
        // rfind with position 0 can match only at the start of the text, and the comparison adds 1
        // or 0 to the count.
        for (const auto& e : output_.events) n += e.rfind(prefix, 0) == 0;
        return n;
    }

    RecordingOutput output_;
    std::vector<AlertNoticeEvent> notices_;
};

TEST_F(AudioDeliveryTest, RepeatAndSecondsModesPlayAndBeepAsOftenAndAsLongAsSet) {
    struct Case {
        const char* name;
        // Each case also sets the limit that its mode must ignore: "three plays" has 20 seconds as
        // well, and the 20-second wave has 10 loops.
        int32_t playMode, timeMode, loops, seconds;
        std::vector<std::string> events;
    } cases[] = {
        {"three plays", 1, 1, 3, 20, {"play@1000", "play@1000", "play@1000"}},
        {"no plays with Duration 0", 1, 1, 0, 20, {}},
        {"no beeps with Duration 0", 0, 1, 0, 20, {}},
        {"a wave for 0 seconds starts and stops at once", 1, 0, 10, 0, {"start@1000", "stop@1000"}},
        {"a wave for 20 whole seconds", 1, 0, 10, 20, {"start@1000", "stop@21000"}},
        {"two beeps 500 ms apart", 0, 1, 2, 20, {"beep48@1000", "beep48@1500"}},
        {"a wave mode without a file beeps", 2, 1, 1, 20, {"beep48@1000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output is shared by all cases, so events and clock are reset to make each expected
        // list start at 1000.
        output_.events.clear();
        output_.now = 1000;
        AudioAlert alert = Alert(c.playMode, c.timeMode, c.loops, c.seconds);
        // Play mode 2 marks the case without a file. Deliver takes a mode other than 0 as wave, so
        // only the empty File leads it to beep.
        if (c.playMode == 2) alert.File.clear();
        EXPECT_TRUE(alert.Deliver());
        EXPECT_EQ(output_.events, c.events);
    }
    EXPECT_TRUE(notices_.empty()) << "a delivery outside test mode without errors says nothing";
}

TEST_F(AudioDeliveryTest, SecondsModeBeepsEvery500MsUntil20WholeSeconds) {
    AudioAlert alert = Alert(0, 0, 10, 20);
    EXPECT_TRUE(alert.Deliver());
    // Beeps fall every 500 ms from 1000 to 20500, which makes 40. The last pause brings the clock
    // to 21000, 20 whole seconds after the start, and the loop ends.
    EXPECT_EQ(Count("beep"), 40u);
    EXPECT_EQ(output_.events.back(), "beep48@20500");
    EXPECT_EQ(output_.now, 21000u);
}

TEST_F(AudioDeliveryTest, FailedPlaysAndBeepsCountAsAttemptsAndAreEachReported) {
    // kFileError does not count as a lost device, so the loop runs to its full count with one
    // notice per attempt.
    output_.playResult = Result::kFileError;
    AudioAlert wave = Alert(1, 1, 3, 20);
    EXPECT_FALSE(wave.Deliver());
    EXPECT_EQ(Count("play"), 3u) << "three plays even when they fail";
    EXPECT_EQ(Errors(), std::vector<std::string>(3, "Error starting wave file!"));

    // A beep that keeps failing ends with the count instead of going on.
    notices_.clear();
    output_.events.clear();
    output_.beepResult = Result::kFileError;
    AudioAlert beep = Alert(0, 1, 4, 20);
    EXPECT_FALSE(beep.Deliver());
    EXPECT_EQ(Count("beep"), 4u);
    EXPECT_EQ(Errors(), std::vector<std::string>(4, "Error executing message beep!"));
}

TEST_F(AudioDeliveryTest, ADeviceThatCannotPlayIsOneErrorPerAlert) {
    struct Case {
        const char* name;
        int32_t playMode, timeMode;
        const char* error;
    } cases[] = {
        {"repeated wave", 1, 1, "Error starting wave file!"},
        {"looping wave", 1, 0, "Error starting wave file!"},
        {"repeated beep", 0, 1, "Error executing message beep!"},
        {"beeps for seconds", 0, 0, "Error executing message beep!"},
    };
    // All three results fail, so each of the four cases meets the device error at its first call,
    // whichever loop it takes. Ten loops or 20 seconds would leave room for more events.
    output_.playResult = output_.startResult = output_.beepResult = Result::kDeviceError;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices_.clear();
        output_.events.clear();
        AudioAlert alert = Alert(c.playMode, c.timeMode, 10, 20);
        EXPECT_FALSE(alert.Deliver());
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
        EXPECT_EQ(output_.events.size(), 1u) << "nothing to stop when the loop never started";
    }
}

TEST_F(AudioDeliveryTest, TheServiceStopEndsADeliveryAndATestSaysHowItEnded) {
    ServiceRunning = false;
    AudioAlert stopped = Alert(1, 1, 5, 20);
    stopped.Deliver();
    EXPECT_TRUE(output_.events.empty());

    ServiceRunning = true;
    output_.playResult = Result::kFileError;
    AudioAlert test = Alert(1, 1, 1, 20);
    test.TestMode = true;
    EXPECT_FALSE(test.Deliver());
    std::vector<std::string> texts;
    for (const auto& n : notices_) {
        EXPECT_EQ(n.window, AlertWindow::kTestStatus);
        // A notice whose kind is 0 is written as message and parameter, so the begin and end
        // messages can be checked in one list with the texts.
        texts.push_back(n.kind ? n.text : std::to_string(n.message) + ":" + std::to_string(n.param));
    }
    // The single play fails on the file, so its error comes between the opening text and the
    // result, and the end message comes last.
    EXPECT_EQ(texts, (std::vector<std::string>{"5034:2", "Generating audio alert...", "Error starting wave file!",
                                               "Error generating audio alert", "Audio alert done.", "5035:2"}));
}

}  // namespace
