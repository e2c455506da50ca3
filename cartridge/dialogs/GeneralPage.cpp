// Notes on the whole-profile validation (ValidateProfile), run when the
// General page goes on (wizard Next) or is applied (edit sheet OK):
//  1. An empty description fails on the General page.
//  2. A stored type that the list has no row for (a protocol that left
//     rivid.ini) fails with "Unknown monitor type" on the General page, so
//     that the user chooses a type; without this such a profile could never
//     be saved, and nobody would say why.
//  3. A profile that is not disabled and whose type cannot run on this
//     machine gets a warning ("Invalid Profile Type") and is stored
//     disabled; it is not refused, and a disabled one is not tested again.
//  4. The wizard stops here (each later page checks itself on Next).
//  5. The edit sheet checks the stored data of every page not visited
//     while the sheet is shown, through the pages' validators: the type
//     page, then Audio, E-mail, Pager, SNMP Trap alerts and Recovery.
#include "cartridge/dialogs/GeneralPage.h"

#include <map>

#include "cartridge/dialogs/AdvancedMonitorSettingsDialog.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/PlaceholderPage.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/CartridgeStrings.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/ProtocolTable.h"
#include "platform/features/Features.h"
#include "platform/text/Ascii.h"
#include "platform/ui/PropertySheet.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kDisableGroup = 1152;
constexpr int kDisableCheck = 1017;
constexpr int kFlushGroup = 1154;
constexpr int kFlushButton = 1153;
// Cap in characters that SaveGeneralPage applies to the text read from the edit; anything longer
// is cut there, not refused.
constexpr size_t kDescriptionRoom = 2048;

struct TypeRow {
    const char* text;
    int32_t type;  // -1: a heading
    // String table id of the type's help text; 0 on heading rows, which have none.
    unsigned help;
};

// The rows after the IP protocols (which follow DNS).
constexpr TypeRow kRowsAfterProtocols[] = {
    {"<H>NT System Monitors", -1, 0},
    {"NT Service\t - Local or Remote NT Service", kNtService, kStrHelpNtService},
    {"NT EventLog\t - Forward NT EventLog entries", kNtEvent, kStrHelpNtEventLog},
    {"NT Perfomance Data\t - Poll NT Performance Data", kNtPerfMon, kStrHelpPerfData},
    {"<H>SNMP Monitors", -1, 0},
    {"SNMP Get\t - SNMP Polling Request", kSnmpGet, kStrHelpSnmpGet},
    {"SNMP Trap\t - Forward SNMP Traps", kSnmpTrap, kStrHelpSnmpTrap},
    {"<H>LAN Computer Monitors", -1, 0},
    {"Windows System\t - Windows Network Systems", kWindowsSystem, kStrHelpWindowsSystem},
    {"Netware Server\t - IPX/SPX Machines", kNetwareServer, kStrHelpNetwareServer},
    {"<H>Disk and File Monitors", -1, 0},
    {"File\t - File change and file existence", kFileMonitor, kStrHelpFile},
    {"Log File\t - Forward entries in local/remote log files", kLogFile, kStrHelpLogFile},
    {"ODBC\t - Remote Datasource", kOdbc, kStrHelpOdbc},
    {"Disk Space\t - Local Hard Disk Volumes", kDiskSpace, kStrHelpDiskSpace},
    {"URL\t - Web Page", kUrl, kStrHelpUrl},
};

// The help texts by monitor type: the built-in types' are read from the
// string table once, the protocols' copied every time the list is filled.
std::map<int32_t, std::string>& HelpTexts() {
    // Created on first use and kept between pages, so a second page finds the built-in texts
    // already loaded. FillTypeList and TypeHelpText both fill it.
    static std::map<int32_t, std::string> texts;
    return texts;
}

// Loads a built-in type's text unless one is already held. The entry is created even if the string
// comes back empty, and an empty one is looked up again on the next call.
void NoteHelp(int32_t type, unsigned stringId) {
    std::string& text = HelpTexts()[type];
    if (text.empty()) text = CartridgeString(stringId);
}

