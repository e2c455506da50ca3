/*
 * Edits a profile's dependencies, schedule and Disabled flag, and renews its ProfileID on request.
 * The profile under edit is the dialog's parameter, and the init handler fills the controls from
 * it. Dependencies and the flag wait in the controls until OK, which first searches for a ring of
 * waiting profiles; schedule and ProfileID are written by their own buttons. The dependency list
 * shows descriptions, while a shared table maps its rows to file names, so a fill must come before
 * a save. Writes to the profile take the live-profile lock, and reads of the cartridge's profiles
 * take its list lock.
 */
#include "cartridge/dialogs/AdvancedMonitorSettingsDialog.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "cartridge/dialogs/EditScheduleDialog.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/StatusLogEntries.h"
#include "platform/text/Ascii.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kDependencyText = 9080;
constexpr int kSchedulingGroup = 9071;
constexpr int kSchedulingText = 9081;
constexpr int kSettingsGroup = 1063;
constexpr int kPopupMenuDialog = 40000;
constexpr int kListWidth = 300;  // pixels
// ReportRing searches for the "%s" and replaces it; without it the replace would throw
// std::out_of_range.
constexpr const char* kRingMessage = "This dependency would make profiles wait for each other: %s.";

// The file of each row of the dependency list (a row's item data is its
// index here); the dialog is modal and one at a time.
std::vector<std::string>& RowFiles() {
    // Written by FillDependencyList and read by SaveDependencyList. Both must work on the same
    // open dialog, since another fill replaces the table.
    static std::vector<std::string> files;
    return files;
}

// Copies of what the ring search needs, so that it can run after the cartridge's list lock is
// released.
struct ProfileFacts {
    std::string description;
    TextList dependencies;
};

// The file name, description and dependencies of every profile of the
// cartridge, in list order.
std::vector<std::pair<std::string, ProfileFacts>> CartridgeProfiles() {
    std::vector<std::pair<std::string, ProfileFacts>> profiles;
    AlertCartridge* cartridge = TheCartridge();
    if (!cartridge) return profiles;
    // Shared, because the profiles are only read here; it is held until the copies are complete.
    std::shared_lock<std::shared_mutex> lock(cartridge->ListsLock);
    for (const auto& profile : cartridge->Profiles)
        if (profile)
            profiles.push_back({profile->FileName, ProfileFacts{profile->GetDescription(), profile->UpDependencyList}});
    return profiles;
}

