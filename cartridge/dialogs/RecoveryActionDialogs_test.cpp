// The configure dialogs of the recovery actions: Execute a program, Restart
// a service, Reboot a computer.
#include <gtest/gtest.h>

#include "cartridge/alerts/RecoverySettings.h"
#include "cartridge/dialogs/ExecuteProgramDialog.h"
#include "cartridge/dialogs/ModalDialogTestFixture.h"
#include "cartridge/dialogs/RebootComputerDialog.h"
#include "cartridge/dialogs/RecoveryActionFields.h"
#include "cartridge/dialogs/RestartServiceDialog.h"
#include "cartridge/dialogs/SelectSystemDialog.h"
#include "cartridge/engine/AlertCartridge.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/services/UnitList.h"
#include "platform/ui/ScriptPresenter.h"
#include "platform/ui/Ui.h"

namespace {

using namespace qv::ui;
using namespace qvm;

// Keeps the file choosers it is asked for.
class Presenter : public ScriptPresenter {
public:
    using ScriptPresenter::ChooseFile;
    // The request is recorded before the script answers it, so a test can check its title, folder,
    // name and filter after the dialog has closed.
    std::optional<std::string> ChooseFile(Ui& ui, const FileRequest& request) override {
        files.push_back(request);
        return ScriptPresenter::ChooseFile(ui, request);
    }
    std::vector<FileRequest> files;
};

// Runs the dialogs against a table of service units instead of the machine's own. A test queues
// its inputs in script and then calls the Run function, which returns when the dialog closes;
// checks on an open dialog therefore sit in AddCall steps between the inputs.
class ActionDialogTest : public qvmtest::ModalDialogTest<Presenter> {
protected:
    void SetUp() override {
        ModalDialogTest::SetUp();
        qv::services::SetUnitListerForTesting(&units);
    }
    void TearDown() override {
        // The lister in use is a member of this fixture, so it is taken out before the fixture
        // goes away.
        qv::services::SetUnitListerForTesting(nullptr);
        ModalDialogTest::TearDown();
    }
    // The texts of the service list, in order, and the selected one.
    std::vector<std::string> ServiceTexts() {
        std::vector<std::string> texts;
        for (const ListItem& item : Top().itemList(kServiceList)->items()) texts.push_back(item.text);
        return texts;
    }
    std::string SelectedService() {
        const ItemList* list = Top().itemList(kServiceList);
        // An empty text stands for no selection, which the list reports as a negative index.
        return list->selected() < 0 ? "" : list->items()[static_cast<size_t>(list->selected())].text;
    }

