#include "cartridge/dialogs/RecoveryPage.h"

#include <gtest/gtest.h>

#include "cartridge/CartridgeTestFixture.h"
#include "cartridge/dialogs/ExecuteProgramDialog.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/RecoveryActionFields.h"
#include "cartridge/dialogs/RestartServiceDialog.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/services/ServiceManager.h"
#include "platform/services/UnitList.h"
#include "platform/ui/ScriptPresenter.h"
#include "platform/ui/Ui.h"

namespace {
namespace recovery_page_test {

using namespace qv::ui;
using namespace qvm;

// Answers every message box outside a modal loop with its default button
// and keeps them.
class BoxRecorder : public Presenter {
public:
    int MessageBox(Ui&, const MessageBoxRequest& request) override {
        // Title and text are joined so that one string comparison checks both, as in "Invalid
        // Profile Data: You must ...".
        boxes.push_back(request.title + ": " + request.text);
        return request.DefaultAnswer();
    }
    std::vector<std::string> boxes;
};

// A service manager that does not answer.
class NoServiceManager : public qv::services::TableServiceBackend {
public:
    // The rest of the table backend is kept, so a list filled while this is installed differs only
    // by the manager not answering.
    bool Available() override { return false; }
};

// Installs the script as the default presenter and a DNS profile, a type that is not event-driven,
// so the later attempts and the resend row are visible unless a test sets another type.
class RecoveryPageTest : public qvmtest::CartridgeTest {
protected:
    void SetUp() override {
        CartridgeTest::SetUp();
        Attach();
        ui.SetPresenter(&script);
        qv::services::SetServiceBackendForTesting(&services);
        qv::services::SetUnitListerForTesting(&units);
        units.Add("", "sshd.service", "OpenSSH server daemon");
        profile.GetSettings()->SetType(kDns);
    }
    void TearDown() override {
        // Both hooks were given addresses of fixture members, so they are reset before those
        // members are destroyed.
        qv::services::SetUnitListerForTesting(nullptr);
        qv::services::SetServiceBackendForTesting(nullptr);
        CartridgeTest::TearDown();
    }
    // StartSheet comes before the page is created because the mode decides what the page does on
    // creation: wizard mode can preset the first action, edit mode does not. The profile travels
    // as a plain integer parameter, so it must outlive the page; it does, being a fixture member
    // while pages are locals of the tests.
    std::unique_ptr<Dialog> Show(int mode) {
        profile.StartSheet(mode);
        auto page = std::make_unique<Dialog>(kRecoveryDialog, "");
        RecoveryPageDlgProc(*page);
        EXPECT_TRUE(page->Create(&host, reinterpret_cast<intptr_t>(&profile)));
        return page;
    }
    static std::string SelectedText(Dialog& page, int list) {
        const ItemList* items = page.itemList(list);
        // With nothing selected the index is negative; testing that first keeps it from being cast
        // to a huge size_t.
        return items->selected() < 0 ? "" : items->items()[static_cast<size_t>(items->selected())].text;
    }
    // Goes through ApplyInput, as a user's choice would, so the page reacts and updates its
    // controls. The assertion ends only this helper, not the calling test, when the item is
    // missing.
    static void Choose(Dialog& page, int list, const std::string& text) {
        ASSERT_EQ(page.ApplyInput(Input{list, "select", text}), "") << text;
    }
    RecoverySettings& Recovery() { return *profile.GetRecovery(); }
    void ExpectFinished() { EXPECT_TRUE(script.Finished()) << script.error(); }

