/*
 * Builds, fills, saves and checks the settings page of a DNS monitor. The user chooses only the
 * host and the timing; the port has no control and is set by the code. DnsPageDlgProc hands the
 * steps over through SetTypePageSteps, and validation reads the stored host, so a save must come
 * before it.
 */
#include "cartridge/dialogs/DnsPage.h"

#include "cartridge/dialogs/IpServicePage.h"
#include "cartridge/dialogs/MonitorTiming.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/TypePageSteps.h"
#include "cartridge/engine/CartridgeStrings.h"
#include "cartridge/engine/MonitorProfile.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr uint32_t kDnsHelpContext = 8006;

void FillDnsPage(Dialog& page, MonitorProfile& profile) {
    MonitorSettings& settings = *profile.GetSettings();
    FillMonitorTiming(page, settings);
    page.SetText(kHostEdit, settings.GetHostName());
    // Only a missing port is filled in here. A port left from another monitor type, such as 8080,
    // stays until SaveDnsPage overwrites it with 53.
    if (settings.GetPort() == 0) {
        auto lock = LockLiveProfile();
        settings.SetPort(kDnsPort);
    }
}

const bool kRegistered = [] {
    SetTypeValidator(kDns, [](Dialog& window, MonitorProfile& profile, int) { return ValidateDnsPage(window, profile); });
    return true;
}();

}  // namespace

void SaveDnsPage(Dialog& page, MonitorProfile& profile) {
    {
        MonitorSettings& settings = *profile.GetSettings();
        // The lock covers the host and port together and is released at the end of this block,
        // before the timing is saved.
        auto lock = LockLiveProfile();
        settings.SetHostName(FieldText(page, kHostEdit, MonitorSettings::kTextLength).c_str());
        settings.SetPort(kDnsPort);
    }
    SaveMonitorTiming(page, profile);
}

bool ValidateDnsPage(Dialog& window, MonitorProfile& profile) {
    // The host is checked first, so when it is empty the user gets this refusal and the timing is
    // not looked at.
    if (profile.GetSettings()->GetHostName().empty())
        return RefuseProfileData(window, TypePageIndex(profile), kHostEdit, CartridgeString(kStrNeedHostName));
    return ValidateMonitorTiming(window, profile);
}

void DnsPageDlgProc(Dialog& page) {
    (void)kRegistered;
    if (page.caption().empty()) page.SetCaption("Profile Details");
    AddPageFrame(page, "DNS Monitor");
    page.Add(9081, ControlKind::Static, "&Host IP Address");
    page.AddEdit(kHostEdit, 80);
    page.Add(9080, ControlKind::Static, "Example: 192.168.0.1");
    AddMonitorTimingControls(page, kTimingAll);
    TypePageSteps steps;
    steps.save = SaveDnsPage;
    steps.fill = FillDnsPage;
    steps.help = [](Dialog&) { return kDnsHelpContext; };
    SetTypePageSteps(page, std::move(steps));
}

}  // namespace qvm