// The warning for a type that cannot run here, or null when it can.
const char* CannotRunWarning(int32_t type) {
    // Types without a case here, such as kDns, kUrl or a protocol, count as able to run and give
    // null. The texts are literals, so the caller may keep the pointer without owning it.
    switch (type) {
        case kNtEvent:
            return AlertCartridge::CanRunType(type) ? nullptr : "Warning! The NT EventLog Monitor requires Windows NT.";
        case kNtService:
            return AlertCartridge::CanRunType(type) ? nullptr : "Warning! The Service Monitor requires Windows NT.";
        case kOdbc:
            return AlertCartridge::CanRunType(type) ? nullptr
                                                    : "Warning! The ODBC Monitor requires a correct ODBC installation.";
        case kSnmpGet:
            return AlertCartridge::CanRunType(type) ? nullptr
                                                    : "Warning! The SNMP Get Monitor requires Windows NT and the SNMP "
                                                      "Manager Service installed correctly.";
        case kSnmpTrap:
            return AlertCartridge::CanRunType(type) ? nullptr
                                                    : "Warning! The SNMP Trap Monitor requires Windows NT and the SNMP "
                                                      "Manager Service installed correctly.";
        case kNetwareServer:
            // The only case that asks the platform features instead of AlertCartridge::CanRunType.
            return qv::features::NetwareAvailable() ? nullptr
                                                    : "Warning! The Novell Server Monitor requires a working Novell "
                                                      "Client be installed on this machine.";
        case kNtPerfMon:
            return AlertCartridge::CanRunType(type) ? nullptr : "Warning! The NT Performance Monitor requires Windows NT.";
        default: return nullptr;
    }
}

// Decides what ValidateProfile accepts as a known type. The built-in types are tested as one
// range, so a new constant below kDiskSpace or above kNtPerfMon would be refused as unknown, even
// with a row in the list, until this range is widened too.
bool IsListedType(int32_t type) { return (type >= kDiskSpace && type <= kNtPerfMon) || IsProtocolType(type); }

void ShowHelp(Dialog& page, int32_t type) { page.SetText(kTypeHelpText, TypeHelpText(type)); }

// Creates the controls for either resource; those after the early return belong to the edit sheet
// alone. The handlers that fill them are attached afterwards by GeneralPageDlgProc.
void BuildTemplate(Dialog& page, bool edit) {
    if (page.caption().empty()) page.SetCaption("General");
    page.Add(kPageBand, ControlKind::Picture);
    page.Add(kDescriptionLabel, ControlKind::Static, "&Description");
    page.AddEdit(kDescriptionEdit, 80);
    page.Add(kDeviceLabel, ControlKind::Static, "Device to &Monitor");
    page.Add(kTypeList, ControlKind::TypeList);
    page.Add(kTypeHelpText, ControlKind::Static, "Help Text");
    page.Add(kAdvancedButton, ControlKind::PushButton, "&Advanced");
    if (!edit) return;
    // Disabled only until InitGeneralPage has filled the list and selected a row, when it is
    // enabled again.
    page.Enable(kTypeList, false);
    page.Add(kDisableGroup, ControlKind::Group).visible = false;
    page.Add(kDisableCheck, ControlKind::CheckBox, "Disable &Profile").visible = false;
    page.Add(kFlushGroup, ControlKind::Group).visible = false;
    page.Add(kFlushButton, ControlKind::PushButton, "&Flush Log File").visible = false;
    page.Add(kMonitoringOffNote, ControlKind::Static, "Note: Alerting and Monitoring cartridge is disabled.").visible = false;
}

