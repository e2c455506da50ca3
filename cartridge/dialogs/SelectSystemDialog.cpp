/*
 * Lets the user choose or type a computer name with a login, normalises the name, tries a
 * connection and stores the result in the caller's record. Picking a server in the tree only fills
 * in the name field; OK and a double click both go through Finish, which does the checking,
 * testing and storing. An empty name stands for this computer throughout, and "Local System" is
 * the text shown for it. The tree is shared by the handlers that fill and query it.
 */
#include "cartridge/dialogs/SelectSystemDialog.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "cartridge/dialogs/NetworkTree.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/MachineNames.h"
#include "cartridge/engine/PingProbe.h"
#include "platform/smb/SharePath.h"
#include "platform/smb/SmbClient.h"
#include "platform/text/Ascii.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kPicture = 1101;
constexpr int kSystemLabel = 9083;
constexpr int kUserLabel = 9084;
constexpr int kPasswordLabel = 9085;
constexpr int kNote = 9086;
constexpr int kDialogBitmap = 5;
constexpr size_t kTextRoom = 255;
constexpr unsigned kConnectMs = 10000;

// The static is created on first use, so the hook can be set or read at any time without depending
// on the order in which globals are initialised.
ConnectionTest& TestHook() {
    static ConnectionTest hook;
    return hook;
}

std::string ComputerName() {
    char host[256] = {};
    // One byte is held back so that the zeroed buffer stays terminated even when the host name is
    // cut off.
    if (::gethostname(host, sizeof host - 1) != 0) return {};
    std::string name(host);
    // Keeps the part before the first dot: "pc7.example.org" gives "pc7". Without a dot the whole
    // name is kept.
    return name.substr(0, name.find('.'));
}

void BuildTemplate(Dialog& dialog) {
    dialog.SetCaption("Select a System");
    dialog.Add(kPicture, ControlKind::Picture).bitmap = kDialogBitmap;
    dialog.Add(kSubjectGroup, ControlKind::Group, "Select a System");
    dialog.Add(kNetworkTree, ControlKind::TreeView);
    dialog.Add(kSystemLabel, ControlKind::Static, "&System Name");
    dialog.AddEdit(kSystemNameEdit, kTextRoom);
    dialog.Add(kUserLabel, ControlKind::Static, "User N&ame");
    dialog.AddEdit(kUserNameEdit, kTextRoom);
    dialog.Add(kPasswordLabel, ControlKind::Static, "&Password");
    dialog.AddEdit(kPasswordEdit, kTextRoom).password = true;
    dialog.Add(kNote, ControlKind::Static, "Specify server path and login information. ");
    dialog.AddButton(qv::ui::IDOK, "&OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "&Cancel", {});
    dialog.AddButton(qv::ui::IDHELP, "&Help", {});
}

// Steps 6 to 9 of OK with a name: false when the name is refused.
bool Finish(Dialog& dialog, const std::string& typed) {
    std::string name;
    if (!NormaliseSystemName(typed, &name)) {
        dialog.SetFocus(kSystemNameEdit);
        dialog.MessageBox("You must enter a valid server name.", kInvalidProfileData, qv::ui::MB_OK);
        return false;
    }
    const std::string user = dialog.Text(kUserNameEdit).substr(0, kTextRoom);
    const std::string password = dialog.Text(kPasswordEdit).substr(0, kTextRoom);
    // With neither a name nor a user there is nothing to test. A user name alone is tested against
    // this computer under its own name, but the record still receives the empty name.
    if (!name.empty() || !user.empty()) {
        const std::string server = name.empty() ? "\\\\" + ComputerName() : name;
        // A failed test only warns; the values are stored and the dialog ends with IDOK all the
        // same.
        if (!TestServerConnection(server, user, password))
            dialog.MessageBox("Warning! Unable to successfully connect to server.", "Warning Unable to Connect to Server",
                              qv::ui::MB_OK | qv::ui::MB_ICONINFORMATION);
    }
    if (auto* record = reinterpret_cast<SelectSystemRecord*>(dialog.param())) {
        record->SystemName = name;
        record->UserName = user;
        record->Password = password;
    }
    dialog.End(qv::ui::IDOK);
    return true;
}

}  // namespace

