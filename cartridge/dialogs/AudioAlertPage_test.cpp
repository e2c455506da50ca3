/*
 * Drives the Audio Alert page through a scripted user interface and checks both the controls and
 * the profile behind them. The tests cover opening, enabling, saving with validation, the spins,
 * the file chooser, the Test button and the check of a page that was not visited. Stored values
 * have to be set before Open, because the page reads them when it is shown. Message boxes, chooser
 * requests and button presses go through the fixture's script, whose answers must be queued before
 * the click that uses them.
 */
#include "cartridge/dialogs/AudioAlertPage.h"

#include <gtest/gtest.h>

#include "cartridge/alerts/AlertConfig.h"
#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/dialogs/DetailPageTestFixture.h"
#include "cartridge/dialogs/GeneralPage.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/engine/AlertCartridge.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// Adds the alert queues and shortcuts for opening the page, reaching the profile's audio settings
// and sending input to the page.
class AudioAlertPageTest : public qvmtest::DetailPageTest {
protected:
    void SetUp() override {
        DetailPageTest::SetUp();
        // Queues that take test alerts but do not run: the Test Alert
        // Status dialog closes at once.
        TheCartridge()->CreateAlertQueues();
    }
    // The sheet is started first, since its mode decides whether a refusal names a page of the
    // edit sheet or of the wizard.
    std::unique_ptr<Dialog> Open(int mode = kEditMode) {
        profile.StartSheet(mode);
        return Show(kAudioAlertDialog, AudioAlertPageDlgProc);
    }
    // Refers to the profile's own settings and not to a copy, so tests can both prepare and
    // inspect them through it.
    AudioAlert& Audio() { return *profile.GetAlertConfig()->GetAudioAlert(); }
    // Acts as the user would, so the page's command handler runs and updates the controls. An
    // empty answer from ApplyInput means success. A failed ASSERT leaves only this helper, and the
    // calling test goes on.
    void Input(Dialog& page, int id, const std::string& action, const std::string& value = {}) {
        ASSERT_EQ(page.ApplyInput(qv::ui::Input{id, action, value}), "") << id << " " << action << " " << value;
    }
};

TEST_F(AudioAlertPageTest, ANewAudioAlertOpensOnTheBeepForTwentySecondsWithTheDefaultWaveShown) {
    auto page = Open();
    EXPECT_EQ(page->Check(kAudioEnableCheck), 0);
    EXPECT_EQ(page->Check(kSystemBeepRadio), 1);
    EXPECT_EQ(page->Check(kWaveFileRadio), 0);
    EXPECT_EQ(page->Check(kSoundForRadio), 1);
    EXPECT_EQ(page->Check(kRepeatRadio), 0);
    // The loop count and the seconds are both filled in, although only one of them applies at a
    // time.
    EXPECT_EQ(page->Text(kLoopEdit), "10");
    EXPECT_EQ(page->Text(kSecondsEdit), "20");
    // The settings get the shipped alarm at once, and the edit shows it.
    EXPECT_EQ(Audio().GetFile(), Cartridge("alarm.wav"));
    EXPECT_EQ(page->Text(kWaveFileEdit), Cartridge("alarm.wav"));
    // Audio off: everything but the enable box is disabled, Test included.
    for (int id : {kSystemBeepRadio, kWaveFileRadio, kWaveFileEdit, kWaveBrowseButton, kSoundForRadio, kSecondsEdit,
                   kRepeatRadio, kLoopEdit, kAlertTestButton})
        EXPECT_FALSE(page->control(id)->enabled) << id;

    // Turning audio on enables only the edits that belong to the chosen radios, here the seconds.
    Input(*page, kAudioEnableCheck, "check", "1");
    EXPECT_TRUE(page->control(kAlertTestButton)->enabled);
    EXPECT_FALSE(page->control(kWaveFileEdit)->enabled) << "the beep needs no file";
    EXPECT_TRUE(page->control(kSecondsEdit)->enabled);
    EXPECT_FALSE(page->control(kLoopEdit)->enabled);
    // One click on each radio must also clear its partner, because the page's handler writes both
    // radios of a pair.
    Input(*page, kWaveFileRadio, "check");
    Input(*page, kRepeatRadio, "check");
    EXPECT_EQ(page->Check(kSystemBeepRadio), 0);
    EXPECT_EQ(page->Check(kSoundForRadio), 0);
    EXPECT_TRUE(page->control(kWaveFileEdit)->enabled);
    EXPECT_TRUE(page->control(kLoopEdit)->enabled);
    EXPECT_FALSE(page->control(kSecondsSpin)->enabled);
}