// Fills the controls from the profile and resets what the sheet's pages share in
// ProfileSheetState. A page without a profile starts with an empty description and kDiskSpace
// selected.
void InitGeneralPage(Dialog& page) {
    ProfileSheetState& state = SheetStateOf(page);
    // ValidateProfile skips a page that is marked as visited, so a mark left from an earlier
    // showing would let that page's stored data through unchecked.
    state.ClearVisits();
    state.GeneralApplyGuard = false;
    MonitorProfile* profile = PageProfile(page);
    const bool edit = page.resource() == kGeneralEditDialog;
    page.SetBold(kDescriptionLabel);
    page.SetBold(kDeviceLabel);
    // The group exists only in the edit template.
    if (edit) page.SetBold(kDisableGroup);
    InitPageLook(page);
    FillTypeList(page);
    qv::ui::ItemList* rows = page.itemList(kTypeList);
    const int32_t type = profile ? profile->GetSettings()->GetType() : kDiskSpace;
    // A stored type without a row leaves row 0 selected, the first heading. Its data is -1, so
    // SaveGeneralPage keeps the stored type and ValidateProfile can then refuse it by name, where
    // a real row here would silently replace it.
    int row = 0;
    for (size_t i = 0; i < rows->size(); ++i)
        if (rows->Data(static_cast<int>(i)) == type) {
            row = static_cast<int>(i);
            break;
        }
    rows->Select(row);
    // StepOffHeading compares the next selection with this row to tell which way the user moved.
    state.LastTypeRow = row;
    page.Enable(kTypeList, true);
    page.SetText(kDescriptionEdit, profile ? profile->GetDescription() : std::string());
    ShowHelp(page, type);
    if (edit) {
        AlertCartridge* cartridge = TheCartridge();
        page.Show(kMonitoringOffNote, cartridge && cartridge->StatusList.DisableAlertModule);
    }
}

// Handles a new selection in the type list: moves off a heading, shows the help text and clears
// the port, which belonged to the former type. In the edit sheet it then presses OK to close the
// sheet, while in the wizard the user stays on the page.
void TypeChosen(Dialog& page) {
    qv::ui::ItemList* rows = page.itemList(kTypeList);
    ProfileSheetState& state = SheetStateOf(page);
    const int row = StepOffHeading(page, rows->selected(), state.LastTypeRow);
    state.LastTypeRow = row;
    const intptr_t type = rows->Data(row);
    if (row < 0 || type < 0) return;
    ShowHelp(page, static_cast<int32_t>(type));
    MonitorProfile* profile = PageProfile(page);
    if (!profile) return;
    {
        // The lock ends with this block, before the OK press below, because applying the page runs
        // SaveGeneralPage, which takes the lock itself.
        auto lock = LockLiveProfile();
        profile->GetSettings()->SetPort(0);
    }
    if (profile->GetSheetMode() != kEditMode || !page.sheet()) return;
    // Must be set before the button is pressed: the PSN_APPLY handler reads it to accept the
    // profile without running ValidateProfile, which could otherwise hold the user on a device of
    // the old type.
    profile->SetReopenSheet(true);
    page.sheet()->PressButton(qv::ui::PSBTN_OK);
}

// Answers the sheet's notifications. Next and Apply both save the controls first and validate
// second, because ValidateProfile reads the profile and not the page.
intptr_t GeneralNotify(Dialog& page, int id, int code, intptr_t data) {
    MonitorProfile* profile = PageProfile(page);
    ProfileSheetState& state = SheetStateOf(page);
    qv::ui::PropertySheet* sheet = page.sheet();
    switch (code) {
        case qv::ui::UDN_DELTAPOS: return SpinStep(page, id, data);
        case qv::ui::PSN_SETACTIVE:
            if (sheet && sheet->wizard()) sheet->SetWizardButtons(qv::ui::PSWIZB_NEXT);
            return 0;
        case qv::ui::PSN_KILLACTIVE: state.GeneralApplyGuard = false; return 0;
        case qv::ui::PSN_WIZNEXT:
            if (!profile) return 0;
            SaveGeneralPage(page, *profile);
            // Answering 1 keeps the wizard on this page after a refusal. On success the handler
            // selects the page for the chosen type itself and answers 2, so the sheet does not
            // simply advance to the next page in order.
            if (!ValidateProfile(page, *profile)) return 1;
            if (sheet) sheet->SetCurSel(GetWizardPage(profile->GetSettings()->GetType()));
            return 2;
        case qv::ui::PSN_WIZBACK: return 2;
        case qv::ui::PSN_APPLY: {
            // Validation can put up message boxes, and an apply that arrives while one is still
            // running returns here at once instead of saving and warning a second time. The guard
            // is cleared at the end of the case, when the page loses activation and when the page
            // is initialised.
            if (state.GeneralApplyGuard || !profile) return 0;
            state.GeneralApplyGuard = true;
            SaveGeneralPage(page, *profile);
            intptr_t answer = qv::ui::PSNRET_NOERROR;
            if (profile->GetReopenSheet()) {
                profile->SetAccepted(true);
            } else if (ValidateProfile(page, *profile)) {
                profile->SetAccepted(true);
            } else {
                // Keeps the sheet open, and leaves on top whichever page the refusing validator
                // brought up.
                answer = qv::ui::PSNRET_INVALID_NOCHANGEPAGE;
            }
            state.GeneralApplyGuard = false;
            return answer;
        }
        case qv::ui::PSN_RESET:
            if (profile) profile->SetAccepted(false);
            return 0;
        case qv::ui::PSN_HELP: PageHelp(page, kGeneralHelpContext); return 1;
        default: return 0;
    }
}

}  // namespace