    // Order matters here: ui is built on loop and host on ui, and destruction runs in reverse, so
    // each goes before what it depends on.
    qv::eventloop::EventLoop loop;
    Ui ui{loop};
    ScriptPresenter script;
    BoxRecorder recorder;
    Window host{ui};
    qv::services::TableServiceBackend services;
    qv::services::TableUnitLister units;
    MonitorProfile profile;
};

// The controls of the second and third attempt and the resend row, which the page shows or hides
// together by monitor type.
constexpr int kLaterControls[] = {kSecondActionList, kSecondAttemptText, kSecondAttemptGroup, kSecondConfigure,
                                  kThirdActionList,  kThirdAttemptText,  kThirdAttemptGroup,  kThirdConfigure,
                                  kResendCheck,      kResendLabel,       kResendEdit,         kResendSpin};

TEST_F(RecoveryPageTest, TheActionListsOfferTheServiceRestartOnlyWhereAManagerAnswersOrOneIsStored) {
    auto page = Show(kEditMode);
    std::vector<std::string> texts;
    for (const ListItem& item : page->itemList(kFirstActionList)->items()) texts.push_back(item.text);
    // The service restart comes last although its kind is 1, so a position in this list is not a
    // kind.
    EXPECT_EQ(texts, (std::vector<std::string>{"Take no action", "Execute a program", "Reboot a computer",
                                               "Restart a Windows NT service"}));
    EXPECT_EQ(SelectedText(*page, kFirstActionList), "Take no action");

    NoServiceManager none;
    qv::services::SetServiceBackendForTesting(&none);
    // The second list is refilled with no manager answering: three items remain, and reboot is
    // still found by its kind.
    FillRecoveryActionCombo(*page, kSecondActionList, RECOVER_REBOOT);
    EXPECT_EQ(page->itemList(kSecondActionList)->size(), 3u);
    EXPECT_EQ(SelectedText(*page, kSecondActionList), "Reboot a computer");
    // A stored restart is still shown, so saving the page keeps it.
    FillRecoveryActionCombo(*page, kThirdActionList, RECOVER_RESTART_SERVICE);
    EXPECT_EQ(SelectedText(*page, kThirdActionList), "Restart a Windows NT service");
    // The item's data must be the kind as well, not just its text.
    EXPECT_EQ(page->itemList(kThirdActionList)->Data(page->itemList(kThirdActionList)->selected()), RECOVER_RESTART_SERVICE);
}

TEST_F(RecoveryPageTest, EventDrivenTypesShowOnlyTheFirstAttemptAndConfigureOpensTheShortDialogs) {
    struct Case {
        int32_t type;
        bool eventDriven;
    } cases[] = {{kNtEvent, true}, {kSnmpTrap, true}, {kLogFile, true}, {kDns, false}, {kNtService, false}};
    // One profile serves all five types, so each round sets the type before the page is created
    // and clears the recovery settings at its end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        profile.GetSettings()->SetType(c.type);
        auto page = Show(kEditMode);
        for (int id : kLaterControls) EXPECT_EQ(page->control(id)->visible, !c.eventDriven) << id;
        EXPECT_TRUE(page->control(kFirstActionList)->visible);

        std::vector<int> opened;
        bool hasDelay = true;
        // Runs from the script while the configure dialog is the top window, and notes its
        // resource and whether it has an effect delay field. That field is what sets the full
        // dialogs apart from the short ones here.
        auto note = [&](Ui&) {
            Dialog* d = dynamic_cast<Dialog*>(ui.Find(ui.Top()));
            opened.push_back(d->resource());
            hasDelay = d->control(kEffectDelayEdit) != nullptr;
        };
        Choose(*page, kFirstActionList, "Execute a program");
        // The script must be queued before Press, since Press opens a modal dialog and comes back
        // only once the scripted Cancel has closed it.
        script.AddCall(note);
        script.AddInput(0, "press", "Cancel");
        page->Press(kFirstConfigure);
        EXPECT_EQ(hasDelay, !c.eventDriven);
        Choose(*page, kFirstActionList, "Restart a Windows NT service");
        script.AddCall(note);
        script.AddInput(0, "press", "Cancel");
        page->Press(kFirstConfigure);
        EXPECT_EQ(hasDelay, !c.eventDriven);
        // Two Configure presses give two entries in order, execute first and restart second.
        if (c.eventDriven)
            EXPECT_EQ(opened, (std::vector<int>{kExecuteProgramShortDialog, kRestartServiceShortDialog}));
        else
            EXPECT_EQ(opened, (std::vector<int>{kExecuteProgramDialog, kRestartServiceDialog}));
        ExpectFinished();
        // Pressing Configure saves the page, so the slot now holds the restart action; without
        // this the next type would start with it.
        Recovery().Clear();
    }
}

TEST_F(RecoveryPageTest, NoFirstActionDisablesTheLaterAttemptsButTheirKindsAreStillSaved) {
    auto page = Show(kEditMode);
    Choose(*page, kFirstActionList, "Execute a program");
    EXPECT_TRUE(page->control(kFirstConfigure)->enabled);
    // Each list depends on the attempt before it: with a first action chosen the second list
    // opens, but its Configure button waits for a second action, and so does the third list.
    EXPECT_TRUE(page->control(kSecondActionList)->enabled);
    EXPECT_FALSE(page->control(kSecondConfigure)->enabled);
    EXPECT_FALSE(page->control(kThirdActionList)->enabled);
    // The second choice comes first because it is what enables the third list.
    Choose(*page, kSecondActionList, "Reboot a computer");
    Choose(*page, kThirdActionList, "Execute a program");
    EXPECT_TRUE(page->control(kSecondConfigure)->enabled);
    EXPECT_TRUE(page->control(kThirdConfigure)->enabled);
    Choose(*page, kFirstActionList, "Take no action");
    for (int id : {kFirstConfigure, kSecondActionList, kSecondAttemptText, kSecondAttemptGroup, kSecondConfigure,
                   kThirdActionList, kThirdAttemptText, kThirdAttemptGroup, kThirdConfigure})
        EXPECT_FALSE(page->control(id)->enabled) << id;
    // Disabled lists keep their selection and are saved like enabled ones, so the slots end up as
    // none, reboot and execute.
    SaveRecoveryPage(*page, profile);
    EXPECT_EQ(Recovery().Slots[0].Kind, RECOVER_NO_ACTION);
    EXPECT_EQ(Recovery().Slots[1].Kind, RECOVER_REBOOT);
    EXPECT_EQ(Recovery().Slots[2].Kind, RECOVER_EXEC_APPLICATION);
    // The later attempts are not checked behind a first one that does nothing.
    EXPECT_TRUE(ValidateRecoverySettings(*page, profile, kEditMode));
}

TEST_F(RecoveryPageTest, TheResendDelayMustBeOneToThreeHundredOnlyWhileResending) {
    // Pairs on both edges of the range: 0 and 301 fail, 1 and 300 pass. Text that is no number is
    // stored as 0 and so fails as well. Without resending, 0, 301 and 999 are still stored but not
    // refused.
    struct Case {
        bool resend;
        const char* typed;
        bool valid;
        int32_t stored;
    } cases[] = {{true, "0", false, 0},  {true, "301", false, 301}, {true, "1", true, 1},       {true, "300", true, 300},
                 {true, "x", false, 0},  {false, "0", true, 0},     {false, "999", true, 999}, {false, "301", true, 301}};
    auto page = Show(kEditMode);
    ui.SetPresenter(&recorder);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.resend ? "resend " : "no resend ") + c.typed);
        recorder.boxes.clear();
        page->SetCheck(kResendCheck, c.resend);
        // The click is sent by hand after the check state is set, so the page can enable or
        // disable the delay field.
        page->Command(kResendCheck, BN_CLICKED);
        EXPECT_EQ(page->control(kResendEdit)->enabled, c.resend);
        page->SetText(kResendEdit, c.typed);
        // The validator judges the stored delay, not the text in the field, so the typed value has
        // to be saved first.
        SaveRecoveryPage(*page, profile);
        EXPECT_EQ(profile.Relert, c.resend);
        EXPECT_EQ(profile.RelertDelay, c.stored);
        // Focus is parked on another control, so that finding it on the delay field proves the
        // refusal moved it.
        page->SetFocus(kResendCheck);
        EXPECT_EQ(ValidateRecoverySettings(*page, profile, kEditMode), c.valid);
        EXPECT_EQ(page->focus(), c.valid ? kResendCheck : kResendEdit);
        EXPECT_EQ(recorder.boxes, c.valid ? std::vector<std::string>{}
                                          : std::vector<std::string>{"Invalid Profile Data: You must choose a valid resend alert delay."});
    }
}