// The values 3 and 7 differ from the 10 and 20 of a new alert, and the file is not empty, so a
// default slipping through would show.
TEST_F(AudioAlertPageTest, StoredSettingsAreShownAsTheyAre) {
    profile.GetAlertConfig()->SetAudioEnabled(true);
    Audio().SetPlayMode(1);
    Audio().SetFile("/srv/sounds/ring.wav");
    Audio().SetTimeMode(1);
    Audio().LoopTime = 3;
    Audio().SecondsTime = 7;
    auto page = Open();
    EXPECT_EQ(page->Check(kAudioEnableCheck), 1);
    EXPECT_EQ(page->Check(kWaveFileRadio), 1);
    EXPECT_EQ(page->Check(kRepeatRadio), 1);
    EXPECT_EQ(page->Text(kWaveFileEdit), "/srv/sounds/ring.wav");
    EXPECT_EQ(page->Text(kLoopEdit), "3");
    EXPECT_EQ(page->Text(kSecondsEdit), "7");
}

// The cases sit on and just past the limits: 30 and 31 loops, 120 and 121 seconds, plus 0 and an
// empty edit. Others put a bad value in the duration that is not chosen, or switch audio off, to
// show that such values are ignored.
TEST_F(AudioAlertPageTest, TheValidatorRefusesTheFieldThatFailsAndOnlyForTheChosenDuration) {
    struct Case {
        const char* name;
        bool enabled, wave, repeat;
        const char* file;
        const char* loops;
        const char* seconds;
        const char* message;  // "" passes
        int focus;
    } cases[] = {
        {"wave without a file", true, true, false, "", "10", "20", "You must enter a wave file name.", kWaveFileEdit},
        {"repeat 0", true, false, true, "", "0", "20", "You must enter a valid loop count (1 - 30).", kLoopEdit},
        {"repeat 31", true, false, true, "", "31", "20", "You must enter a valid loop count (1 - 30).", kLoopEdit},
        {"repeat empty", true, false, true, "", "", "20", "You must enter a valid loop count (1 - 30).", kLoopEdit},
        {"repeat 30, seconds not chosen", true, false, true, "", "30", "999", "", 0},
        {"sound for 121", true, false, false, "", "10", "121", "You must enter a valid duration (1 - 120).",
         kSecondsEdit},
        {"sound for 0", true, true, false, "/a.wav", "10", "0", "You must enter a valid duration (1 - 120).",
         kSecondsEdit},
        {"sound for 120, loops not chosen", true, false, false, "", "0", "120", "", 0},
        {"the beep needs no file", true, false, false, "", "10", "1", "", 0},
        {"audio off checks nothing", false, true, true, "", "0", "0", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile carries over from case to case, so each case sets all the controls that
        // SaveAudioPage reads.
        auto page = Open();
        page->SetCheck(kAudioEnableCheck, c.enabled ? 1 : 0);
        // Set directly rather than by a click, so both radios of each pair have to be written
        // here.
        page->SetCheck(kSystemBeepRadio, c.wave ? 0 : 1);
        page->SetCheck(kWaveFileRadio, c.wave ? 1 : 0);
        page->SetCheck(kRepeatRadio, c.repeat ? 1 : 0);
        page->SetCheck(kSoundForRadio, c.repeat ? 0 : 1);
        page->SetText(kWaveFileEdit, c.file);
        page->SetText(kLoopEdit, c.loops);
        page->SetText(kSecondsEdit, c.seconds);
        AlertConfig& config = *profile.GetAlertConfig();
        // The validator reads the configuration, so the controls must be saved into it first.
        SaveAudioPage(*page, config);
        const bool expectPass = std::string(c.message).empty();
        EXPECT_EQ(ValidateAudioPage(*page, config, kEditMode), expectPass);
        // Also proves that a passing case shows no box at all.
        EXPECT_EQ(TakeBox(), expectPass ? "0 boxes" : std::string(kInvalidProfileData) + ": " + c.message);
        if (!expectPass) {
            EXPECT_EQ(page->focus(), c.focus);
        }
        // Leftover boxes would be counted in the next case.
        script.boxes.clear();
    }
}

TEST_F(AudioAlertPageTest, TheSpinsStayWithinTheirRanges) {
    auto page = Open();
    Input(*page, kAudioEnableCheck, "check", "1");
    Input(*page, kRepeatRadio, "check");
    // Starts on the limit itself: up from 30 must stay at 30, and the step down to 29 shows that
    // the spin does work.
    page->SetText(kLoopEdit, "30");
    Input(*page, kLoopSpin, "spin", "up");
    EXPECT_EQ(page->Text(kLoopEdit), "30");
    Input(*page, kLoopSpin, "spin", "down");
    EXPECT_EQ(page->Text(kLoopEdit), "29");
    Input(*page, kSoundForRadio, "check");
    page->SetText(kSecondsEdit, "1");
    Input(*page, kSecondsSpin, "spin", "down");
    EXPECT_EQ(page->Text(kSecondsEdit), "1");
    page->SetText(kSecondsEdit, "120");
    Input(*page, kSecondsSpin, "spin", "up");
    EXPECT_EQ(page->Text(kSecondsEdit), "120");
}

TEST_F(AudioAlertPageTest, BrowseStartsInTheFolderOfTheEditsPathOrTheCartridgesProposingDefaultWav) {
    auto page = Open();
    Input(*page, kAudioEnableCheck, "check", "1");
    Input(*page, kWaveFileRadio, "check");
    page->SetText(kWaveFileEdit, "/srv/sounds/ring.wav");
    // An empty answer plays the user cancelling the chooser.
    script.chosen.push_back(std::nullopt);
    Input(*page, kWaveBrowseButton, "click");
    page->SetText(kWaveFileEdit, "c:\\sounds\\ring.wav");
    script.chosen.push_back(std::nullopt);
    Input(*page, kWaveBrowseButton, "click");
    page->SetText(kWaveFileEdit, "");
    script.chosen.push_back(std::string("/srv/sounds/bell.wav"));
    Input(*page, kWaveBrowseButton, "click");
    // One request was recorded for each click, in order, so all three can be compared at the end.
    ASSERT_EQ(script.files.size(), 3u);
    EXPECT_EQ(script.files[0].folder, "/srv/sounds");
    EXPECT_EQ(script.files[0].name, "ring.wav");
    EXPECT_EQ(script.files[0].title, "Select a WAV file");
    // Backslash paths have to be split on every platform, not only where they are native.
    EXPECT_EQ(script.files[1].folder, "c:\\sounds");
    EXPECT_EQ(script.files[1].name, "ring.wav");
    EXPECT_EQ(script.files[2].folder, Cartridge());
    EXPECT_EQ(script.files[2].name, "default.wav");
    // Cancel changed nothing; a choice replaces the edit.
    EXPECT_EQ(page->Text(kWaveFileEdit), "/srv/sounds/bell.wav");
}

TEST_F(AudioAlertPageTest, TestQueuesACopyOfTheShownSettingsOnlyWhenTheyPass) {
    AlertQueue* queue = TheCartridge()->GetAudioQueue();
    ASSERT_NE(queue, nullptr);
    // Email is switched on in the profile so that the test would notice an email alert going out
    // with the audio one.
    profile.GetAlertConfig()->SetEmailEnabled(true);
    auto page = Open();
    Input(*page, kAudioEnableCheck, "check", "1");
    Input(*page, kWaveFileRadio, "check");
    // An empty wave file must be refused before anything reaches the queue.
    page->SetText(kWaveFileEdit, "");
    Input(*page, kAlertTestButton, "click");
    EXPECT_EQ(TakeBox(), std::string(kInvalidProfileData) + ": You must enter a wave file name.");
    EXPECT_FALSE(queue->TestPending());

    page->SetText(kWaveFileEdit, Cartridge("alarm.wav"));
    script.Press("OK");  // closes the Test Alert Status dialog
    Input(*page, kAlertTestButton, "click");
    EXPECT_TRUE(script.Finished()) << script.error();
    // The queue is not running, so the test alert stays pending and can be seen here.
    EXPECT_TRUE(queue->TestPending());
    EXPECT_FALSE(TheCartridge()->GetEmailQueue()->TestPending()) << "only the audio alert is tested";
    // The profile's own settings are untouched by the test.
    EXPECT_FALSE(profile.GetAlertConfig()->IsAudioEnabled());
    EXPECT_TRUE(profile.GetAlertConfig()->IsEmailEnabled());
    // The page showed the wave file when Test was clicked, so a 0 here proves that the save went
    // to the copy.
    EXPECT_EQ(Audio().GetPlayMode(), 0);
}

TEST_F(AudioAlertPageTest, TheWholeProfileCheckRefusesStoredAudioSettingsOfAnUnvisitedPage) {
    // The description and the type are filled in so that the audio settings are what the check
    // refuses.
    profile.SetDescription("Root disk");
    profile.GetSettings()->SetType(kDiskSpace);
    profile.GetAlertConfig()->SetAudioEnabled(true);
    Audio().SetPlayMode(1);
    Audio().SetFile("");
    profile.StartSheet(kEditMode);
    Dialog general(kGeneralEditDialog, "General");
    ASSERT_TRUE(general.Create(&host, reinterpret_cast<intptr_t>(&profile)));
    // Shown alone, the General page keeps the sheet's state itself.
    SheetStateOf(general).TypePageVisited = true;
    EXPECT_FALSE(ValidateProfile(general, profile));
    EXPECT_EQ(TakeBox(), std::string(kInvalidProfileData) + ": You must enter a wave file name.");

    // With a file named, the check moves on to the duration, where 31 loops are one too many.
    Audio().SetFile("/a.wav");
    Audio().SetTimeMode(1);
    Audio().LoopTime = 31;
    EXPECT_FALSE(ValidateProfile(general, profile));
    EXPECT_EQ(TakeBox(), std::string(kInvalidProfileData) + ": You must enter a valid loop count (1 - 30).");

    // Once the page was shown its own OK checks it, not the General page.
    SheetStateOf(general).AudioPageVisited = true;
    // The stored count is still 31; only the visited flag makes the check pass.
    EXPECT_TRUE(ValidateProfile(general, profile)) << TakeBox();
}

}  // namespace