// Looks in the protocol table first, so a protocol shows its current text rather than the copy in
// HelpTexts. A built-in type is loaded on demand, which lets this work before any list was filled.
// The second find does not insert, so an unknown type leaves no entry behind.
std::string TypeHelpText(int32_t type) {
    if (const ProtocolEntry* entry = GetProtocolEntry(type)) return entry->Text;
    auto it = HelpTexts().find(type);
    if (it != HelpTexts().end() && !it->second.empty()) return it->second;
    for (const TypeRow& row : kRowsAfterProtocols)
        if (row.type == type) NoteHelp(type, row.help);
    if (type == kDns) NoteHelp(kDns, kStrHelpDns);
    it = HelpTexts().find(type);
    return it != HelpTexts().end() ? it->second : std::string();
}

void FillTypeList(Dialog& page) {
    qv::ui::ItemList* rows = page.itemList(kTypeList);
    if (!rows) return;
    // The list is rebuilt from nothing, so filling it twice does not double the rows. The heading
    // lands on row 0, DNS on row 1 and the first protocol on row 2.
    rows->Clear();
    rows->Add("<H>IP Device Monitors", -1);
    rows->Add("DNS\t - Domain Name Server", kDns);
    NoteHelp(kDns, kStrHelpDns);
    for (int i = 0; i < GetProtocolCount(); ++i) {
        const ProtocolEntry* entry = GetProtocolEntry(kFirstProtocolType + i);
        if (!entry) continue;
        // The tab parts the name from the description; DrawTypeListItem splits the row there
        // again, so both must use the same form.
        rows->Add(entry->Name + "\t - " + entry->Description, entry->MonitorType);
        HelpTexts()[entry->MonitorType] = entry->Text;
    }
    for (const TypeRow& row : kRowsAfterProtocols) {
        rows->Add(row.text, row.type);
        if (row.type >= 0) NoteHelp(row.type, row.help);
    }
}

int StepOffHeading(Dialog& page, int row, int last) {
    qv::ui::ItemList* rows = page.itemList(kTypeList);
    if (!rows || row < 0) return row;
    // Only a move of exactly one row up counts as upward. With last = 5, landing on heading 4
    // gives 4 + 1 == 5 and steps to row 3; a click on heading 4 from row 9 or from row 3 steps
    // down to row 5.
    int direction = row + 1 == last ? -1 : 1;
    // Each row is visited at most twice (once each way).
    for (size_t guard = 0; rows->Data(row) < 0 && guard < 2 * rows->size() + 2; ++guard) {
        row += direction;
        // Past either end the selection fails (-1 would select nothing).
        if (row < 0 || !rows->Select(row)) {
            // Undoes the failed step and turns round. From heading 0 with last = 1 the row goes to
            // -1, back to 0, and the next pass, now downward, selects row 1. Selecting the row
            // again matters because a failed selection may have cleared it.
            direction = -direction;
            row += direction;
            rows->Select(row);
        }
    }
    return row;
}

void SaveGeneralPage(Dialog& page, MonitorProfile& profile) {
    std::string description = page.Text(kDescriptionEdit).substr(0, kDescriptionRoom);
    const qv::ui::ItemList* rows = page.itemList(kTypeList);
    // Gives -1 both when nothing is selected and when a heading is, so one test below covers the
    // two.
    const intptr_t type = rows && rows->selected() >= 0 ? rows->Data(rows->selected()) : -1;
    // Taken only once the controls have been read, so the lock covers just the writes to the
    // profile.
    auto lock = LockLiveProfile();
    // An empty text is passed on as well; it is SetDescription that keeps the old description, not
    // a test here.
    profile.SetDescription(description.c_str());
    if (type >= 0) profile.GetSettings()->SetType(static_cast<int32_t>(type));
}

