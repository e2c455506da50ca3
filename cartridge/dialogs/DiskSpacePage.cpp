/*
 * Builds, fills, saves and checks the settings page of a disk space monitor. DiskSpacePageDlgProc
 * creates the controls and hands the save, fill, activate and help steps over through
 * SetTypePageSteps. The free space limit is kept in the port field of the settings. Validation
 * reads the stored settings and not the controls, so a save has to come first for it to judge what
 * the user typed.
 */
#include "cartridge/dialogs/DiskSpacePage.h"

#include <cstdlib>

#include "cartridge/dialogs/MonitorTiming.h"
#include "cartridge/dialogs/MountPoints.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/TypePageSteps.h"
#include "cartridge/engine/MonitorProfile.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr uint32_t kDiskSpaceHelpContext = 8005;
constexpr size_t kEditLimit = 80;

// A free space of 0 is a new profile's: it shows (and is stored as) 50.
void ShowFreeSpace(Dialog& page, MonitorSettings& settings) {
    // Showing the page can change the profile: a stored 0 is replaced under the lock before the
    // text is set, so that the edit and the settings agree.
    if (settings.GetPort() == 0) {
        auto lock = LockLiveProfile();
        settings.SetPort(kDefaultFreeSpace);
    }
    page.SetText(kFreeSpaceEdit, std::to_string(settings.GetPort()));
}

void FillDiskSpacePage(Dialog& page, MonitorProfile& profile) {
    MonitorSettings& settings = *profile.GetSettings();
    FillMonitorTiming(page, settings);
    qv::ui::ItemList* drives = page.itemList(kDriveCombo);
    // Emptied first, so that filling the page again does not list the mount points twice.
    drives->Clear();
    for (const std::string& point : MountPoints()) drives->Add(point);
    page.SetText(kDriveCombo, settings.GetHostName());
    page.SetText(kShareUserEdit, settings.GetUserName());
    page.SetText(kSharePasswordEdit, settings.GetPassword());
    ShowFreeSpace(page, settings);
}

// The registration is a side effect of initialising this constant; the validator ignores the mode
// argument, as the checks are the same in each mode.
const bool kRegistered = [] {
    SetTypeValidator(kDiskSpace,
                     [](Dialog& window, MonitorProfile& profile, int) { return ValidateDiskSpacePage(window, profile); });
    return true;
}();

}  // namespace

std::string WithTrailingSeparator(std::string drive) {
    if (drive.empty()) return drive;
    const bool share = drive.rfind("\\\\", 0) == 0;
    const char last = drive.back();
    if (share) {
        if (last != '\\') drive.push_back('\\');
    } else if (last != '/' && last != '\\') {
        drive.push_back('/');
    }
    return drive;
}

void SaveDiskSpacePage(Dialog& page, MonitorProfile& profile) {
    constexpr size_t room = MonitorSettings::kTextLength;
    {
        MonitorSettings& settings = *profile.GetSettings();
        auto lock = LockLiveProfile();
        // The separator must fit: the path is cut first.
        settings.SetHostName(WithTrailingSeparator(FieldText(page, kDriveCombo, room - 1)).c_str());
        settings.SetUserName(FieldText(page, kShareUserEdit, room).c_str());
        settings.SetPassword(FieldText(page, kSharePasswordEdit, room).c_str());
        // atoi gives 0 for an empty or non-numeric text, and ValidateDiskSpacePage refuses that 0.
        settings.SetPort(std::atoi(page.Text(kFreeSpaceEdit).c_str()));
    }
    SaveMonitorTiming(page, profile);
}

bool ValidateDiskSpacePage(Dialog& window, MonitorProfile& profile) {
    const MonitorSettings& settings = *profile.GetSettings();
    const int page = TypePageIndex(profile);
    if (settings.GetHostName().empty())
        return RefuseProfileData(window, page, kDriveCombo, "You must enter a valid drive letter or UNC path.");
    // A limit of 0 would never report the volume down.
    const auto space = static_cast<uint32_t>(settings.GetPort());
    // As an unsigned value a negative number becomes huge, for example -1 becomes 4294967295, so
    // the upper bound refuses it too.
    if (space == 0 || space > static_cast<uint32_t>(kMaxFreeSpace))
        return RefuseProfileData(window, page, kFreeSpaceEdit, "You must enter a valid free space (1 - 100000 MB).");
    return ValidateMonitorTiming(window, profile);
}

void DiskSpacePageDlgProc(Dialog& page) {
    (void)kRegistered;
    if (page.caption().empty()) page.SetCaption("Profile Details");
    AddPageFrame(page, "Disk Space Monitor");
    page.Add(9081, ControlKind::Static, "Logical &Drive");
    page.Add(kDriveCombo, ControlKind::DropDownEdit).limit = kEditLimit;
    page.Add(9080, ControlKind::Static, "Example: /data or \\\\Machine\\Vol\\");
    page.Add(9082, ControlKind::Static, "&Free Space");
    page.AddEdit(kFreeSpaceEdit, 5, true);
    page.AddUpDown(kFreeSpaceSpin, kFreeSpaceEdit, 1, kMaxFreeSpace);
    page.Add(9083, ControlKind::Static, "Megabytes");
    page.Add(9084, ControlKind::Group, "Login for UNC Devices (optional)");
    page.Add(1149, ControlKind::Static, "&Username");
    page.AddEdit(kShareUserEdit, kEditLimit);
    page.Add(1073, ControlKind::Static, "&Password");
    page.AddEdit(kSharePasswordEdit, kEditLimit).password = true;
    AddMonitorTimingControls(page, kTimingAll);
    TypePageSteps steps;
    steps.save = SaveDiskSpacePage;
    steps.fill = FillDiskSpacePage;
    // Activation refreshes only the free space, again turning a stored 0 into 50; this step leaves
    // the text of the other controls alone.
    steps.activate = [](Dialog& self, MonitorProfile& profile) { ShowFreeSpace(self, *profile.GetSettings()); };
    steps.help = [](Dialog&) { return kDiskSpaceHelpContext; };
    SetTypePageSteps(page, std::move(steps));
}

}  // namespace qvm