TEST_F(RecoveryPageTest, AnUnconfiguredServiceOrExecuteActionIsRefusedOnItsConfigureButton) {
    auto page = Show(kEditMode);
    ui.SetPresenter(&recorder);
    // The focus column names the Configure button of the first slot that fails. In the fourth case
    // the second slot takes no action, which ends the chain, so the unconfigured execute action
    // behind it is not refused. Reboots need no configuration.
    struct Case {
        int32_t kinds[3];
        const char* text;  // null: valid
        int focus;
    } cases[] = {
        {{RECOVER_EXEC_APPLICATION, 0, 0}, "You must correctly configure the execute recovery settings.", kFirstConfigure},
        {{RECOVER_REBOOT, RECOVER_RESTART_SERVICE, 0}, "You must correctly configure the service recovery settings.", kSecondConfigure},
        {{RECOVER_REBOOT, RECOVER_REBOOT, RECOVER_EXEC_APPLICATION}, "You must correctly configure the execute recovery settings.", kThirdConfigure},
        {{RECOVER_REBOOT, RECOVER_NO_ACTION, RECOVER_EXEC_APPLICATION}, nullptr, kResendCheck},
        {{RECOVER_REBOOT, RECOVER_REBOOT, RECOVER_REBOOT}, nullptr, kResendCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus);
        // Kinds go straight into the profile, and the lists on the page are left as they are; only
        // stored slots count for the validator.
        for (int i = 0; i < 3; ++i) Recovery().SetAction(i, c.kinds[i]);
        recorder.boxes.clear();
        page->SetFocus(kResendCheck);
        EXPECT_EQ(ValidateRecoverySettings(*page, profile, kEditMode), c.text == nullptr);
        EXPECT_EQ(page->focus(), c.focus);
        EXPECT_EQ(recorder.boxes, c.text ? std::vector<std::string>{std::string("Invalid Profile Data: ") + c.text}
                                         : std::vector<std::string>{});
    }
    // Configured, they pass.
    Recovery().SetAction(0, RECOVER_EXEC_APPLICATION);
    Recovery().Slots[0].Exec->RecoverExecCmd = "/bin/true";
    Recovery().SetAction(1, RECOVER_RESTART_SERVICE);
    Recovery().Slots[1].Service->RecoverServiceName = "sshd.service";
    // The third slot still holds the reboot from the last case, so all three are in use, and the
    // check is made in wizard mode this time.
    EXPECT_TRUE(ValidateRecoverySettings(*page, profile, kWizardMode));
}

