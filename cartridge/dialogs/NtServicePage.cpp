/*
 * Lets the user pick a system and one of its services, and stores the choice in the profile.
 * Filling, selecting a system and saving all go through the listing kept with the page: each row
 * carries a position in it, which SelectedServiceUnit turns back into a unit name. A newly chosen
 * system is written to the profile at once, because the listing takes its host from there, while
 * the chosen service waits for the save. Validation then checks the saved name, so it has to
 * follow the save.
 */
#include "cartridge/dialogs/NtServicePage.h"

#include <cerrno>
#include <vector>

#include "cartridge/dialogs/MonitorTiming.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/RecoveryActionFields.h"
#include "cartridge/dialogs/SelectSystemDialog.h"
#include "cartridge/dialogs/TypePageSteps.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/services/ServiceManager.h"
#include "platform/services/UnitList.h"
#include "platform/ui/PropertySheet.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr unsigned kListMs = 20000;
// Limits the text shown in a row; the unit name kept in the listing is not shortened.
constexpr size_t kRowRoom = 255;

// What a page keeps while it is open: the unit names of its last listing (a
// row's item data is its index + 1, 0: the unavailable row) and whether the
// next listing failure is shown.
struct NtServicePageState {
    std::vector<std::string> listed;
    bool showListError = false;
};

std::vector<std::string>& ListedUnits(Dialog& page) { return page.Kept<NtServicePageState>().listed; }

std::string Host(const std::string& system) { return system.compare(0, 2, "\\\\") == 0 ? system.substr(2) : system; }

const char* ListErrorText(int error) {
    if (error == EACCES || error == EPERM)
        return "Access Denied Error attempting to access the NT Services\nDatabase. This NT Service Monitor cannot be "
               "configured\nwithout access to the NT Service List";
    if (error == ENOENT)
        return "Error: NT Services Database does not exist. This NT\nService Monitor cannot be configured without "
               "access\nto the NT Service List";
    return "Unknown Error accessing NT Services Database. This\nNT Service Monitor cannot be configured without\naccess "
           "to the NT Service List";
}

// The flag is cleared first, so a listing that fails while the page is being filled shows the
// unavailable row without a message box. The saved host path is the unit name to select again.
void FillNtServicePage(Dialog& page, MonitorProfile& profile) {
    ShowServiceListError(page) = false;
    const MonitorSettings& settings = *profile.GetSettings();
    page.SetText(kSystemNameText, SystemNameText(settings.GetHostDesc()));
    FillServiceList(&page, settings.GetHostPath(), &profile);
    FillMonitorTiming(page, settings);
}

void SelectSystem(Dialog& page) {
    MonitorProfile* profile = PageProfile(page);
    if (!profile) return;
    MonitorSettings& settings = *profile->GetSettings();
    SelectSystemRecord record{settings.GetHostDesc(), settings.GetUserName(), settings.GetPassword()};
    if (RunSelectSystemDialog(page, record) == qv::ui::IDOK) {
        // The user has just asked for this system, so a failure to list its services is worth a
        // message, unlike one during filling.
        ShowServiceListError(page) = true;
        // Held for the three settings and released at the end of this block, so it does not cover
        // the listing below, which may take up to kListMs.
        auto lock = LockLiveProfile();
        settings.HostDesc = record.SystemName.substr(0, MonitorSettings::kTextLength);
        settings.SetUserName(record.UserName.c_str());
        settings.SetPassword(record.Password.c_str());
    }
    page.SetText(kSystemNameText, SystemNameText(settings.GetHostDesc()));
    // Runs after a cancel too. The selected unit is returned as a copy before the call starts, so
    // it survives the clearing of the old listing and is selected again if the new system has it.
    FillServiceList(&page, SelectedServiceUnit(page), profile);
}

// Registers the validator during static initialization, so the check is available for this type
// before a page has been built.
const bool kRegistered = [] {
    SetTypeValidator(kNtService,
                     [](Dialog& window, MonitorProfile& profile, int) { return ValidateNtServicePage(window, profile); });
    return true;
}();

}  // namespace

bool& ShowServiceListError(Dialog& page) { return page.Kept<NtServicePageState>().showListError; }

// Brings the page forward and focuses the control before the box opens, so the user sees what the
// message is about. The result is false in every case, which lets a validator return this call
// directly.
bool RefuseServiceSelection(Dialog& window, int sheetPage, int control, const std::string& text) {
    if (qv::ui::PropertySheet* sheet = window.sheet()) sheet->SetCurSel(sheetPage);
    window.SetFocus(control);
    window.MessageBox(text, kInvalidServiceSelection, qv::ui::MB_OK);
    window.SetMsgResult(qv::ui::PSNRET_INVALID_NOCHANGEPAGE);
    return false;
}