    qv::services::TableUnitLister units;
};

TEST_F(ActionDialogTest, ExecuteChecksItsFieldsInOrderAndOnlyOkChangesTheRecord) {
    // One record goes through three runs: a cancelled one, one accepted after three refusals, and
    // one in the short form. Each run starts from what the one before left in it.
    RecoverExecApplication record;
    record.RecoverExecCmd = "/bin/old";
    // Cancel after typing: the record is as it was.
    script.AddInput(kCommandLineEdit, "type", "/bin/new");
    script.AddInput(kEffectDelayEdit, "type", "7");
    script.AddInput(0, "press", "Cancel");
    EXPECT_EQ(RunExecuteProgramDialog(owner, record, false), IDCANCEL);
    EXPECT_EQ(record.RecoverExecCmd, "/bin/old");
    // 60 is the delay a new record starts with; the 7 was typed into the dialog and dropped with
    // it.
    EXPECT_EQ(record.RecoverEffectDelay, 60);
    ExpectFinished();

    script.AddCall([&](Ui&) {
        EXPECT_EQ(Top().caption(), "Configure Execute/Launch Program");
        EXPECT_EQ(Top().Text(kCommandLineEdit), "/bin/old");
        EXPECT_EQ(Top().control(kCommandLineEdit)->limit, 255u);
    });
    // The fields are checked in the order command line, delay, retry count, so each refusal
    // appears only once the field before it is valid.
    script.AddInput(kCommandLineEdit, "type", "");
    // The expected box is queued ahead of the OK that brings it up, because the press does not end
    // before the box is answered.
    script.ExpectMessageBox("Invalid command line", "You must enter a valid command line.", IDOK);
    script.AddInput(0, "press", "OK");
    script.AddInput(kCommandLineEdit, "type", "/usr/bin/touch /tmp/x");
    // 0 lies just below the lowest delay of 1.
    script.AddInput(kEffectDelayEdit, "type", "0");
    script.ExpectMessageBox("Invalid Data", "You must enter a valid Effect Delay (1 - 300).", IDOK);
    script.AddInput(0, "press", "OK");
    // 300 is the highest delay allowed and passes, while 21 is one above the highest retry count,
    // so the next OK is refused for the count alone.
    script.AddInput(kEffectDelayEdit, "type", "300");
    script.AddInput(kRetryCountEdit, "type", "21");
    script.ExpectMessageBox("Invalid Data", "You must enter a valid Retry Count (1 - 20).", IDOK);
    script.AddInput(0, "press", "OK");
    script.AddCall([&](Ui&) {
        // A refusal puts the focus on the field that caused it.
        EXPECT_EQ(Top().focus(), kRetryCountEdit);
        EXPECT_EQ(record.RecoverExecCmd, "/bin/old") << "nothing is taken before OK succeeds";
    });
    // One step down takes 21 to 20, the highest count allowed, so the following OK succeeds.
    script.AddInput(kRetryCountSpin, "spin", "down");
    script.AddInput(0, "press", "OK");
    EXPECT_EQ(RunExecuteProgramDialog(owner, record, false), IDOK);
    ExpectFinished();
    EXPECT_EQ(record.RecoverExecCmd, "/usr/bin/touch /tmp/x");
    EXPECT_EQ(record.RecoverEffectDelay, 300);
    EXPECT_EQ(record.RecoverAttemptCount, 20);

    // The short form has the command line alone and keeps the numbers.
    script.AddCall([&](Ui&) { EXPECT_FALSE(Top().control(kEffectDelayEdit)); });
    script.AddInput(kCommandLineEdit, "type", "/bin/true");
    script.AddInput(0, "press", "OK");
    EXPECT_EQ(RunExecuteProgramDialog(owner, record, true), IDOK);
    ExpectFinished();
    EXPECT_EQ(record.RecoverExecCmd, "/bin/true");
    // The 300 comes from the run before, as the short form has no field that could change it.
    EXPECT_EQ(record.RecoverEffectDelay, 300);
}

TEST_F(ActionDialogTest, BrowseStartsInTheCommandsFolderWithTheFileNameCutAtABlank) {
    // The last slash or backslash splits the command. Blanks in front of it stay in the folder, as
    // in "/usr/bin/touch /srv/x", and the name behind it ends at its first blank, so "fix it.bat
    // -now" gives "fix".
    struct Case {
        const char* command;
        const char* folder;  // null: the cartridge folder
        const char* name;
    } cases[] = {
        {"C:\\Program Files\\fix it.bat -now", "C:\\Program Files", "fix"},
        {"/opt/tools/restart-web.sh", "/opt/tools", "restart-web.sh"},
        {"/usr/bin/touch /srv/x/recovered", "/usr/bin/touch /srv/x", "recovered"},
        {"tool.exe \"%%PROFILE_DESC%%\"", nullptr, "tool.exe"},
        {"a$b~c.d@e_f&g", nullptr, "a$b~c.d@e_f&g"},
        {"", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const BrowseStart start = BrowseStartOf(c.command, "/suite/qvm_alrt/");
        // The fallback folder comes back unchanged with its final slash, while a folder cut from
        // the command has none.
        EXPECT_EQ(start.folder, c.folder ? c.folder : "/suite/qvm_alrt/");
        EXPECT_EQ(start.name, c.name);
    }
    // Through the dialog: the chooser's request, and its answer in the edit.
    RecoverExecApplication record;
    record.RecoverExecCmd = "/opt/my tools/fix it.sh --all";
    script.ChooseFile("/opt/my tools/other.sh");
    script.AddInput(kBrowseButton, "click");
    script.AddCall([&](Ui&) { EXPECT_EQ(Top().Text(kCommandLineEdit), "/opt/my tools/other.sh"); });
    // A chooser closed without a file must leave the edit alone; the record checked at the end
    // still has the file chosen first.
    script.ChooseFile(std::nullopt);
    script.AddInput(kBrowseButton, "click");
    script.AddInput(0, "press", "OK");
    EXPECT_EQ(RunExecuteProgramDialog(owner, record, false), IDOK);
    ExpectFinished();
    ASSERT_EQ(script.files.size(), 2u);
    EXPECT_EQ(script.files[0].title, "Select an Executable File");
    EXPECT_EQ(script.files[0].folder, "/opt/my tools");
    EXPECT_EQ(script.files[0].name, "fix");
    EXPECT_EQ(script.files[0].filter, "Executable Files (*.exe, *.com, *.bat)|*.EXE;*.COM;*.BAT|All Files (*.*)|*.*");
    // The second chooser starts from the edit's new text and not from the record, which still
    // holds the old command while the dialog is open.
    EXPECT_EQ(script.files[1].name, "other.sh");
    EXPECT_EQ(record.RecoverExecCmd, "/opt/my tools/other.sh");
    // Without a separator the chooser starts in the cartridge's folder.
    EXPECT_EQ(BrowseStartOf("x", TheCartridge()->GetCartridgeFolder()).folder, Cartridge());
}

TEST_F(ActionDialogTest, RestartListsTheSystemsServicesAndKeepsTheChosenOneOnAnotherSystem) {
    // The empty system name is this computer, shown as "Local System" in the dialog.
    units.Add("", "cron.service", "Regular background program processing daemon");
    units.Add("", "ssh.service", "OpenBSD Secure Shell server");
    // A unit without a description is listed under its unit name.
    units.Add("", "atd.service", "");
    units.Add("OTHER", "web.service", "Web server");
    units.Add("OTHER", "ssh.service", "Secure Shell on other");
    units.Add("THIRD", "web.service", "Web server");
    RecoverRestartService record;
    record.RecoverServiceName = "ssh";  // a stored name without its suffix
    record.RecoverServicePassword = "old-secret";
    script.AddCall([&](Ui&) {
        EXPECT_EQ(Top().Text(kSystemNameText), "Local System");
        // The order is not by byte value, in which the capital O would come before the small a.
        EXPECT_EQ(ServiceTexts(), (std::vector<std::string>{"atd.service", "OpenBSD Secure Shell server",
                                                            "Regular background program processing daemon"}));
        // The stored "ssh" is matched to ssh.service, which the list shows by its description.
        EXPECT_EQ(SelectedService(), "OpenBSD Secure Shell server");
    });
    script.AddInput(kSelectSystemButton, "click");
    script.AddInput(kSystemNameEdit, "type", "other");
    script.AddInput(kUserNameEdit, "type", "ops");
    script.AddInput(kPasswordEdit, "type", "n3w-secret");
    script.AddInput(0, "press", "OK");
    script.AddCall([&](Ui&) {
        // The name typed as "other" comes back in capitals with two backslashes in front.
        EXPECT_EQ(Top().Text(kSystemNameText), "\\\\OTHER");
        EXPECT_EQ(ServiceTexts(), (std::vector<std::string>{"Secure Shell on other", "Web server"}));
        // The selection follows the unit name and not the text: ssh.service has a different
        // description on this system and is still found.
        EXPECT_EQ(SelectedService(), "Secure Shell on other");
    });
    // A system without that service: the first one is selected.
    script.AddInput(kSelectSystemButton, "click");
    script.AddInput(kSystemNameEdit, "type", "third");
    // Only the system name is typed this time. The user name and password carry over from the
    // first choice, as the second connection below shows.
    script.AddInput(0, "press", "OK");
    script.AddCall([&](Ui&) { EXPECT_EQ(SelectedService(), "Web server"); });
    script.AddInput(0, "press", "OK");
    EXPECT_EQ(RunRestartServiceDialog(owner, record, false), IDOK);
    ExpectFinished();
    EXPECT_EQ(record.RecoverServiceServer, "\\\\THIRD");
    // The full unit name is stored, suffix included, together with the description and system that
    // belong to it.
    EXPECT_EQ(record.RecoverServiceName, "web.service");
    EXPECT_EQ(record.RecoverServiceDesc, "Web server");
    EXPECT_EQ(record.RecoverServiceUser, "ops");
    EXPECT_EQ(record.RecoverServicePassword, "n3w-secret");
    // Each OK in the system dialog makes one connection, recorded as system, user name and
    // password joined by bars. The local system at the start made none.
    EXPECT_EQ(connections, (std::vector<std::string>{"\\\\OTHER|ops|n3w-secret", "\\\\THIRD|ops|n3w-secret"}));
}

TEST_F(ActionDialogTest, AServiceListThatCannotBeReadIsEmptyAndTheStoredServiceIsKept) {
    // Reading the units of this system fails, so the dialog opens with an empty list and no
    // message box.
    units.Refuse("DOWN");
    RecoverRestartService record;
    record.RecoverServiceServer = "\\\\DOWN";
    record.RecoverServiceName = "ssh.service";
    record.RecoverServiceDesc = "Secure Shell";
    script.AddCall([&](Ui&) {
        EXPECT_TRUE(ServiceTexts().empty());
        EXPECT_EQ(Top().Text(kSystemNameText), "\\\\DOWN");
    });
    // With nothing selected OK refuses and the dialog stays open, so the stored service cannot be
    // replaced by an empty one; Cancel then closes it.
    script.ExpectMessageBox("Invalid Service Selection", "You must select a valid NT Service.", IDOK);
    script.AddInput(0, "press", "OK");
    script.AddInput(0, "press", "Cancel");
    EXPECT_EQ(RunRestartServiceDialog(owner, record, true), IDCANCEL);
    ExpectFinished();
    EXPECT_EQ(record.RecoverServiceName, "ssh.service");
    EXPECT_EQ(record.RecoverServiceDesc, "Secure Shell");
}

TEST_F(ActionDialogTest, RebootRefusesAnEmptyWarningEvenWithTheWarningOff) {
    RecoverReboot record;
    script.AddCall([&](Ui&) {
        Dialog& d = Top();
        // A new record has the warning on, with a text and 10 seconds already filled in.
        EXPECT_EQ(d.Check(kRebootWarningCheck), 1);
        EXPECT_EQ(d.Text(kRebootWarningEdit), "Please wait for system to be rebooted...");
        EXPECT_EQ(d.Text(kRebootTimerEdit), "10");
        EXPECT_EQ(d.Text(kSystemNameText), "Local System");
    });
    // The text is emptied before the box is unchecked, because unchecking disables the edit.
    script.AddInput(kRebootWarningEdit, "type", "");
    script.AddInput(kRebootWarningCheck, "check", "0");
    script.AddCall([&](Ui&) {
        for (int id : {kRebootWarningEdit, kRebootTimerEdit, kRebootTimerSpin, kRebootForLabel, kRebootSecLabel})
            EXPECT_FALSE(Top().control(id)->enabled) << id;
        // The choice of system does not depend on the warning, so its button stays enabled.
        EXPECT_TRUE(Top().control(kSelectSystemButton)->enabled);
        // The greyed fields are still checked on OK.
        Top().SetText(kRebootTimerEdit, "0");
    });
    // The text and the seconds are both invalid here. The text is refused first, and the seconds
    // are reached only after it has been filled.
    script.ExpectMessageBox("Invalid Data", "You must enter a valid Warning Message.", IDOK);
    script.AddInput(0, "press", "OK");
    // The edit is disabled by now, so its text is set directly instead of typed.
    script.AddCall([&](Ui&) { Top().SetText(kRebootWarningEdit, "Going down"); });
    script.ExpectMessageBox("Invalid Data", "You must enter a valid Warning Timer (1 - 300).", IDOK);
    script.AddInput(0, "press", "OK");
    // Two refused OKs have left the record with its first text.
    script.AddCall([&](Ui&) { EXPECT_EQ(record.RecoverRebootWarning, "Please wait for system to be rebooted..."); });
    script.AddCall([&](Ui&) { Top().SetText(kRebootTimerEdit, "300"); });
    script.AddInput(0, "press", "OK");
    EXPECT_EQ(RunRebootComputerDialog(owner, record), IDOK);
    ExpectFinished();
    EXPECT_FALSE(record.RecoverEnableWarning);
    EXPECT_EQ(record.RecoverRebootWarning, "Going down");
    EXPECT_EQ(record.RecoverRebootWarningTimer, 300);
    EXPECT_EQ(record.RecoverAttemptCount, 1);
}

TEST_F(ActionDialogTest, RebootsSelectSystemTakesTheSystemAndACancelledOneChangesNothing) {
    RecoverReboot record;
    record.RecoverRebootServer = "\\\\OLD";
    record.RecoverRebootPassword = "keep-me";
    // The connection attempt fails in this test. That brings up a warning but does not refuse the
    // choice: the new system still appears in the dialog afterwards.
    connects = false;
    script.AddInput(kSelectSystemButton, "click");
    script.AddCall([&](Ui&) {
        EXPECT_EQ(Top().Text(kSystemNameEdit), "\\\\OLD");
        EXPECT_EQ(Top().Text(kPasswordEdit), "keep-me");
    });
    script.AddInput(kSystemNameEdit, "type", "newhost");
    script.AddInput(0, "press", "Cancel");
    // Cancel in the inner dialog drops the typed name, so the outer dialog still shows the old
    // system.
    script.AddCall([&](Ui&) { EXPECT_EQ(Top().Text(kSystemNameText), "\\\\OLD"); });
    script.AddInput(kSelectSystemButton, "click");
    script.AddInput(kSystemNameEdit, "type", "newhost");
    script.AddInput(kUserNameEdit, "type", "root");
    script.AddInput(kPasswordEdit, "type", "hunter2");
    // The warning names no credential.
    script.ExpectMessageBox("Warning Unable to Connect to Server", "Warning! Unable to successfully connect to server.", IDOK);
    script.AddInput(0, "press", "OK");
    script.AddCall([&](Ui&) { EXPECT_EQ(Top().Text(kSystemNameText), "\\\\NEWHOST"); });
    // The outer Cancel discards the system and password accepted by the inner dialog, since they
    // reached only the dialog's copy of the record.
    script.AddInput(0, "press", "Cancel");
    EXPECT_EQ(RunRebootComputerDialog(owner, record), IDCANCEL);
    ExpectFinished();
    EXPECT_EQ(record.RecoverRebootServer, "\\\\OLD");
    EXPECT_EQ(record.RecoverRebootPassword, "keep-me");
    // Looks for the typed password in each message box shown, then in everything the presenter
    // wrote out.
    for (const MessageBoxRequest& box : script.messageBoxes()) EXPECT_EQ(box.text.find("hunter2"), std::string::npos);
    EXPECT_EQ(script.output().find("hunter2"), std::string::npos);
}

}  // namespace