TEST_F(RecoveryPageTest, ANewServiceProfileInTheWizardGetsItsOwnServicePresetAndAnEditedOneDoesNot) {
    // The monitored service itself supplies the preset: host path becomes the service name, host
    // name its description and host description the server, with the login copied along.
    MonitorSettings& settings = *profile.GetSettings();
    settings.SetType(kNtService);
    settings.SetHostPath("sshd.service");
    settings.SetHostName("OpenSSH server daemon");
    settings.HostDesc = "\\\\BUILD";
    settings.SetUserName("admin");
    settings.SetPassword("s3cret");
    {
        // The edit page comes first, while the slot is still empty, and closes with this block;
        // after the wizard page the slot would already be filled.
        auto page = Show(kEditMode);
        EXPECT_EQ(Recovery().Slots[0].Kind, RECOVER_NO_ACTION);
        EXPECT_EQ(SelectedText(*page, kFirstActionList), "Take no action");
    }
    auto page = Show(kWizardMode);
    // Must stop the test on failure, because the next line dereferences the service record.
    ASSERT_EQ(Recovery().Slots[0].Kind, RECOVER_RESTART_SERVICE);
    const RecoverRestartService& preset = *Recovery().Slots[0].Service;
    EXPECT_EQ(preset.RecoverServiceName, "sshd.service");
    EXPECT_EQ(preset.RecoverServiceDesc, "OpenSSH server daemon");
    EXPECT_EQ(preset.RecoverServiceServer, "\\\\BUILD");
    EXPECT_EQ(preset.RecoverServiceUser, "admin");
    EXPECT_EQ(preset.RecoverServicePassword, "s3cret");
    // The delay of 60 and the single attempt are not taken from the monitor settings above.
    EXPECT_EQ(preset.RecoverEffectDelay, 60);
    EXPECT_EQ(preset.RecoverAttemptCount, 1);
    EXPECT_EQ(SelectedText(*page, kFirstActionList), "Restart a Windows NT service");
    EXPECT_TRUE(page->control(kFirstConfigure)->enabled);
    // A first action chosen already is left alone.
    Recovery().SetAction(0, RECOVER_REBOOT);
    // Creating a second wizard page on the same profile repeats the preset step, this time with
    // the slot taken.
    auto again = Show(kWizardMode);
    EXPECT_EQ(Recovery().Slots[0].Kind, RECOVER_REBOOT);
}

