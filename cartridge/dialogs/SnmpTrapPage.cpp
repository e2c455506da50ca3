/*
 * Runs the page that chooses which received SNMP traps are forwarded, filtered by trap type and by
 * sender address. Each filter has a pair of radio buttons, a list, and Add and Remove buttons that
 * are usable only while the filter is on. Address rows are their own data, but trap type rows show
 * a description, so their codes are kept in a map shared by the pages, under a key stored in the
 * row. Filling creates those entries, saving reads them back, and refilling or destroying the page
 * releases them. Validation then checks the saved lists against the radio buttons.
 */
#include "cartridge/dialogs/SnmpTrapPage.h"

#include <map>
#include <string>

#include "cartridge/dialogs/IpAddressDialog.h"
#include "cartridge/dialogs/MonitorTiming.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/TrapTypeDialog.h"
#include "cartridge/dialogs/TypePageSteps.h"
#include "cartridge/engine/MonitorProfile.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;
using qv::ui::ItemList;

namespace {

// The page's rows of a generic type where they differ from the chooser's
// (the stored form, then the form of a code added in this visit).
constexpr const char* kStoredRows[] = {
    "SNMP Service Started (type=0)",
    "SNMP Service Restarted (type=1)",
    "A Link went Down (type=2)",
    "A Link came Up (type=3)",
    "Message Failed Authentication (type=4)",
    "Connection to EGP node lost (type=5)",
};
constexpr const char* kAddedAuthenticationRow = "SNMP Message Failed Authentication (type=4)";

// The rows of a list, read only.
const ItemList* RowsOf(const Dialog& page, int list) {
    const qv::ui::Control* c = page.control(list);
    return c ? &c->items : nullptr;
}

// The codes the rows of 1270 refer to, by the key that is the row's item
// data. Only the user-interface thread touches them.
std::map<intptr_t, std::string>& RowCodes() {
    static std::map<intptr_t, std::string> codes;
    return codes;
}

// Keys run 1, 2, 3 and so on and are not reused after a removal, so rows of two open pages cannot
// share one. No code is kept under key 0.
intptr_t KeepCode(const std::string& code) {
    static intptr_t next = 0;
    RowCodes()[++next] = code;
    return next;
}

std::string CodeOfRow(const ItemList& rows, int row) {
    auto it = RowCodes().find(rows.Data(row));
    // A row whose key is not in the map yields an empty code.
    return it == RowCodes().end() ? std::string() : it->second;
}

void ReleaseRowCodes(Dialog& page) {
    ItemList* rows = page.itemList(kTrapTypeRows);
    if (!rows) return;
    // The keys are held only in the rows, so the codes must be erased before Clear; the other way
    // round they would stay in the map for the rest of the process.
    for (const qv::ui::ListItem& item : rows->items()) RowCodes().erase(item.data);
    rows->Clear();
}

std::string TrapTypeText(const std::string& code, bool added) {
    int32_t type = 0, specific = 0;
    ParseTrapCode(code, &type, &specific);
    // Handled before the table lookup, because kStoredRows covers only the types 0 to 5. A
    // specific number of 12 gives "Enterprise Specific (type=6, spec=12)".
    if (type == kEnterpriseSpecificTrap) return "Enterprise Specific (type=6, spec=" + std::to_string(specific) + ")";
    // Type 4 is the one type whose wording depends on whether the code was added in this visit or
    // read from the profile.
    if (type == 4 && added) return kAddedAuthenticationRow;
    if (type >= 0 && type < kEnterpriseSpecificTrap) return kStoredRows[type];
    // Only a hand-edited profile holds another type: its code is kept as it
    // is and shown, so that the user can see and remove it.
    return "Unknown Trap Type (" + code + ")";
}

// Removes the selected row; the selection moves to the row now in its
// place, or to the new last row.
void RemoveSelectedRow(Dialog& page, int list) {
    ItemList* rows = page.itemList(list);
    if (!rows || rows->selected() < 0) return;
    const int row = rows->selected();
    // The code is erased while the row still exists, since its key can no longer be read after
    // Remove.
    if (list == kTrapTypeRows) RowCodes().erase(rows->Data(row));
    rows->Remove(row);
    const int count = static_cast<int>(rows->size());
    // With three rows, removing row 0 selects the new row 0 and removing row 2 selects row 1.
    // Removing the only row gives 0 - 1 = -1, which means no selection.
    rows->Select(row < count ? row : count - 1);
}

void AddTrapType(Dialog& page) {
    TrapEntryRecord record;
    if (RunTrapTypeDialog(page, &record) != qv::ui::IDOK) return;
    const std::string code = record.Text;
    ItemList* rows = page.itemList(kTrapTypeRows);
    for (int row = 0; row < static_cast<int>(rows->size()); ++row) {
        // Codes are compared, not row texts: type 4 reads differently when stored and when newly
        // added, so a comparison of texts would miss that duplicate.
        if (CodeOfRow(*rows, row) == code) {
            page.MessageBox("You have specified a trap type that has already been selected.", "Bad Type Data",
                            qv::ui::MB_OK);
            return;
        }
    }
    // The row gets the wording of an added code; after a save and a refill the same code appears
    // in its stored wording.
    rows->Add(AddedTrapTypeText(code), KeepCode(code));
}

void AddAddress(Dialog& page) {
    TrapEntryRecord record;
    record.Value = 0;
    if (RunIpAddressDialog(page, &record) != qv::ui::IDOK) return;
    const std::string address = record.Text;
    ItemList* rows = page.itemList(kAddressRows);
    // For addresses the text is the whole entry, so searching the list for it is enough to find a
    // duplicate.
    if (rows->Find(address) >= 0) {
        page.MessageBox("You have specified an address that has already been selected", "Bad Address Data",
                        qv::ui::MB_OK);
        return;
    }
    rows->Add(address);
}

// Both buttons are written each time, so checking one also clears the other; chosen has to be one
// of the two ids.
void SelectPair(Dialog& page, int first, int second, int chosen) {
    page.SetCheck(first, chosen == first ? 1 : 0);
    page.SetCheck(second, chosen == second ? 1 : 0);
}

void FillSnmpTrapPage(Dialog& page, MonitorProfile& profile) {
    const MonitorSettings& settings = *profile.GetSettings();
    FillTrapTypeList(page, settings.SnmpTrapOidList);
    FillTrapAddressList(page, settings.SnmpTrapAddrList);
    SelectPair(page, kAllTrapTypesRadio, kOnlyTrapTypesRadio,
               settings.EnableSNMPTrapOIDFilter ? kOnlyTrapTypesRadio : kAllTrapTypesRadio);
    SelectPair(page, kAllAddressesRadio, kOnlyAddressesRadio,
               settings.EnableSNMPTrapIPFilter ? kOnlyAddressesRadio : kAllAddressesRadio);
    // Comes last, because the button states depend on the radio buttons and rows set above.
    UpdateSnmpTrapButtons(page);
}

void OnCommand(Dialog& page, int id, int code) {
    switch (id) {
        case kAllTrapTypesRadio:
        case kOnlyTrapTypesRadio: SelectPair(page, kAllTrapTypesRadio, kOnlyTrapTypesRadio, id); break;
        case kAllAddressesRadio:
        case kOnlyAddressesRadio: SelectPair(page, kAllAddressesRadio, kOnlyAddressesRadio, id); break;
        case kAddAddressButton:
            // The notification code is tested for the push buttons only, so that other
            // notifications from them do not open a dialog or remove a row.
            if (code == qv::ui::BN_CLICKED) AddAddress(page);
            break;
        case kRemoveAddressButton:
        case kRemoveTrapTypeButton:
            if (code == qv::ui::BN_CLICKED) RemoveSelectedRow(page, id == kRemoveAddressButton ? kAddressRows : kTrapTypeRows);
            break;
        case kAddTrapTypeButton:
            if (code == qv::ui::BN_CLICKED) AddTrapType(page);
            break;
        case kAddressRows:
        // A list notification changes nothing itself but still reaches the update below, which
        // lets Remove follow the selection.
        case kTrapTypeRows: break;
        default: return;
    }
    UpdateSnmpTrapButtons(page);
}

void BuildTemplate(Dialog& page) {
    if (page.caption().empty()) page.SetCaption("Profile Details");
    AddPageFrame(page, kSnmpTrapHost);
    page.Add(9080, ControlKind::Group, "Trap Types");
    page.AddRadio(kAllTrapTypesRadio, "Forward All Trap Types", true);
    page.AddRadio(kOnlyTrapTypesRadio, "Only Forward these Trap Types");
    page.Add(kTrapTypeRows, ControlKind::ListBox);
    page.Add(kAddTrapTypeButton, ControlKind::PushButton, "&Add");
    page.Add(kRemoveTrapTypeButton, ControlKind::PushButton, "&Remove");
    page.Add(9081, ControlKind::Group, "IP Addresses");
    page.AddRadio(kAllAddressesRadio, "Forward Traps from all IP Addresses", true);
    page.AddRadio(kOnlyAddressesRadio, "Only Forward Traps from these IP Addresses");
    page.Add(kAddressRows, ControlKind::ListBox);
    page.Add(kAddAddressButton, ControlKind::PushButton, "&Add");
    page.Add(kRemoveAddressButton, ControlKind::PushButton, "&Remove");
}

// Runs during static initialization, so the validator is registered before a page is opened.
const bool kRegistered = [] {
    SetTypeValidator(kSnmpTrap, [](Dialog& window, MonitorProfile& profile, int) { return ValidateSnmpTrapPage(window, profile); });
    return true;
}();

}  // namespace