void BuildTemplate(Dialog& dialog) {
    // A caption given by the caller is kept; this one serves a dialog made without any.
    if (dialog.caption().empty()) dialog.SetCaption("Advanced Monitor Settings");
    dialog.Add(kSubjectGroup, ControlKind::Group, "Monitor Dependency");
    dialog.Add(kDependencyText, ControlKind::Static, "Only monitor this profile while the following profiles are up.");
    dialog.AddListView(kDependencyList, qv::ui::Rect{}).checkImages = true;
    dialog.Add(kSchedulingGroup, ControlKind::Group, "Advanced Scheduling");
    dialog.Add(kSchedulingText, ControlKind::Static, "Restrict monitoring of this profile to a specific schedule.");
    dialog.Add(kEditScheduleButton, ControlKind::PushButton, "Edit &Schedule");
    dialog.Add(kSettingsGroup, ControlKind::Group, "Profile Settings");
    dialog.Add(kDisableProfileCheck, ControlKind::CheckBox, "Disable &Profile");
    dialog.Add(kFlushLogButton, ControlKind::PushButton, "&Flush Log File");
    // Both notes start hidden, and the init handler shows one of them.
    dialog.Add(kMonitoringOffText, ControlKind::Static, "Note: Alerting and Monitoring cartridge is disabled.").visible = false;
    dialog.Add(kMonitoringOnText, ControlKind::Static, "Note: Alerting and Monitoring cartridge is enabled.").visible = false;
    dialog.AddButton(qv::ui::IDOK, "&OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "&Cancel", {});
    dialog.AddButton(qv::ui::IDHELP, "&Help", {});
}

// The list view's pop-up menu, shown as a small window of its commands;
// answers the command chosen, or 0.
int PopupMenu(Dialog& owner) {
    Dialog menu(kPopupMenuDialog, "Monitor Profiles");
    menu.Add(kSelectAllCommand, ControlKind::PushButton, "Select &All");
    menu.Add(kSelectNoneCommand, ControlKind::PushButton, "Select &None");
    menu.Add(kInvertAllCommand, ControlKind::PushButton, "&Invert All");
    menu.AddButton(qv::ui::IDCANCEL, "Cancel", {});
    // Ends the menu with the command's own id as its result, and with 0 for Cancel, so the caller
    // can treat the result as a yes or no as well.
    menu.onCommand = [](Dialog& self, int id, int) { self.End(id == qv::ui::IDCANCEL ? 0 : id); };
    const int chosen = menu.DoModal(&owner, 0);
    // A negative result from DoModal also counts as nothing chosen.
    return chosen > 0 ? chosen : 0;
}

// Any command other than Select All and Select None inverts. With rows on, off, on, an invert
// leaves off, on, off.
void ApplyMenuCommand(Dialog& dialog, int command) {
    qv::ui::ListView* list = dialog.listView(kDependencyList);
    if (!list) return;
    for (size_t row = 0; row < list->rows().size(); ++row) {
        const bool checked = command == kSelectAllCommand    ? true
                             : command == kSelectNoneCommand ? false
                                                             : !list->checked(row);
        list->SetChecked(row, checked);
    }
    dialog.Changed();
}

void EditProfileSchedule(Dialog& dialog, MonitorProfile& profile) {
    // The editor works on a copy, so leaving it without OK changes nothing, and the lock is not
    // held while its window is open.
    qv::WEEK_BOOL_SCHED_T copy = profile.Schedule;
    if (EditSchedule(&dialog, &copy) != qv::ui::IDOK) return;
    auto lock = LockLiveProfile();
    profile.Schedule = copy;
}

void FlushLogFile(Dialog& dialog, MonitorProfile& profile) {
    const int answer = dialog.MessageBox(
        "Quorvane uses the log file to generate reports for this profile.  Do you want to flush the log file for "
        "this profile?",
        "Flush History", qv::ui::MB_YESNO | qv::ui::MB_ICONWARNING);
    if (answer != qv::ui::IDYES) return;
    // Kept because NewProfileID replaces the value, and the log entry written below needs the old
    // one.
    const uint32_t previous = profile.ProfileID;
    {
        // The inner block releases the lock before the log entry is written.
        auto lock = LockLiveProfile();
        profile.NewProfileID();
    }
    WriteProfileInitEntry(&profile, previous);
}

void ReportRing(Dialog& dialog, const std::string& ring) {
    std::string text = kRingMessage;
    // Plain text replacement and not a format call, so a "%" in a profile's description is shown
    // as it stands.
    text.replace(text.find("%s"), 2, ring);
    dialog.MessageBox(text, kInvalidProfileData, qv::ui::MB_OK);
}

// Checks before it stores: a refused choice leaves the profile untouched, returns false to keep
// the dialog open, and puts the focus on the list to be corrected.
bool Confirm(Dialog& dialog, MonitorProfile& profile) {
    TextList chosen;
    SaveDependencyList(dialog, &chosen);
    const std::string ring = DependencyRing(profile.FileName, profile.GetDescription(), chosen);
    if (!ring.empty()) {
        ReportRing(dialog, ring);
        dialog.SetFocus(kDependencyList);
        return false;
    }
    // Taken after the ring search, which takes the cartridge's list lock by itself and has
    // released it by now.
    auto lock = LockLiveProfile();
    profile.UpDependencyList = std::move(chosen);
    profile.GetSettings()->Disabled = dialog.Check(kDisableProfileCheck) == 1;
    return true;
}

}  // namespace

void FillDependencyList(Dialog& dialog, const TextList& dependencies, const std::string& ownFile) {
    qv::ui::ListView* list = dialog.listView(kDependencyList);
    if (!list) return;
    list->Clear();
    // One column, made with the first fill.
    if (list->columns().empty()) list->AddColumn("Monitor Profiles", kListWidth - 14);
    std::vector<std::pair<std::string, std::string>> rows;  // description, file
    // The entries are copies, so the rows can be built and sorted without a lock.
    for (const auto& [file, facts] : CartridgeProfiles())
        if (file != ownFile) rows.emplace_back(facts.description, file);
    // The list sorts its rows by text, without regard to case.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return qv::text::CompareNoCase(a.first, b.first) < 0; });
    std::vector<std::string>& files = RowFiles();
    files.clear();
    for (const auto& [description, file] : rows) {
        // The row's data is the index its file gets in the push_back below, so the two lines
        // belong together. A row finds its file through this number and not through its position.
        const size_t row = list->AddItem(description, static_cast<intptr_t>(files.size()));
        files.push_back(file);
        list->SetChecked(row, std::find(dependencies.begin(), dependencies.end(), file) != dependencies.end());
    }
}

// A dependency whose profile is no longer in the list has no row, so it drops out of the result.
void SaveDependencyList(Dialog& dialog, TextList* dependencies) {
    dependencies->clear();
    const qv::ui::ListView* list = dialog.listView(kDependencyList);
    if (!list) return;
    const std::vector<std::string>& files = RowFiles();
    for (size_t row = 0; row < list->rows().size(); ++row) {
        // The index is checked against the table, so a row with foreign data is passed over
        // instead of reading outside it.
        const intptr_t index = list->rows()[row].data;
        if (list->checked(row) && index >= 0 && static_cast<size_t>(index) < files.size())
            dependencies->push_back(files[static_cast<size_t>(index)]);
    }
}