TEST_F(RecoveryPageTest, AnUnchangedKindKeepsItsConfiguredRecordAndAChangedOneStartsAfresh) {
    auto page = Show(kEditMode);
    Choose(*page, kFirstActionList, "Execute a program");
    // Queued before Configure is pressed; the values reach the slot when the scripted OK closes
    // the dialog.
    script.AddInput(kCommandLineEdit, "type", "/usr/bin/touch /tmp/recovered");
    script.AddInput(kEffectDelayEdit, "type", "90");
    script.AddInput(0, "press", "OK");
    page->Press(kFirstConfigure);
    ExpectFinished();
    ASSERT_EQ(Recovery().Slots[0].Kind, RECOVER_EXEC_APPLICATION);
    EXPECT_EQ(Recovery().Slots[0].Exec->RecoverExecCmd, "/usr/bin/touch /tmp/recovered");
    EXPECT_EQ(Recovery().Slots[0].Exec->RecoverEffectDelay, 90);
    // The list still says execute, the kind already stored, so this save must not replace the
    // record.
    SaveRecoveryPage(*page, profile);
    EXPECT_EQ(Recovery().Slots[0].Exec->RecoverExecCmd, "/usr/bin/touch /tmp/recovered");
    // Away and back before a save: the record stays.
    Choose(*page, kFirstActionList, "Reboot a computer");
    Choose(*page, kFirstActionList, "Execute a program");
    // Kinds are compared only at a save, so the detour through reboot leaves no trace and the
    // command survives.
    SaveRecoveryPage(*page, profile);
    EXPECT_EQ(Recovery().Slots[0].Exec->RecoverExecCmd, "/usr/bin/touch /tmp/recovered");
    // Away with a save in between: a new default record.
    Choose(*page, kFirstActionList, "Reboot a computer");
    SaveRecoveryPage(*page, profile);
    ASSERT_TRUE(Recovery().Slots[0].Reboot);
    // A slot holds the record of its current kind; the execute record with the typed command is
    // gone from here on.
    EXPECT_FALSE(Recovery().Slots[0].Exec);
    Choose(*page, kFirstActionList, "Execute a program");
    SaveRecoveryPage(*page, profile);
    EXPECT_EQ(Recovery().Slots[0].Exec->RecoverExecCmd, "");
    // 60 and not the 90 typed earlier shows that the record is new.
    EXPECT_EQ(Recovery().Slots[0].Exec->RecoverEffectDelay, 60);
}

TEST_F(RecoveryPageTest, TheEditSheetRefusesOnTheRecoveryPageWhenItWasNeverShown) {
    // The General page's whole-profile check runs the registered validator.
    auto page = Show(kEditMode);
    // Set in the profile after the page was filled, so the list still shows no action and the
    // refusal can only come from the stored slot.
    Recovery().SetAction(0, RECOVER_EXEC_APPLICATION);
    ui.SetPresenter(&recorder);
    // Goes in by the page slot instead of calling ValidateRecoverySettings, which proves that the
    // validator is registered for it.
    EXPECT_FALSE(ValidateAlertPage(AlertPageSlot::kRecovery, *page, profile, kEditMode));
    EXPECT_EQ(recorder.boxes,
              std::vector<std::string>{"Invalid Profile Data: You must correctly configure the execute recovery settings."});
}

}  // namespace recovery_page_test
}  // namespace