bool ValidateProfile(Dialog& page, MonitorProfile& profile) {
    // The refusals return what RefuseProfileData answers, which is false, after it has told the
    // user and put the focus on the control named here.
    if (profile.GetDescription().empty())
        return RefuseProfileData(page, kEditGeneral, kDescriptionEdit, "You must enter a profile description.");
    MonitorSettings& settings = *profile.GetSettings();
    const int32_t type = settings.GetType();
    if (!IsListedType(type)) return RefuseProfileData(page, kEditGeneral, kTypeList, "Unknown monitor type");
    if (!settings.Disabled) {
        // The warning does not end the validation: the checks below still run on the profile now
        // marked disabled.
        if (const char* warning = CannotRunWarning(type)) {
            page.MessageBox(warning, "Invalid Profile Type", qv::ui::MB_OK | qv::ui::MB_ICONWARNING);
            // Locked after the message box has closed, so the lock is not held while the user
            // reads it.
            auto lock = LockLiveProfile();
            settings.Disabled = true;
        }
    }
    const int mode = profile.GetSheetMode();
    if (mode == kWizardMode) return true;
    const ProfileSheetState& state = SheetStateOf(page);
    if (!state.TypePageVisited && !ValidateTypePage(page, profile, mode)) return false;
    // The order is the order in which the user hears of problems: the loop stops at the first page
    // that fails, so a bad e-mail setting is reported before a bad pager setting. A new alert page
    // needs a row here, or its stored data is not checked unless it is visited.
    const std::pair<bool, AlertPageSlot> alerts[] = {
        {state.AudioPageVisited, AlertPageSlot::kAudio},
        {state.EmailPageVisited, AlertPageSlot::kEmail},
        {state.PagerPageVisited, AlertPageSlot::kPager},
        {state.SnmpTrapAlertPageVisited, AlertPageSlot::kSnmpTrap},
        {state.RecoveryPageVisited, AlertPageSlot::kRecovery},
    };
    for (const auto& [visited, slot] : alerts)
        if (!visited && !ValidateAlertPage(slot, page, profile, mode)) return false;
    return true;
}

// The two extra pixels are added to the bold face's height, so a 13 pixel face gives rows 15 high.
// The width does not depend on the font.
TypeRowSize MeasureTypeListItem(int boldHeight) { return TypeRowSize{1024, boldHeight + 2}; }

TypeRowLook DrawTypeListItem(const std::string& rowText) {
    TypeRowLook look;
    // The marker is matched without regard to case and is three characters long, which is why the
    // text starts at position 3.
    if (qv::text::StartsWithNoCase(rowText, "<H>")) {
        look.heading = true;
        look.bold = rowText.substr(3);
        look.boldLeft = 2;
        return look;
    }
    const size_t tab = rowText.find('\t');
    // Without a tab, find gives npos and substr then takes the whole text as the name, with plain
    // left empty. "SNMP Get\t - SNMP Polling Request" gives "SNMP Get" and " - SNMP Polling
    // Request", its leading space kept.
    look.bold = rowText.substr(0, tab);
    if (tab != std::string::npos) look.plain = rowText.substr(tab + 1);
    look.boldLeft = 10;
    return look;
}

// Wires the page before it is created: the controls come first, since InitGeneralPage expects to
// find them. Selecting a type goes to TypeChosen, and the sheet's notifications go to
// GeneralNotify.
void GeneralPageDlgProc(Dialog& page) {
    BuildTemplate(page, page.resource() == kGeneralEditDialog);
    page.onInit = InitGeneralPage;
    page.onCommand = [](Dialog& self, int id, int code) {
        if (id == kTypeList && code == qv::ui::CBN_SELCHANGE) TypeChosen(self);
        if (id == kAdvancedButton && code == qv::ui::BN_CLICKED) RunAdvancedMonitorSettings(self);
    };
    page.onNotify = GeneralNotify;
    page.onDestroy = ReleasePageLook;
}

}  // namespace qvm