std::string StoredTrapTypeText(const std::string& code) { return TrapTypeText(code, false); }
std::string AddedTrapTypeText(const std::string& code) { return TrapTypeText(code, true); }

void FillTrapTypeList(Dialog& page, const TextList& codes) {
    // Drops the codes of the rows shown so far and clears the list, so filling a second time
    // neither doubles rows nor leaves unused codes behind.
    ReleaseRowCodes(page);
    ItemList* rows = page.itemList(kTrapTypeRows);
    if (!rows) return;
    for (const std::string& code : codes) rows->Add(StoredTrapTypeText(code), KeepCode(code));
}

void SaveTrapTypeList(const Dialog& page, TextList* codes) {
    // Cleared before the control is looked up, so the result is empty if the list is absent. Codes
    // are stored in row order.
    codes->clear();
    const ItemList* rows = RowsOf(page, kTrapTypeRows);
    if (!rows) return;
    for (int row = 0; row < static_cast<int>(rows->size()); ++row) codes->push_back(CodeOfRow(*rows, row));
}

void FillTrapAddressList(Dialog& page, const TextList& addresses) {
    ItemList* rows = page.itemList(kAddressRows);
    if (!rows) return;
    rows->Clear();
    for (const std::string& address : addresses) rows->Add(address);
}

