/*
 * Lets the user pick one server from a network tree and hands its name back through the record
 * passed as the dialog parameter. The handlers share one NetworkTree, held by shared pointer so
 * that it lives as long as they do. Selection changes go to the tree first and then set the state
 * of "&Select"; the button and a double click both end in Take.
 */
#include "cartridge/dialogs/SelectComputerDialog.h"

#include <memory>

#include "cartridge/dialogs/NetworkTree.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/SelectSystemDialog.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kNote = 9086;

// Returns false and leaves the dialog open when the item is not a server, so a double click on a
// workgroup does not close it.
bool Take(Dialog& dialog, const NetworkTree& tree, uint32_t item) {
    const NetResource* server = tree.ServerOf(item);
    if (!server) return false;
    if (auto* record = reinterpret_cast<SelectComputerRecord*>(dialog.param())) {
        const std::string name = server->RemoteName.value_or("");
        // For NetWare "\\FS1" is stored as "FS1"; a name without the two backslashes, or of the
        // other network kind, is stored unchanged.
        record->ComputerName = record->NetworkKind == kNetwareNetworkKind && name.compare(0, 2, "\\\\") == 0 ? name.substr(2) : name;
    }
    dialog.End(qv::ui::IDOK);
    return true;
}

}  // namespace

void SelectComputerDlgProc(Dialog& dialog) {
    dialog.SetCaption("Select a Computer");
    dialog.Add(kSubjectGroup, ControlKind::Group, "Select a Computer");
    dialog.Add(kNetworkTree, ControlKind::TreeView);
    dialog.Add(kNote, ControlKind::Static, "Select a computer from the above list of machines.");
    dialog.AddButton(qv::ui::IDOK, "&Select", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "&Cancel", {});
    dialog.AddButton(qv::ui::IDHELP, "&Help", {});
    auto tree = std::make_shared<NetworkTree>();
    auto update = [tree](Dialog& self) {
        const qv::ui::TreeView* view = self.treeView(kNetworkTree);
        self.Enable(qv::ui::IDOK, view && tree->ServerOf(view->selected()) != nullptr);
    };
    dialog.onInit = [tree, update](Dialog& self) {
        self.SetBold(kSubjectGroup);
        const auto* record = reinterpret_cast<const SelectComputerRecord*>(self.param());
        tree->Fill(self, kNetworkTree, record ? record->NetworkKind : kWindowsNetworkKind, false);
        // Called once at the start as well, so that the button matches the selection before any
        // notification arrives.
        update(self);
    };
    dialog.onNotify = [tree, update](Dialog& self, int id, int code, intptr_t data) -> intptr_t {
        if (id != kNetworkTree) return 0;
        if (code == qv::ui::TVN_SELCHANGED) {
            // The tree handles the selection before the button is updated, so ServerOf is asked
            // only afterwards.
            tree->Selected(self, static_cast<uint32_t>(data));
            update(self);
        } else if (code == qv::ui::NM_DBLCLK) {
            Take(self, *tree, self.treeView(kNetworkTree)->selected());
        }
        return 0;
    };
    dialog.onCommand = [tree](Dialog& self, int id, int) {
        switch (id) {
            case qv::ui::IDOK: Take(self, *tree, self.treeView(kNetworkTree)->selected()); break;
            case qv::ui::IDCANCEL: self.End(0); break;
            case qv::ui::IDHELP: PageHelp(self, kSelectComputerHelpContext); break;
            default: break;
        }
    };
}

void UpdateSelectComputerOk(Dialog& dialog) {
    // The dialog's own handlers keep "&Select" up to date; from outside, a
    // selection change is delivered as the tree's notification.
    if (const qv::ui::TreeView* view = dialog.treeView(kNetworkTree)) dialog.Notify(kNetworkTree, qv::ui::TVN_SELCHANGED, view->selected());
}

int RunSelectComputerDialog(qv::ui::Window& owner, SelectComputerRecord& record) {
    Dialog dialog(kSelectComputerDialog, "");
    SelectComputerDlgProc(dialog);
    // The record is passed by address and written before the modal call returns, so the caller can
    // read it straight away.
    return dialog.DoModal(&owner, reinterpret_cast<intptr_t>(&record));
}

}  // namespace qvm
