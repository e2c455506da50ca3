/*
 * Builds the page that edits an IP monitor's host, port and protocol validation, and moves those
 * values between its controls and the profile. The dialog procedure creates the controls and hands
 * the save, fill, activate and back steps to the shared type page code. Validation reads the
 * stored settings and not the controls, so a save must come before it. The validator is registered
 * while the program's static objects are being built.
 */
#include "cartridge/dialogs/IpServicePage.h"

#include <cstdlib>

#include "cartridge/dialogs/MonitorTiming.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/TypePageSteps.h"
#include "cartridge/engine/CartridgeStrings.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/ProtocolTable.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kExampleLine = 9080;

// Callers test for null and then leave the port and validation settings alone, as for a type that
// is not a protocol.
const ProtocolEntry* EntryOf(const MonitorProfile& profile) {
    return GetProtocolEntry(profile.GetSettings()->GetType());
}

// The port the page stores: the edit's where the protocol lets the user
// choose it, else the protocol's own.
int32_t PortToStore(const Dialog& page, const ProtocolEntry& entry) {
    if (!entry.PortEditable) return entry.Port;
    // Empty text converts to 0. Five typed digits reach at most 99999, so a value such as 70000 is
    // stored as it is and refused later by the validator.
    return std::atoi(page.Text(kPortEdit).c_str());
}

// Leaves out the port, because its default depends on the protocol; activation fills it.
void FillIpServicePage(Dialog& page, MonitorProfile& profile) {
    const MonitorSettings& settings = *profile.GetSettings();
    FillMonitorTiming(page, settings);
    page.SetText(kHostEdit, settings.GetHostName());
    page.SetCheck(kValidationCheck, settings.IPAdvanced != 0 ? 1 : 0);
}

// Visibility is set both ways, so a control hidden for one protocol comes back for the next.
void ActivateIpServicePage(Dialog& page, MonitorProfile& profile) {
    const ProtocolEntry* entry = EntryOf(profile);
    if (!entry) return;
    page.SetText(kSubjectGroup, entry->Name + " Monitor");
    page.Show(kPortLabel, entry->PortEditable);
    page.Show(kPortEdit, entry->PortEditable);
    page.Show(kValidationCheck, entry->ValidationOption);
    const int32_t port = profile.GetSettings()->GetPort();
    // A stored port of 0 stands for "none chosen" and shows the protocol's default, 80 for HTTP;
    // any other stored port is shown unchanged.
    page.SetUnsigned(kPortEdit, static_cast<unsigned>(port != 0 ? port : entry->Port));
}

// Back stores the port alone: host and timing wait for Next.
void StorePortOnBack(Dialog& page, MonitorProfile& profile) {
    const ProtocolEntry* entry = EntryOf(profile);
    if (!entry) return;
    auto lock = LockLiveProfile();
    profile.GetSettings()->SetPort(PortToStore(page, *entry));
}

// The constant exists to run the registration. The unused integer is the page number, which the
// validator works out for itself.
const bool kRegistered = [] {
    SetTypeValidator(kProtocolValidatorSlot,
                     [](Dialog& window, MonitorProfile& profile, int) { return ValidateIpServicePage(window, profile); });
    return true;
}();

}  // namespace

// Stores values without judging them. The inner block ends before the timing is saved, so the lock
// taken here is no longer held by then.
void SaveIpServicePage(Dialog& page, MonitorProfile& profile) {
    {
        MonitorSettings& settings = *profile.GetSettings();
        auto lock = LockLiveProfile();
        settings.SetHostName(FieldText(page, kHostEdit, MonitorSettings::kTextLength).c_str());
        if (const ProtocolEntry* entry = EntryOf(profile)) {
            settings.SetPort(PortToStore(page, *entry));
            // The whole condition decides between 1 and 0. A hidden box can still be ticked, so
            // the protocol's offer is tested as well.
            settings.IPAdvanced = entry->ValidationOption && page.Check(kValidationCheck) == 1 ? 1 : 0;
        }
    }
    SaveMonitorTiming(page, profile);
}

bool ValidateIpServicePage(Dialog& window, MonitorProfile& profile) {
    const MonitorSettings& settings = *profile.GetSettings();
    const int page = TypePageIndex(profile);
    if (settings.GetHostName().empty())
        return RefuseProfileData(window, page, kHostEdit, CartridgeString(kStrNeedHostName));
    const ProtocolEntry* entry = EntryOf(profile);
    // The unsigned form turns a negative port into a huge one, -1 into 4294967295, so the upper
    // limit catches it too.
    const auto port = static_cast<uint32_t>(settings.GetPort());
    if (entry && entry->PortEditable && (port == 0 || port > 65535))
        return RefuseProfileData(window, page, kPortEdit, "You must enter a port number.");
    return ValidateMonitorTiming(window, profile);
}

void IpServicePageDlgProc(Dialog& page) {
    (void)kRegistered;
    // A caption that is already set is kept.
    if (page.caption().empty()) page.SetCaption("Profile Details");
    AddPageFrame(page, "Standard IP Server Monitor");
    page.Add(kHostLabel, ControlKind::Static, "&Host Name / IP Address");
    page.AddEdit(kHostEdit, 80);
    page.Add(kExampleLine, ControlKind::Static, "Example: www.example.com or 192.168.0.1");
    // Label and edit start hidden, since only activation knows whether the protocol lets the port
    // be changed.
    page.Add(kPortLabel, ControlKind::Static, "P&ort").visible = false;
    page.AddEdit(kPortEdit, 5, true).visible = false;
    page.Add(kValidationCheck, ControlKind::CheckBox, "Enable Protocol Validation");
    AddMonitorTimingControls(page, kTimingAll);
    TypePageSteps steps;
    steps.save = SaveIpServicePage;
    steps.fill = FillIpServicePage;
    steps.activate = ActivateIpServicePage;
    steps.back = StorePortOnBack;
    steps.help = [](Dialog& self) -> uint32_t {
        const MonitorProfile* profile = PageProfile(self);
        return profile ? static_cast<uint32_t>(GetProtocolHelpTopic(profile->GetSettings()->GetType())) : 0;
    };
    SetTypePageSteps(page, std::move(steps));
}

}  // namespace qvm
