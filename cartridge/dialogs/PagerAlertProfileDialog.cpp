/*
 * Edits one named pager profile in a modal dialog. On opening, Fill loads the controls from the
 * PagerAlert; clicks on the radios and the service list then keep the list, the enabled controls
 * and WebPageUrl in step. WebPageUrl is written to the pager as soon as a service is chosen or the
 * list has to fall back to another one, while the other fields wait for
 * SavePagerAlertProfileDialog. Validation reads the profile and not the controls, so it has to
 * follow the save. The custom templates are shared by the whole source file and are cleared each
 * time a dialog is filled.
 */
#include "cartridge/dialogs/PagerAlertProfileDialog.h"

#include "cartridge/alerts/AlertConfig.h"
#include "cartridge/dialogs/AlertProfileDialog.h"
#include "cartridge/dialogs/ModemSettingsDialog.h"
#include "cartridge/dialogs/PagerSettingsDialogs.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/AlertProfile.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/text/Ascii.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kDeliveryGroup = 1170;
constexpr size_t kNameLimit = 40;
constexpr size_t kIdLimit = 15;
constexpr size_t kNumberLimit = 40;
constexpr size_t kWebPageUrlRoom = 511;

// The templates of the service "CUSTOM", by pager type; the dialog is modal
// and one at a time (user-interface thread only).
std::string g_customAlphaWebUrl;
std::string g_customNumericWebUrl;

void BuildTemplate(Dialog& dialog) {
    AddAlertProfileNameControls(dialog, "Pager Alert Profile", "&Specify a name for this Pager Alert Profile",
                                kNameLimit);
    dialog.Add(kPagerTypeGroup, ControlKind::Group, "Pager Type");
    // Each pair of radio buttons is one group.
    dialog.AddRadio(kAlphaPagerRadio, "Alpha-Numeric Pager", true);
    dialog.AddRadio(kNumericPagerRadio, "Numeric Pager");
    dialog.Add(kPagerIdLabel, ControlKind::Static, "&ID (Required)");
    dialog.AddEdit(kPagerIdEdit, kIdLimit);
    dialog.Add(kPagerPinLabel, ControlKind::Static, "&Pin (Optional)");
    dialog.AddEdit(kPagerPinEdit, kIdLimit);
    dialog.Add(kPagerTypeAdvanced, ControlKind::PushButton, "&Advanced");
    dialog.Add(kDeliveryGroup, ControlKind::Group, "Connect to Paging Service via");
    dialog.AddRadio(kWebDeliveryRadio, "&Web", true);
    dialog.AddRadio(kModemDeliveryRadio, "&Modem");
    dialog.Add(kWebServiceLabel, ControlKind::Static, "Ser&vice Name");
    dialog.Add(kWebServiceList, ControlKind::DropDownList);
    dialog.Add(kPhoneNumberLabel, ControlKind::Static, "Phone &Number");
    dialog.AddEdit(kPhoneNumberEdit, kNumberLimit);
    dialog.Add(kDeliveryAdvanced, ControlKind::PushButton, "&Advanced");
    AddAlertProfileDialogButtons(dialog);
}

// Null when the dialog has no profile or the profile has no alert configuration; the command and
// message handlers test for that before using the pager.
PagerAlert* PagerOf(const Dialog& dialog) {
    AlertProfile* profile = AlertProfileOfDialog(dialog);
    return profile && profile->Alerts ? profile->Alerts->GetPagerAlert() : nullptr;
}

// The radios are plain buttons that the dialog checks itself, one of each
// pair.
void CheckOne(Dialog& dialog, int first, int second, int chosen) {
    dialog.SetCheck(first, chosen == first ? 1 : 0);
    dialog.SetCheck(second, chosen == second ? 1 : 0);
}

// The helpers below go by the radio and not by the pager's own type, because a click on a radio
// changes only the checks and the pager gets its type on saving.
bool AlphaChecked(const Dialog& dialog) { return dialog.Check(kAlphaPagerRadio) == 1; }
const char* ServiceSection(const Dialog& dialog) { return AlphaChecked(dialog) ? kAlphaWebServices : kNumericWebServices; }
std::string& CustomUrl(const Dialog& dialog) { return AlphaChecked(dialog) ? g_customAlphaWebUrl : g_customNumericWebUrl; }