// If cache already waits for Database and Database now chooses cache, the walk from Database goes
// to cache, finds Database there, and the result is "Database -> cache -> Database".
std::string DependencyRing(const std::string& ownFile, const std::string& ownDescription, const TextList& dependencies) {
    // A profile without a file (a new one) is nobody's dependency yet.
    if (ownFile.empty()) return {};
    std::map<std::string, ProfileFacts> byFile;
    for (auto& [file, facts] : CartridgeProfiles()) byFile.emplace(file, std::move(facts));
    // Replaces the stored entry with the choice under test, so the search judges the list as it
    // would be after OK. It also adds the profile when the cartridge doesn't hold it.
    byFile[ownFile] = ProfileFacts{ownDescription, dependencies};
    // Depth first from this profile; a path back to it is the ring.
    std::vector<std::string> path{ownFile};
    // Each file is entered once, which ends the walk even when other profiles form a ring among
    // themselves. With A -> B, B -> C and C -> B, the walk from A stops at the second B and
    // reports no ring for A.
    std::set<std::string> seen{ownFile};
    // A std::function, because the lambda calls itself by name. It returns true as soon as path
    // holds the complete ring.
    std::function<bool(const std::string&)> walk = [&](const std::string& from) {
        auto it = byFile.find(from);
        if (it == byFile.end()) return false;
        for (const std::string& next : it->second.dependencies) {
            // Has to come before the test of seen, which already contains ownFile and would skip
            // the closing step. A profile that lists itself gives "A -> A".
            if (next == ownFile) {
                path.push_back(next);
                return true;
            }
            // A file that no profile has can't lead anywhere, so it is skipped; this also ensures
            // that every file in path has an entry in byFile.
            if (!byFile.count(next) || !seen.insert(next).second) continue;
            path.push_back(next);
            if (walk(next)) return true;
            // A dead end: the file leaves the path but stays in seen, as a second visit could not
            // reach ownFile either.
            path.pop_back();
        }
        return false;
    };
    if (!walk(ownFile)) return {};
    std::string ring;
    for (const std::string& file : path) {
        if (!ring.empty()) ring += " -> ";
        ring += byFile[file].description;
    }
    return ring;
}

void AdvancedMonitorSettingsDlgProc(Dialog& dialog) {
    BuildTemplate(dialog);
    dialog.onInit = [](Dialog& self) {
        self.SetBold(kSubjectGroup);
        self.SetBold(kSchedulingGroup);
        self.SetBold(kSettingsGroup);
        auto* profile = reinterpret_cast<MonitorProfile*>(self.param());
        if (!profile) {
            // Without a profile there is nothing to edit, so the dialog ends before any control is
            // filled.
            self.End(0);
            return;
        }
        self.SetCheck(kDisableProfileCheck, profile->GetSettings()->Disabled ? 1 : 0);
        AlertCartridge* cartridge = TheCartridge();
        // Without a cartridge off is false, and the "enabled" note is shown.
        const bool off = cartridge && cartridge->StatusList.DisableAlertModule.load();
        self.Show(kMonitoringOffText, off);
        self.Show(kMonitoringOnText, !off);
        // Fills the list before a ring may be reported, so the ticks are already in place when the
        // message box opens.
        FillDependencyList(self, profile->UpDependencyList, profile->FileName);
        // A ring already in the files is named, so that it can be broken here.
        const std::string ring = DependencyRing(profile->FileName, profile->GetDescription(), profile->UpDependencyList);
        if (!ring.empty()) ReportRing(self, ring);
    };
    dialog.onNotify = [](Dialog& self, int id, int code, intptr_t) -> intptr_t {
        if (id == kDependencyList && code == kListRightClick)
            if (const int command = PopupMenu(self)) ApplyMenuCommand(self, command);
        return 0;
    };
    dialog.onCommand = [](Dialog& self, int id, int code) {
        // Only clicks count, so other notifications from these controls can't start an action.
        if (code != qv::ui::BN_CLICKED) return;
        auto* profile = reinterpret_cast<MonitorProfile*>(self.param());
        switch (id) {
            // The menu's commands are accepted here too when they are sent straight to the dialog.
            case kSelectAllCommand:
            case kSelectNoneCommand:
            case kInvertAllCommand: ApplyMenuCommand(self, id); break;
            case kEditScheduleButton:
                if (profile) EditProfileSchedule(self, *profile);
                break;
            case kFlushLogButton:
                if (profile) FlushLogFile(self, *profile);
                break;
            case qv::ui::IDOK:
                // A refused choice keeps the dialog open; without a profile OK simply closes it.
                if (!profile || Confirm(self, *profile)) self.End(qv::ui::IDOK);
                break;
            case qv::ui::IDCANCEL: self.End(0); break;
            case qv::ui::IDHELP: PageHelp(self, kAdvancedHelpContext); break;
            default: break;
        }
    };
}

int RunAdvancedMonitorSettings(Dialog& owner) {
    Dialog dialog(kAdvancedSettingsDialog, "Advanced Monitor Settings");
    AdvancedMonitorSettingsDlgProc(dialog);
    // The owner's parameter is handed on unchanged, so both dialogs edit the same profile object.
    return dialog.DoModal(&owner, owner.param());
}

}  // namespace qvm