bool NormaliseSystemName(const std::string& typed, std::string* name) {
    std::string text = typed == "Local System" ? std::string() : typed.substr(0, kTextRoom);
    // The check has to come before the prefix is added: "\SRV" must be refused here, or it would
    // become a name with three backslashes.
    if (!IsValidMachineName(text.c_str())) return false;
    // For example, "srv1" becomes "\\srv1" and then "\\SRV1", while "\\srv1" gets no second
    // prefix.
    if (!text.empty() && text.compare(0, 2, "\\\\") != 0) text = "\\\\" + text;
    text = qv::text::AsciiUpper(text);
    // This computer's own name is reduced to the empty form, so typing it and choosing "Local
    // System" give the same record.
    if (!text.empty() && IsLocalComputer(text.c_str())) text.clear();
    *name = text;
    return true;
}

void SetConnectionTestForTesting(ConnectionTest test) { TestHook() = std::move(test); }

bool TestServerConnection(const std::string& server, const std::string& user, const std::string& password) {
    // A test function that has been set replaces the whole check, including name parsing and
    // address lookup.
    if (TestHook()) return TestHook()(server, user, password);
    qv::smb::SharePath path;
    std::string why;
    if (!qv::smb::ParseServerName(server, &path, &why)) return false;
    in_addr address{};
    if (!ResolveAddress(path.server.c_str(), 0, &address)) return false;
    char dotted[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &address, dotted, sizeof dotted);
    // The session is given the resolved IPv4 address in dotted form instead of the name, so the
    // name lookup is the one done just above.
    path.server = dotted;
    // The session closes its connection when it goes.
    qv::smb::Session session(qv::smb::Credentials{user, password}, kConnectMs);
    int error = 0;
    return session.TestConnection(path, &error);
}

void SelectSystemDlgProc(Dialog& dialog) {
    BuildTemplate(dialog);
    auto tree = std::make_shared<NetworkTree>();
    dialog.onInit = [tree](Dialog& self) {
        self.SetBold(kSubjectGroup);
        const auto* record = reinterpret_cast<const SelectSystemRecord*>(self.param());
        // Works on a copy, with empty fields when no record was passed, so filling the dialog
        // leaves the caller's record alone.
        SelectSystemRecord start = record ? *record : SelectSystemRecord{};
        self.SetText(kSystemNameEdit, start.SystemName);
        self.SetText(kUserNameEdit, start.UserName);
        self.SetText(kPasswordEdit, start.Password);
        tree->Fill(self, kNetworkTree, kWindowsNetworkKind, true);
        if (start.SystemName.empty()) {
            self.treeView(kNetworkTree)->Select(tree->LocalItem());
            self.SetText(kSystemNameEdit, "Local System");
        }
    };
    dialog.onNotify = [tree](Dialog& self, int id, int code, intptr_t data) -> intptr_t {
        if (id != kNetworkTree) return 0;
        const uint32_t item = self.treeView(kNetworkTree)->selected();
        if (code == qv::ui::TVN_SELCHANGED) {
            // The tree must see the selection first, since a workgroup's servers are listed when
            // it is first selected.
            tree->Selected(self, static_cast<uint32_t>(data));
            if (static_cast<uint32_t>(data) == tree->LocalItem()) {
                // Selecting the network or a workgroup matches neither branch and leaves the name
                // field as it was.
                self.SetText(kSystemNameEdit, "Local System");
            } else if (const NetResource* server = tree->ServerOf(static_cast<uint32_t>(data))) {
                self.SetText(kSystemNameEdit, server->RemoteName.value_or(""));
            }
        } else if (code == qv::ui::NM_DBLCLK) {
            // Item 0 means no selection and is ruled out first, so it cannot be taken for the
            // local item.
            if (item && item == tree->LocalItem()) {
                // The empty name means this computer; the login fields are still read, so a user
                // name entered there is tested and stored.
                Finish(self, "");
            } else if (const NetResource* server = tree->ServerOf(item)) {
                Finish(self, server->RemoteName.value_or(""));
            }
        }
        return 0;
    };
    dialog.onCommand = [](Dialog& self, int id, int) {
        switch (id) {
            // The name is taken from the edit field and not from the tree, so a typed name wins
            // over the selected item.
            case qv::ui::IDOK: Finish(self, self.Text(kSystemNameEdit).substr(0, kTextRoom)); break;
            case qv::ui::IDCANCEL: self.End(0); break;
            case qv::ui::IDHELP: PageHelp(self, kSelectSystemHelpContext); break;
            default: break;
        }
    };
}

int RunSelectSystemDialog(qv::ui::Window& owner, SelectSystemRecord& record) {
    Dialog dialog(kSelectSystemDialog, "");
    SelectSystemDlgProc(dialog);
    return dialog.DoModal(&owner, reinterpret_cast<intptr_t>(&record));
}

}  // namespace qvm