void SaveTrapAddressList(const Dialog& page, TextList* addresses) {
    addresses->clear();
    const ItemList* rows = RowsOf(page, kAddressRows);
    if (!rows) return;
    for (const qv::ui::ListItem& item : rows->items()) addresses->push_back(item.text);
}

void UpdateSnmpTrapButtons(Dialog& page) {
    struct Group {
        int only, list, add, remove;
    };
    for (const Group& g : {Group{kOnlyTrapTypesRadio, kTrapTypeRows, kAddTrapTypeButton, kRemoveTrapTypeButton},
                           Group{kOnlyAddressesRadio, kAddressRows, kAddAddressButton, kRemoveAddressButton}}) {
        const bool on = page.Check(g.only) == 1;
        const ItemList* rows = page.itemList(g.list);
        page.Enable(g.list, on);
        page.Enable(g.add, on);
        // Remove needs a selected row as well as an active filter, so it stays disabled right
        // after filling until a row is chosen.
        page.Enable(g.remove, on && rows && rows->selected() >= 0);
    }
}

void SaveSnmpTrapPage(Dialog& page, MonitorProfile& profile) {
    TextList addresses, codes;
    // Both lists are collected into locals first, so the lock below covers only assignments and
    // moves, not the walk through the rows.
    SaveTrapAddressList(page, &addresses);
    SaveTrapTypeList(page, &codes);
    {
        MonitorSettings& settings = *profile.GetSettings();
        auto lock = LockLiveProfile();
        // This type has no host of its own to enter, so path and name both get the same fixed
        // text.
        settings.SetHostPath(kSnmpTrapHost);
        settings.SetHostName(kSnmpTrapHost);
        // The flags are stored apart from the lists, and the lists are saved even with a filter
        // off, so its entries are still there when it is switched on again.
        settings.EnableSNMPTrapIPFilter = page.Check(kOnlyAddressesRadio) == 1;
        settings.EnableSNMPTrapOIDFilter = page.Check(kOnlyTrapTypesRadio) == 1;
        settings.SnmpTrapAddrList = std::move(addresses);
        settings.SnmpTrapOidList = std::move(codes);
    }
    SaveMonitorTiming(page, profile);
}

bool ValidateSnmpTrapPage(Dialog& window, MonitorProfile& profile) {
    const MonitorSettings& settings = *profile.GetSettings();
    const int page = TypePageIndex(profile);
    // An empty list is refused only while its filter is on. The list comes from the saved
    // settings, so saving has to happen first.
    if (window.Check(kOnlyTrapTypesRadio) == 1 && settings.SnmpTrapOidList.empty())
        return RefuseProfileData(window, page, kTrapTypeRows,
                                 "You must specify at least one trap type to enable trap type filtering.");
    if (window.Check(kOnlyAddressesRadio) == 1 && settings.SnmpTrapAddrList.empty())
        return RefuseProfileData(window, page, kAddressRows,
                                 "You must specify at least one IP address to enable IP address filtering.");
    return ValidateMonitorTiming(window, profile);
}

void SnmpTrapPageDlgProc(Dialog& page) {
    (void)kRegistered;
    BuildTemplate(page);
    TypePageSteps steps;
    steps.save = SaveSnmpTrapPage;
    steps.fill = FillSnmpTrapPage;
    steps.help = [](Dialog&) { return kSnmpTrapHelpContext; };
    SetTypePageSteps(page, std::move(steps));
    // Assigned after SetTypePageSteps, so this is the command handler that stays in place.
    page.onCommand = OnCommand;
    // The rows' codes go with the page.
    page.onDestroy = [look = page.onDestroy](Dialog& self) {
        ReleaseRowCodes(self);
        if (look) look(self);
    };
}

}  // namespace qvm