void FillServiceList(Dialog* page, const std::string& name, MonitorProfile* profile) {
    if (!page) return;
    std::vector<std::string>& listed = ListedUnits(*page);
    listed.clear();
    listed.shrink_to_fit();
    qv::ui::ItemList* list = page->itemList(kNtServiceList);
    if (!list) return;
    list->Clear();
    page->SetText(kNtServiceList, "");
    if (!profile) return;
    std::vector<qv::services::UnitEntry> units;
    int error = 0;
    const bool listedOk = qv::services::ListServiceUnits(Host(profile->GetSettings()->GetHostDesc()), kListMs, &units, &error);
    // The message is shown once for each time the flag is raised. A failed listing then carries on
    // below and, if it gave no units, ends with the unavailable row.
    if (!listedOk && ShowServiceListError(*page)) {
        page->MessageBox(ListErrorText(error), "Error getting NT Services List", qv::ui::MB_OK | qv::ui::MB_ICONWARNING);
        ShowServiceListError(*page) = false;
    }
    for (const auto& unit : units) {
        listed.push_back(unit.name);
        const std::string& text = unit.description.empty() ? unit.name : unit.description;
        // The position is stored as row data because the list sorts its rows. If "b" and then "a"
        // are listed, they carry 1 and 2, and the row "a" comes first with data 2. Counting from 1
        // leaves 0 for the unavailable row.
        list->Add(text.substr(0, kRowRoom), static_cast<intptr_t>(listed.size()));
    }
    if (listed.empty()) list->Add(kNoServiceDatabase, 0);
    page->Enable(kNtServiceList, !listed.empty());
    const std::string wanted = qv::services::UnitName(name);
    // The first row is the fallback when no unit is wanted or the wanted one is missing. It exists
    // even after an empty listing, because the unavailable row was added.
    int select = 0;
    for (size_t row = 0; row < list->size(); ++row) {
        const intptr_t data = list->Data(static_cast<int>(row));
        if (!wanted.empty() && data >= 1 && listed[static_cast<size_t>(data) - 1] == wanted) select = static_cast<int>(row);
    }
    list->Select(select);
    page->SetText(kNtServiceList, list->items()[static_cast<size_t>(select)].text);
}

std::string SelectedServiceUnit(Dialog& page) {
    const qv::ui::Control* control = page.control(kNtServiceList);
    if (!control || control->items.selected() < 0) return {};
    const intptr_t data = control->items.Data(control->items.selected());
    const std::vector<std::string>& listed = ListedUnits(page);
    // Data 0, or a position beyond the current listing, yields an empty name instead of an index
    // out of range.
    return data >= 1 && static_cast<size_t>(data) <= listed.size() ? listed[static_cast<size_t>(data) - 1] : std::string();
}

void SaveNtServicePage(Dialog& page, MonitorProfile& profile) {
    const qv::ui::Control* control = page.control(kNtServiceList);
    std::string text, unit;
    if (control && control->items.selected() >= 0) {
        text = control->items.items()[static_cast<size_t>(control->items.selected())].text;
        unit = SelectedServiceUnit(page);
    }
    // The placeholder is a row like the others, so its text is dropped here. The stored name is
    // then empty and validation refuses the page.
    if (text == kNoServiceDatabase) text.clear(), unit.clear();
    {
        auto lock = LockLiveProfile();
        MonitorSettings& settings = *profile.GetSettings();
        settings.SetHostName(text.c_str());
        settings.SetHostPath(unit.c_str());
    }
    SaveMonitorTiming(page, profile);
}

// An empty stored name is refused before the timing is looked at, so the user gets one message at
// a time.
bool ValidateNtServicePage(Dialog& window, MonitorProfile& profile) {
    if (profile.GetSettings()->GetHostName().empty())
        return RefuseServiceSelection(window, TypePageIndex(profile), kNtServiceList, "Select an NT Service.");
    return ValidateMonitorTiming(window, profile);
}

void NtServicePageDlgProc(Dialog& page) {
    (void)kRegistered;
    if (page.caption().empty()) page.SetCaption("Profile Details");
    AddPageFrame(page, "NT Service Monitor");
    page.Add(kServiceSystemLabel, ControlKind::Static, "System Name:");
    page.Add(kSystemNameText, ControlKind::Static);
    page.Add(kSelectSystemButton, ControlKind::PushButton, "Se&lect System");
    page.Add(kServiceListLabel, ControlKind::Static, "Select NT Service");
    page.Add(kNtServiceList, ControlKind::DropDownList).items.sorted = true;
    AddMonitorTimingControls(page, kTimingAll);
    TypePageSteps steps;
    steps.save = SaveNtServicePage;
    steps.fill = FillNtServicePage;
    steps.activate = [](Dialog& self, MonitorProfile&) {
        if (PageSheetMode(self) == kEditMode) ShowServiceListError(self) = false;
    };
    steps.help = [](Dialog&) -> uint32_t { return kNtServicePageHelpContext; };
    SetTypePageSteps(page, std::move(steps));
    page.onCommand = [](Dialog& self, int id, int code) {
        if (id == kSelectSystemButton && code == qv::ui::BN_CLICKED) SelectSystem(self);
    };
    // A destroy handler already set by this point is kept and run first; assigning onDestroy
    // without it would drop that handler's work.
    auto release = page.onDestroy;
    page.onDestroy = [release](Dialog& self) {
        if (release) release(self);
        ListedUnits(self).clear();
    };
}

}  // namespace qvm
