/*
 * Builds the page for one SNMP request check and moves its values between the controls and the
 * profile's MonitorSettings. SnmpGetPageDlgProc adds the controls and hands the save, fill and
 * help steps to the page. Filling turns the stored comparison code into a list row, and saving
 * turns the selected row back into a code through its item data. Validation reads the stored
 * settings rather than the edits, so a page has to be saved before its new values can be checked.
 */
#include "cartridge/dialogs/SnmpGetPage.h"

#include "cartridge/dialogs/IpServicePage.h"
#include "cartridge/dialogs/MonitorTiming.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/TypePageSteps.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/CartridgeStrings.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/ini/Ini.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr uint32_t kSnmpGetHelpContext = 8031;
constexpr size_t kEditLimit = 80;

struct Comparison {
    int32_t code;
    const char* text;
};
// Both the row texts and the codes stored as item data come from this table. ValidateSnmpGetPage
// accepts the unbroken range from kSnmpEquals to kSnmpContains, so a code added outside that range
// would be listed here but refused there.
constexpr Comparison kComparisons[] = {
    {kSnmpEquals, "Equals"},
    {kSnmpNotEqual, "Does not Equal"},
    {kSnmpLessThan, "is Less than"},
    {kSnmpGreaterThan, "is Greater than"},
    {kSnmpContains, "Contains substring"},
};

// The row of a stored code, chosen by its text as the list is sorted:
// "Equals" for 0, none for a code outside 0 to 5.
int RowOfCode(const qv::ui::ItemList& rows, int32_t code) {
    // A stored 0 shows as "Equals", so saving the page without touching the list turns 0 into 1.
    if (code == 0) code = kSnmpEquals;
    for (const Comparison& c : kComparisons)
        if (c.code == code) return rows.Find(c.text);
    return -1;
}

void FillSnmpGetPage(Dialog& page, MonitorProfile& profile) {
    const MonitorSettings& settings = *profile.GetSettings();
    FillMonitorTiming(page, settings);
    // An empty stored value leaves the edit as it is; only the community below is written in every
    // case, with the default in place of an empty one.
    if (!settings.GetHostName().empty()) page.SetText(kHostEdit, settings.GetHostName());
    if (!settings.GetHostPath().empty()) page.SetText(kOidEdit, settings.GetHostPath());
    if (!settings.SNMPComparator.empty()) page.SetText(kCompareValueEdit, settings.SNMPComparator);
    page.SetText(kCommunityEdit, settings.GetHostDesc().empty() ? DefaultSnmpCommunity() : settings.GetHostDesc());
    qv::ui::ItemList* rows = page.itemList(kOperatorList);
    rows->Clear();
    for (const Comparison& c : kComparisons) rows->Add(c.text, c.code);
    // This has to follow the Add calls, because the row is found by text in the filled list. In
    // alphabetical order "Equals" (code 1) is row 2, although it comes first in the table.
    rows->Select(RowOfCode(*rows, settings.SNMPCompareId));
}

// Runs during static initialization, so the validator is handed over before a page is opened. The
// lambda drops the int argument, which this check does not need.
const bool kRegistered = [] {
    SetTypeValidator(kSnmpGet, [](Dialog& window, MonitorProfile& profile, int) { return ValidateSnmpGetPage(window, profile); });
    return true;
}();

}  // namespace

std::string DefaultSnmpCommunity() {
    AlertCartridge* cartridge = TheCartridge();
    // "public" is the answer in three cases: no cartridge, no INI path, or no value found under
    // the key.
    if (cartridge && !cartridge->GetIniPath().empty())
        if (auto value = qv::ini::Read(cartridge->GetIniPath(), "SNMP", "DefaultCommunity")) return *value;
    return "public";
}

void SaveSnmpGetPage(Dialog& page, MonitorProfile& profile) {
    constexpr size_t room = MonitorSettings::kTextLength;
    {
        MonitorSettings& settings = *profile.GetSettings();
        // One lock covers all five fields, so a reader holding the same lock does not see a new
        // host with an old OID. It ends with the block, before the timing is saved.
        auto lock = LockLiveProfile();
        settings.SetHostName(FieldText(page, kHostEdit, room).c_str());
        settings.HostDesc = FieldText(page, kCommunityEdit, room);
        settings.SetHostPath(FieldText(page, kOidEdit, room).c_str());
        settings.SNMPComparator = FieldText(page, kCompareValueEdit, room);
        const qv::ui::ItemList* rows = page.itemList(kOperatorList);
        // The item data is the code given when the row was added: "is Less than" yields 3 wherever
        // sorting put it. Without a selection -1 is stored, which validation refuses.
        settings.SNMPCompareId = rows && rows->selected() >= 0 ? static_cast<int32_t>(rows->Data(rows->selected())) : -1;
    }
    SaveMonitorTiming(page, profile);
}

bool ValidateSnmpGetPage(Dialog& window, MonitorProfile& profile) {
    const MonitorSettings& settings = *profile.GetSettings();
    const int page = TypePageIndex(profile);
    if (settings.GetHostName().empty()) return RefuseProfileData(window, page, kHostEdit, CartridgeString(kStrNeedHostName));
    if (settings.GetHostDesc().empty())
        return RefuseProfileData(window, page, kCommunityEdit, "You must enter a community name.");
    if (settings.GetHostPath().empty()) return RefuseProfileData(window, page, kOidEdit, "You must enter a valid OID.");
    if (settings.SNMPComparator.empty())
        return RefuseProfileData(window, page, kCompareValueEdit, "You must enter a valid Value");
    // Only the five codes of the list compare anything; a code the list
    // could not show (or none) would make a probe that never fails.
    if (settings.SNMPCompareId < kSnmpEquals || settings.SNMPCompareId > kSnmpContains)
        return RefuseProfileData(window, page, kOperatorList, "You must enter a valid comparison");
    return ValidateMonitorTiming(window, profile);
}

void SnmpGetPageDlgProc(Dialog& page) {
    (void)kRegistered;
    if (page.caption().empty()) page.SetCaption("Profile Details");
    AddPageFrame(page, "SNMP Request Monitor");
    page.Add(kHostLabel, ControlKind::Static, "&Host Name / IP Address");
    page.AddEdit(kHostEdit, kEditLimit);
    page.Add(9080, ControlKind::Static, "Example: router.example.com or 192.168.0.1");
    page.Add(9081, ControlKind::Static, "&Community Name");
    page.AddEdit(kCommunityEdit, kEditLimit);
    page.Add(9082, ControlKind::Static, "&OID");
    page.AddEdit(kOidEdit, kEditLimit);
    page.Add(9083, ControlKind::Static, "&Operator");
    // Sorting is switched on while the list is still empty; the fill step adds the rows later.
    page.Add(kOperatorList, ControlKind::DropDownList).items.sorted = true;
    page.Add(9084, ControlKind::Static, "&Value");
    page.AddEdit(kCompareValueEdit, kEditLimit);
    AddMonitorTimingControls(page, kTimingAll);
    TypePageSteps steps;
    steps.save = SaveSnmpGetPage;
    steps.fill = FillSnmpGetPage;
    steps.help = [](Dialog&) { return kSnmpGetHelpContext; };
    SetTypePageSteps(page, std::move(steps));
}

}  // namespace qvm