// Empty without a cartridge.
std::string CartridgeIni() {
    AlertCartridge* cartridge = TheCartridge();
    return cartridge ? qv::fs::ResolvePath(cartridge->GetIniPath()) : std::string();
}

// A key missing from the section gives an empty template, so choosing such a service would store
// its name and the slash alone.
std::string ServiceTemplate(const char* section, const std::string& service) {
    return qv::ini::Read(CartridgeIni(), section, service).value_or("");
}

// The limit covers the name, the slash and the request together: with "Acme" 5 characters are
// taken and 506 remain for the template. A longer request loses its end.
void SetWebPageUrl(PagerAlert& pager, const std::string& service, const std::string& request) {
    pager.WebPageUrl = (service + "/" + request).substr(0, kWebPageUrlRoom);
}

// The text after the first "/" of a WebPageUrl (the whole text without one).
std::string RequestOf(const std::string& url) {
    const size_t slash = url.find('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}
// Without a slash find answers npos and substr returns the whole text, so both this and RequestOf
// then answer the same string.
std::string ServiceOf(const std::string& url) { return url.substr(0, url.find('/')); }

// Answers the text of the selected row, or an empty string when the list is missing or has no
// selection, which ServiceChosen takes as nothing to do.
std::string SelectedService(const Dialog& dialog) {
    const qv::ui::Control* list = dialog.control(kWebServiceList);
    if (!list || list->items.selected() < 0) return {};
    return list->items.items()[static_cast<size_t>(list->items.selected())].text;
}

// A service chosen in the list becomes the pager's WebPageUrl.
void ServiceChosen(Dialog& dialog, PagerAlert& pager) {
    const std::string service = SelectedService(dialog);
    if (service.empty()) return;
    if (qv::text::EqualsNoCase(service, kCustomWebService)) {
        // A reference, so a template loaded from the INI below is also remembered for the checked
        // pager type and is used again the next time CUSTOM is chosen.
        std::string& custom = CustomUrl(dialog);
        // A custom template starts from the installation's one.
        if (custom.empty()) custom = ServiceTemplate(ServiceSection(dialog), service);
        SetWebPageUrl(pager, service, custom);
    } else {
        // A listed service takes its template fresh from the INI, so choosing it replaces whatever
        // request the profile had stored for it.
        SetWebPageUrl(pager, service, ServiceTemplate(ServiceSection(dialog), service));
    }
}

// The order matters. The radios are set first because CustomUrl and FillWebServices read them. The
// custom template is taken from WebPageUrl before FillWebServices runs, because that call
// overwrites WebPageUrl when the section does not list the service.
void Fill(Dialog& dialog, PagerAlert& pager, const AlertProfile& profile) {
    g_customAlphaWebUrl.clear();
    g_customNumericWebUrl.clear();
    CheckOne(dialog, kAlphaPagerRadio, kNumericPagerRadio, pager.IsAlphaNumeric() ? kAlphaPagerRadio : kNumericPagerRadio);
    CheckOne(dialog, kWebDeliveryRadio, kModemDeliveryRadio,
             pager.IsWebDelivery() ? kWebDeliveryRadio : kModemDeliveryRadio);
    dialog.SetText(kAlertProfileNameEdit, profile.GetDescription());
    dialog.SetText(kPhoneNumberEdit, pager.GetNumber());
    dialog.SetText(kPagerIdEdit, pager.GetPagerID());
    dialog.SetText(kPagerPinEdit, pager.GetPIN());
    if (qv::text::StartsWithNoCase(pager.WebPageUrl, kCustomWebService)) CustomUrl(dialog) = RequestOf(pager.WebPageUrl);
    FillWebServices(dialog, pager);
    UpdatePagerProfileControls(dialog);
}

// Switches the pager on in the configuration it is given and turns its pager into the test page.
// It overwrites the message and the profile name, so it must be given a copy and not the profile's
// own configuration.
void MakeTestPager(AlertConfig& copy) {
    copy.SetPagerEnabled(true);
    MakeTestPage(*copy.GetPagerAlert());
}

// What the shared dialog code needs to know about pagers: the help context and the functions to
// save, validate, prepare a test and refresh the controls.
const AlertProfileDialogKind kPagerKind = {kPagerAlertProfileHelpContext, SavePagerAlertProfileDialog,
                                           ValidatePagerAlertProfile, MakeTestPager, UpdatePagerProfileControls};

void TypeAdvanced(Dialog& dialog, PagerAlert& pager) {
    if (AlphaChecked(dialog))
        RunAdvancedAlphaPagerDialog(dialog, pager);
    else
        RunAdvancedNumericPagerDialog(dialog, pager);
    UpdatePagerProfileControls(dialog);
}

void DeliveryAdvanced(Dialog& dialog, PagerAlert& pager) {
    if (dialog.Check(kWebDeliveryRadio) == 1) {
        RunAdvancedWebPagerDialog(dialog, pager);
        // The advanced dialog edits WebPageUrl itself. Taking the request back into the custom
        // template lets the user pick another service and return to CUSTOM without losing the
        // edit.
        if (qv::text::EqualsNoCase(SelectedService(dialog), kCustomWebService))
            CustomUrl(dialog) = RequestOf(pager.WebPageUrl);
    } else {
        RunModemSettingsDialog(dialog, pager);
    }
    UpdatePagerProfileControls(dialog);
}

}  // namespace

void MakeTestPage(PagerAlert& pager) {
    // The numeric code is copied before it becomes the message.
    const std::string message = pager.IsAlphaNumeric() ? std::string("This is a test alarm.") : pager.GetDownID();
    pager.SetMessage(message.c_str());
    pager.SetProfileName("Test Page");
}

const std::string& CustomAlphaWebUrl() { return g_customAlphaWebUrl; }
const std::string& CustomNumericWebUrl() { return g_customNumericWebUrl; }

// Rebuilds the rows, then looks for the stored service among them. A match only selects its row
// and leaves WebPageUrl alone, so the stored request survives even where the INI has a different
// template.
void FillWebServices(Dialog& dialog, PagerAlert& pager) {
    qv::ui::Control* list = dialog.control(kWebServiceList);
    if (!list) return;
    list->items.Clear();
    const char* section = ServiceSection(dialog);
    for (const std::string& key : qv::ini::Keys(CartridgeIni(), section)) list->items.Add(key);
    const std::string service = ServiceOf(pager.WebPageUrl);
    const auto& items = list->items.items();
    for (size_t row = 0; row < items.size(); ++row)
        if (items[row].text == service) {  // exact case
            list->items.Select(static_cast<int>(row));
            return;
        }
    if (items.empty()) {
        // With no services to offer, the stored service is dropped and WebPageUrl becomes "/".
        SetWebPageUrl(pager, "", "");
        return;
    }
    // The stored service is not in this section, so the first row takes its place and its template
    // is stored at once; otherwise the list would show one service and the pager hold another.
    list->items.Select(0);
    SetWebPageUrl(pager, items[0].text, ServiceTemplate(section, items[0].text));
}

// Only enables and disables. A disabled edit keeps its text, so switching a radio back and forth
// loses nothing the user typed.
void UpdatePagerProfileControls(Dialog& dialog) {
    for (int id : {kAlphaPagerRadio, kNumericPagerRadio, kWebDeliveryRadio, kModemDeliveryRadio, kPagerTypeGroup,
                   kPagerTypeAdvanced, kDeliveryAdvanced, kAlertProfileTestButton})
        dialog.Enable(id, true);
    const bool alpha = dialog.Check(kAlphaPagerRadio) == 1;
    dialog.Enable(kPagerIdLabel, alpha);
    dialog.Enable(kPagerIdEdit, alpha);
    const bool numeric = dialog.Check(kNumericPagerRadio) == 1;
    dialog.Enable(kPagerPinLabel, numeric);
    dialog.Enable(kPagerPinEdit, numeric);
    const bool web = dialog.Check(kWebDeliveryRadio) == 1;
    dialog.Enable(kWebServiceLabel, web);
    dialog.Enable(kWebServiceList, web);
    const bool modem = dialog.Check(kModemDeliveryRadio) == 1;
    dialog.Enable(kPhoneNumberLabel, modem);
    dialog.Enable(kPhoneNumberEdit, modem);
}

void SavePagerAlertProfileDialog(Dialog& dialog, AlertProfile& profile) {
    // A profile may come without an alert configuration; the lines below need one.
    if (!profile.Alerts) profile.Alerts = std::make_unique<AlertConfig>();
    profile.Alerts->SetPagerEnabled(true);
    profile.SetType("PAGER");
    profile.SetDescription(dialog.Text(kAlertProfileNameEdit).c_str());
    PagerAlert& pager = *profile.Alerts->GetPagerAlert();
    if (dialog.Check(kAlphaPagerRadio) == 1)
        pager.SetAlphaNumeric();
    else
        pager.SetNumeric();
    if (dialog.Check(kWebDeliveryRadio) == 1)
        pager.SetWebDelivery();
    else
        pager.SetModemDelivery();
    // The id, the PIN and the number are stored whichever radios are checked, so a numeric pager
    // may hold an id, and a web pager a phone number. Validation looks only at those that the type
    // and delivery need.
    pager.SetPagerID(dialog.Text(kPagerIdEdit).c_str());
    pager.SetPIN(dialog.Text(kPagerPinEdit).c_str());
    pager.SetNumber(dialog.Text(kPhoneNumberEdit).c_str());
}

// Stops at the first failure, in the order name, id, number, so one message is shown at a time.
// Without a pager only the name is checked.
bool ValidatePagerAlertProfile(Dialog& dialog, const AlertProfile& profile) {
    if (profile.GetDescription().empty())
        return RefuseAlertProfileField(dialog, kAlertProfileNameEdit, "You must enter a valid pager profile name.");
    const PagerAlert* pager = profile.Alerts ? profile.Alerts->GetPagerAlert() : nullptr;
    if (!pager) return true;
    if (pager->IsAlphaNumeric() && pager->GetPagerID().empty())
        return RefuseAlertProfileField(dialog, kPagerIdEdit, "You must enter a pager id number.");
    if (pager->IsModemDelivery() && pager->GetNumber().empty())
        return RefuseAlertProfileField(dialog, kPhoneNumberEdit, "You must enter a phone number.");
    return true;
}

void PagerAlertProfileDlgProc(Dialog& dialog) {
    BuildTemplate(dialog);
    dialog.onInit = [](Dialog& self) {
        self.SetBold(kAlertProfileNameGroup);
        self.SetBold(kPagerTypeGroup);
        self.SetBold(kDeliveryGroup);
        if (AlertProfile* profile = StartAlertProfileDialog(self))
            Fill(self, *profile->Alerts->GetPagerAlert(), *profile);
    };
    dialog.onMessage = [](Dialog& self, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
        // 0 leaves the message unhandled; 1 reports it as handled, even when there was no pager to
        // fill the list from.
        if (message != WM_FILL_WEB_SERVICES) return 0;
        if (PagerAlert* pager = PagerOf(self)) FillWebServices(self, *pager);
        return 1;
    };
    dialog.onCommand = [](Dialog& self, int id, int code) {
        AlertProfile* profile = AlertProfileOfDialog(self);
        PagerAlert* pager = PagerOf(self);
        if (!profile || !pager) return;
        // Handled before the test for BN_CLICKED, because a list does not report a selection as a
        // button click.
        if (id == kWebServiceList) {
            ServiceChosen(self, *pager);
            return;
        }
        // The shared code sees each click first; when it answers true the click was one of its own
        // and the switch is skipped.
        if (code != qv::ui::BN_CLICKED || AlertProfileDialogCommand(self, kPagerKind, *profile, id)) return;
        switch (id) {
            case kAlphaPagerRadio:
            case kNumericPagerRadio:
                CheckOne(self, kAlphaPagerRadio, kNumericPagerRadio, id);
                // Must follow CheckOne, since the section to list is chosen by the alphanumeric
                // radio.
                FillWebServices(self, *pager);
                UpdatePagerProfileControls(self);
                break;
            case kWebDeliveryRadio:
            case kModemDeliveryRadio:
                CheckOne(self, kWebDeliveryRadio, kModemDeliveryRadio, id);
                // The service list depends on the pager type alone, so a change of delivery needs
                // no refill.
                UpdatePagerProfileControls(self);
                break;
            case kPagerTypeAdvanced: TypeAdvanced(self, *pager); break;
            case kDeliveryAdvanced: DeliveryAdvanced(self, *pager); break;
            default: break;
        }
    };
}

int RunPagerAlertProfileDialog(Dialog& owner, AlertProfile& profile) {
    return RunAlertProfileDialog(owner, profile, kPagerAlertProfileDialog, PagerAlertProfileDlgProc);
}

}  // namespace qvm
