/*
 * Builds and runs the modal dialog that edits the command line of an execute action.
 * ExecuteProgramDlgProc has to run before DoModal, because it adds the controls and installs the
 * handlers. The handlers share one working copy, filled when the dialog opens; OK moves the
 * checked fields into it and then assigns it to the caller's record. Browse changes only the text
 * of the edit, so its choice reaches the record through the same OK path.
 */
#include "cartridge/dialogs/ExecuteProgramDialog.h"

#include <memory>

#include "cartridge/alerts/RecoverySettings.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/RecoveryActionFields.h"
#include "cartridge/engine/AlertCartridge.h"
#include "platform/ui/Ui.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kCommandLabel = 9081;
constexpr int kServiceWarning = 9082;
// Limits both what the edit accepts and what OK takes from it.
constexpr size_t kCommandRoom = 255;

// Takes an unsigned char, so bytes from 0x80 up compare as large values and match no range: a
// proposed name ends at the first non-ASCII byte.
bool NameCharacter(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    if (c >= 0x21 && c <= 0x26) return true;
    return c == '~' || c == '.' || c == '-' || c == '@' || c == '\\' || c == '_';
}

void BuildTemplate(Dialog& dialog) {
    // Any resource other than the short one gets the delay and retry controls.
    const bool full = dialog.resource() != kExecuteProgramShortDialog;
    dialog.SetCaption("Configure Execute/Launch Program");
    dialog.Add(kSubjectGroup, ControlKind::Group, "&Execute/Launch Program");
    dialog.Add(kCommandLabel, ControlKind::Static, "&Path / Command Line");
    dialog.AddEdit(kCommandLineEdit, kCommandRoom);
    dialog.Add(kBrowseButton, ControlKind::PushButton, "&Browse");
    dialog.Add(kServiceWarning, ControlKind::Static,
               "Warning: Some programs do not function properly when running as an NT Service. ");
    if (full) AddEffectDelayControls(dialog);
    AddDialogButtons(dialog);
}

// The chosen path replaces the whole text, arguments included. Without a choice the edit keeps its
// text.
void Browse(Dialog& dialog) {
    AlertCartridge* cartridge = TheCartridge();
    const BrowseStart start =
        BrowseStartOf(dialog.Text(kCommandLineEdit), cartridge ? cartridge->GetCartridgeFolder() : std::string());
    if (!dialog.ui()) return;
    qv::ui::FileRequest request;
    request.title = "Select an Executable File";
    request.filter = "Executable Files (*.exe, *.com, *.bat)|*.EXE;*.COM;*.BAT|All Files (*.*)|*.*";
    request.folder = start.folder;
    request.name = start.name;
    if (std::optional<std::string> chosen = dialog.ui()->ChooseFile(request)) dialog.SetText(kCommandLineEdit, *chosen);
}

}  // namespace

// For "C:\Tools\run.exe -v" the folder is "C:\Tools" and the name is "run.exe", cut at the blank.
// For "run.exe -v" the name is the same and the folder is cartridgeFolder.
BrowseStart BrowseStartOf(const std::string& commandLine, const std::string& cartridgeFolder) {
    BrowseStart start;
    const size_t separator = commandLine.find_last_of("\\/");
    std::string name;
    if (separator == std::string::npos) {
        start.folder = cartridgeFolder;
        name = commandLine;
    } else {
        start.folder = commandLine.substr(0, separator);
        name = commandLine.substr(separator + 1);
    }
    size_t end = 0;
    while (end < name.size() && NameCharacter(static_cast<unsigned char>(name[end]))) ++end;
    start.name = name.substr(0, end);
    return start;
}

void ExecuteProgramDlgProc(Dialog& dialog) {
    BuildTemplate(dialog);
    // The handlers run after this function has returned, so they hold the copy by shared pointer;
    // both see the same object.
    auto copy = std::make_shared<RecoverExecApplication>();
    dialog.onInit = [copy](Dialog& self) {
        auto* record = reinterpret_cast<RecoverExecApplication*>(self.param());
        // With a null parameter the copy keeps its default values and the dialog still opens.
        if (record) *copy = *record;
        self.SetBold(kSubjectGroup);
        self.SetText(kCommandLineEdit, copy->RecoverExecCmd);
        FillEffectDelay(self, copy->RecoverEffectDelay, copy->RecoverAttemptCount);
    };
    dialog.onCommand = [copy](Dialog& self, int id, int) {
        switch (id) {
            case kBrowseButton: Browse(self); break;
            case qv::ui::IDOK: {
                const std::string command = self.Text(kCommandLineEdit).substr(0, kCommandRoom);
                if (command.empty()) {
                    self.SetFocus(kCommandLineEdit);
                    self.MessageBox("You must enter a valid command line.", "Invalid command line", qv::ui::MB_OK);
                    return;
                }
                copy->RecoverExecCmd = command;
                // A refusal here keeps the dialog open. The copy already has the new command by
                // then, but the caller's record is untouched.
                if (!TakeEffectDelay(self, &copy->RecoverEffectDelay, &copy->RecoverAttemptCount)) return;
                if (auto* record = reinterpret_cast<RecoverExecApplication*>(self.param())) {
                    // The lock covers the assignment alone and is released at the end of this
                    // block, before the dialog ends.
                    auto lock = LockLiveProfile();
                    *record = *copy;
                }
                self.End(qv::ui::IDOK);
                break;
            }
            case qv::ui::IDCANCEL: self.End(qv::ui::IDCANCEL); break;
            case qv::ui::IDHELP: DialogHelp(self, kExecuteProgramHelpContext); break;
            default: break;
        }
    };
    dialog.onNotify = [](Dialog& self, int id, int code, intptr_t data) -> intptr_t {
        return code == qv::ui::UDN_DELTAPOS ? SpinStep(self, id, data) : 0;
    };
}

// The dialog receives the address of record as its parameter, so record must stay alive until
// DoModal returns.
int RunExecuteProgramDialog(Dialog& owner, RecoverExecApplication& record, bool shortForm) {
    Dialog dialog(shortForm ? kExecuteProgramShortDialog : kExecuteProgramDialog, "");
    ExecuteProgramDlgProc(dialog);
    return dialog.DoModal(&owner, reinterpret_cast<intptr_t>(&record));
}

}  // namespace qvm
