/*
 * Sets up and runs the modal dialogs that edit a PagerAlert, and checks a profile's own pager
 * settings. A Run function goes through RunPagerDialog, which makes the dialog, lets its DlgProc
 * add controls and handlers, and passes the pager's address as the dialog parameter; the handlers
 * get it back through DialogPager. Buttons go first to CommonCommand, which leaves OK to the
 * dialog itself. OK reads and checks the fields, then takes LockLiveProfile and writes to the
 * pager. Rows and stored template of the web dialog agree because both come from one scanner,
 * NextField.
 */
#include "cartridge/dialogs/PagerSettingsDialogs.h"

#include <cstring>
#include <memory>

#include "cartridge/alerts/AlertConfig.h"
#include "cartridge/alerts/PagerAlert.h"
#include "cartridge/dialogs/CustomizeAlertMessageDialog.h"
#include "cartridge/dialogs/EditScheduleDialog.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "platform/qvui/SuiteLibrary.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr const char* kInvalidConfiguration = "Invalid Configuration";
constexpr const char* kArgumentStart = "%arg:";
// Must stay the length of kArgumentStart, since a field's name is read from this many characters
// past its start.
constexpr size_t kArgumentStartLength = 5;

// 9080 is a text in all three dialogs, and 9081 and 9082 are reused as well, so an id means
// something only together with its dialog.
constexpr int kLengthText = 9080;
constexpr int kLengthLabel = 9081;
constexpr int kPasswordText = 9082;
constexpr int kPasswordLabel = 9083;
constexpr int kCodesText = 9080;
constexpr int kDownLabel = 9081;
constexpr int kReactivatedLabel = 9082;
constexpr int kWebServiceGroupText = 9080;
constexpr int kWebServiceLabel = 1129;
constexpr int kWebTemplateLabel = 1130;
constexpr int kWebTemplateHint = 9081;

constexpr size_t kPasswordRoom = 80;
constexpr size_t kCodeRoom = 30;
// One more than the longest request: the edit's limit and the cut in TakeWebPager are both 511
// characters.
constexpr size_t kTemplateRoom = 512;
constexpr size_t kArgumentRoom = 99;
// WebPageUrl: the service's name, "/" and the template.
constexpr size_t kWebPageUrlRoom = 511;

constexpr int kPagerIdEdit = 1168;
constexpr int kPhoneNumberEdit = 1063;

// The argument field at or after from: where it starts, where its name and
// value lie, and the "%" that closes it; false when none is left. A field
// without "=" before its closing "%" is skipped.
struct FieldSpan {
    // Indexes into the request. For "x%arg:A=1%" they are start 1, nameAt 6, equals 7 and close 9,
    // so the value has close - equals - 1 = 1 character.
    size_t start = 0, nameAt = 0, equals = 0, close = 0;
};
bool NextField(const std::string& request, size_t from, FieldSpan* span) {
    while (true) {
        const size_t at = request.find(kArgumentStart, from);
        if (at == std::string::npos) return false;
        const size_t close = request.find('%', at + kArgumentStartLength);
        // With no "%" after this start no later field can begin either, so the search ends.
        if (close == std::string::npos) return false;
        const size_t equals = request.find('=', at + kArgumentStartLength);
        // An "=" beyond the closing "%" belongs to later text. In "%arg:NoEquals%%arg:C=3%" the
        // first "=" is at 20 but the close at 13, so the token is passed over and C's field is
        // found at 14.
        if (equals != std::string::npos && equals < close) {
            *span = FieldSpan{at, at + kArgumentStartLength, equals, close};
            return true;
        }
        // Resumes after "%arg:" and not after the closing "%", because that "%" may itself open
        // the next field, as in "%arg:X%arg:C=3%".
        from = at + kArgumentStartLength;
    }
}

// Gives the first field called name at or after *from (else the first
// anywhere) the value; *from moves past it. False when there is none.
bool ReplaceArgument(std::string& request, const std::string& name, const std::string& value, size_t* from) {
    // The second pass starts at 0 to reach names that lie before *from; it runs only if the first
    // found nothing.
    for (size_t start : {*from, size_t{0}}) {
        FieldSpan span;
        for (size_t at = start; NextField(request, at, &span); at = span.close + 1) {
            if (request.compare(span.nameAt, span.equals - span.nameAt, name) != 0) continue;
            // Replaces just the text between "=" and "%", which may be empty. *from then counts
            // with the new length: for "x%arg:A=1%y" and "new" it becomes 7 + 1 + 3 + 1 = 12, the
            // place of "y".
            request.replace(span.equals + 1, span.close - span.equals - 1, value);
            *from = span.equals + 1 + value.size() + 1;
            return true;
        }
    }
    return false;
}

void AddPagerButtons(Dialog& dialog, bool customize) {
    dialog.AddButton(qv::ui::IDOK, "&OK", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "&Cancel", {});
    dialog.AddButton(qv::ui::IDHELP, "&Help", {});
    dialog.Add(kPagerTimeRangeButton, ControlKind::PushButton, "Ti&me Range");
    if (customize) dialog.Add(kPagerCustomizeButton, ControlKind::PushButton, "C&ustomize Message");
}

PagerAlert* DialogPager(const Dialog& dialog) { return reinterpret_cast<PagerAlert*>(dialog.param()); }

// Returns false in every case, so a check can refuse a field and leave in one statement. The
// dialog is not ended, and the user can correct the field.
bool Refuse(Dialog& dialog, int control, const std::string& text) {
    dialog.SetFocus(control);
    dialog.MessageBox(text, kInvalidConfiguration, qv::ui::MB_OK);
    return false;
}

// The pager's message template in the Customize Alert Message dialog; its
// OK stores the template at once.
void CustomizePagerMessage(Dialog& dialog, PagerAlert& pager) {
    // The zeroed buffer and a copy of at most kAlertMessageRoom - 1 characters keep a terminator
    // at the end; a longer template is opened cut.
    char buffer[kAlertMessageRoom] = {};
    const std::string& current = pager.MessageFormat.str();
    std::memcpy(buffer, current.data(), std::min(current.size(), kAlertMessageRoom - 1));
    if (CustomizeAlertMessage(&dialog, buffer) != qv::ui::IDOK) return;
    // Taken only after the modal dialog has closed, so the lock is not held while the user types.
    auto lock = LockLiveProfile();
    pager.MessageFormat.assign(std::string_view(buffer, strnlen(buffer, kAlertMessageRoom - 1)));
}

// What the three dialogs' buttons share; false for a button that is the
// dialog's own.
bool CommonCommand(Dialog& dialog, int id, uint32_t helpContext) {
    PagerAlert* pager = DialogPager(dialog);
    switch (id) {
        case kPagerTimeRangeButton:
            if (pager) EditPagerTimeRange(dialog, *pager);
            return true;
        case kPagerCustomizeButton:
            if (pager) CustomizePagerMessage(dialog, *pager);
            return true;
        case qv::ui::IDCANCEL: dialog.End(0); return true;
        case qv::ui::IDHELP: PageHelp(dialog, helpContext); return true;
        // IDOK lands here, so each dialog checks and stores its own fields.
        default: return false;
    }
}

// Digits, "*", "#" and "," (a pause): what a numeric page can key.
bool KeyableCode(const std::string& code) {
    // An empty code passes this loop; TakeNumericCode refuses it beforehand.
    for (char c : code)
        if (!((c >= '0' && c <= '9') || c == '*' || c == '#' || c == ',')) return false;
    return true;
}

// *code is written even when it is then refused, so a caller may use it only after true. The cut
// to kCodeRoom comes before the checks, which therefore see exactly what would be stored.
bool TakeNumericCode(Dialog& dialog, int edit, std::string* code) {
    *code = dialog.Text(edit).substr(0, kCodeRoom);
    if (code->empty()) return Refuse(dialog, edit, "You must enter a numeric code.");
    if (!KeyableCode(*code))
        return Refuse(dialog, edit, "A numeric code may hold only the digits 0 to 9, \"*\", \"#\" and \",\".");
    return true;
}

bool HasControlCharacter(const std::string& text) {
    // The unsigned type matters: as signed char, bytes from 0x80 up, such as those of UTF-8
    // letters, would be negative and count as below 0x20.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// The shown argument rows: up to the first hidden label.
int ShownArgumentRows(const Dialog& dialog) {
    // InitWebPager shows rows from the first on without gaps, so this is also the number of fields
    // the template opened with, up to kShownArgumentRows.
    int rows = 0;
    while (rows < kShownArgumentRows) {
        const qv::ui::Control* label = dialog.control(kArgumentLabels[rows]);
        if (!label || !label->visible) break;
        ++rows;
    }
    return rows;
}

// Fills the edits from the stored url and reveals one row per argument field. ShownArgumentRows
// later reads the visibility set here, so this also decides which fields OK rewrites.
void InitWebPager(Dialog& dialog, const PagerAlert& pager) {
    const WebPagerUrl url = SplitWebPageUrl(pager.WebPageUrl);
    dialog.SetText(kWebServiceNameEdit, url.service);
    dialog.SetText(kWebTemplateEdit, url.request);
    // The comparison heeds case: "Custom..." may be edited, "CUSTOM" and "custom" may not. A name
    // shorter than six characters never matches.
    if (qv::ui::Control* request = dialog.control(kWebTemplateEdit))
        request->readOnly = url.service.compare(0, 6, "Custom") != 0;
    const std::vector<WebPagerArgument> arguments = WebPagerArguments(url.request);
    // Fields past the sixth get no row and keep their value in the template.
    for (size_t row = 0; row < arguments.size() && row < static_cast<size_t>(kShownArgumentRows); ++row) {
        const int label = kArgumentLabels[row], edit = kArgumentEdits[row];
        dialog.SetText(label, arguments[row].name);
        dialog.SetText(edit, arguments[row].value);
        for (int id : {label, edit}) {
            dialog.Show(id, true);
            dialog.Enable(id, true);
        }
    }
}

// Works on local copies and writes the pager last, so a refusal on the way leaves WebPageUrl as it
// was.
bool TakeWebPager(Dialog& dialog, PagerAlert& pager) {
    const WebPagerUrl url = SplitWebPageUrl(pager.WebPageUrl);
    std::string request = dialog.Text(kWebTemplateEdit).substr(0, kTemplateRoom - 1);
    if (HasControlCharacter(request))
        return Refuse(dialog, kWebTemplateEdit, "The request string must be one line without control characters.");
    const int rows = ShownArgumentRows(dialog);
    // Row by row along the template, so that two fields of one name each
    // keep their own row's value.
    size_t from = 0;
    for (int row = 0; row < rows; ++row) {
        // The name the dialog opened with, even if the template has been retyped since.
        const std::string name = dialog.Text(kArgumentLabels[row]);
        const std::string value = dialog.Text(kArgumentEdits[row]).substr(0, kArgumentRoom);
        // A "%" would end the field early and spoil the template after it.
        if (value.find('%') != std::string::npos || HasControlCharacter(value))
            return Refuse(dialog, kArgumentEdits[row], "The value of " + name + " may not hold \"%\" or control characters.");
        // With "%arg:Id=1%&%arg:Id=2%" and "first" in row 1, from becomes 14 and row 2 matches the
        // field at 15. The result is ignored: a name typed out of the template has no field to
        // fill.
        ReplaceArgument(request, name, value, &from);
    }
    // The "/" is added even if the stored url had none, so "Plain", which is both service and
    // request, is stored as "Plain/Plain".
    std::string whole = url.service + "/" + request;
    // The request alone may reach 511 characters, so the whole can still be too long. It is
    // refused and not cut, as a cut could take away the end of a field.
    if (whole.size() > kWebPageUrlRoom)
        return Refuse(dialog, kWebTemplateEdit,
                      "The service name and request string must not be longer than " + std::to_string(kWebPageUrlRoom) +
                          " characters together.");
    auto lock = LockLiveProfile();
    pager.WebPageUrl = std::move(whole);
    return true;
}

void BuildWebTemplate(Dialog& dialog) {
    if (dialog.caption().empty()) dialog.SetCaption("Advanced Web Pager Settings");
    dialog.Add(kWebServiceGroup, ControlKind::Group);
    dialog.Add(kWebServiceGroupText, ControlKind::Static,
               "The selected Web Paging Service requires the following information.  Please provide the information "
               "requested below.");
    dialog.Add(kWebServiceLabel, ControlKind::Static, "Web Paging Service");
    dialog.AddEdit(kWebServiceNameEdit).readOnly = true;
    dialog.Add(kWebTemplateLabel, ControlKind::Static, "HTTP GET request string");
    // A multi-line edit can take line breaks, which TakeWebPager refuses.
    dialog.AddEdit(kWebTemplateEdit, kTemplateRoom - 1).multiLine = true;
    dialog.Add(kWebTemplateHint, ControlKind::Static,
               "Example: http://pager.example.com/send?pin=%id%&&text=%msg%&&from=%arg:From=Quorvane%");
    // All seven rows are created hidden and disabled; InitWebPager reveals at most
    // kShownArgumentRows, so the seventh stays hidden.
    for (int row = 0; row < 7; ++row) {
        qv::ui::Control& label =
            dialog.Add(kArgumentLabels[row], ControlKind::Static, "Argument " + std::to_string(row + 1));
        qv::ui::Control& edit = dialog.AddEdit(kArgumentEdits[row], kArgumentRoom);
        for (qv::ui::Control* c : {&label, &edit}) {
            c->visible = false;
            c->enabled = false;
        }
    }
    AddPagerButtons(dialog, false);
}


}  // namespace

WebPagerUrl SplitWebPageUrl(const std::string& url) {
    const size_t slash = url.find('/');
    if (slash == std::string::npos) return WebPagerUrl{url, url};
    return WebPagerUrl{url.substr(0, slash), url.substr(slash + 1)};
}

// A repeated name gets an entry for each field; TakeWebPager needs this and the text order to
// match rows with fields.
std::vector<WebPagerArgument> WebPagerArguments(const std::string& request) {
    std::vector<WebPagerArgument> arguments;
    FieldSpan span;
    for (size_t from = 0; NextField(request, from, &span); from = span.close + 1)
        arguments.push_back(WebPagerArgument{request.substr(span.nameAt, span.equals - span.nameAt),
                                             request.substr(span.equals + 1, span.close - span.equals - 1)});
    return arguments;
}

// Works on a copy and searches from 0, so the first of several fields with one name changes. The
// value must not hold "%", which would close the field early.
std::string SetWebPagerArgument(const std::string& request, const std::string& name, const std::string& value) {
    std::string changed = request;
    size_t from = 0;
    ReplaceArgument(changed, name, value, &from);
    return changed;
}

// The schedule dialog works on a copy, so its Cancel leaves the pager untouched; the lock covers
// only the assignment.
int EditPagerTimeRange(Dialog& owner, PagerAlert& pager) {
    qv::WEEK_BOOL_SCHED_T schedule = pager.TimeRange;
    if (EditSchedule(&owner, &schedule) != qv::ui::IDOK) return 0;
    auto lock = LockLiveProfile();
    pager.TimeRange = schedule;
    return qv::ui::IDOK;
}

void AdvancedAlphaPagerDlgProc(Dialog& dialog) {
    if (dialog.caption().empty()) dialog.SetCaption("Advanced Alpha-Numeric Pager Settings");
    dialog.Add(kLengthText, ControlKind::Static, "Specify the maximum length of an alpha-numeric pager message.");
    dialog.Add(kLengthLabel, ControlKind::Static, "&Length");
    dialog.AddEdit(kMaxLengthEdit, 80);
    dialog.AddUpDown(kMaxLengthSpin, kMaxLengthEdit, kMinPagerMessageLength, kMaxPagerMessageLength);
    dialog.Add(kPasswordText, ControlKind::Static, "If your paging service requires a password, specify it here.");
    dialog.Add(kPasswordLabel, ControlKind::Static, "&Password");
    dialog.AddEdit(kAlphaPasswordEdit, kPasswordRoom).password = true;
    AddPagerButtons(dialog, true);
    dialog.onInit = [](Dialog& self) {
        PagerAlert* pager = DialogPager(self);
        if (!pager) {
            self.End(0);
            return;
        }
        // Null when the pager has no password; the edit is then empty.
        const char* password = pager->GetAlphaPassword();
        self.SetText(kAlphaPasswordEdit, password ? password : "");
        self.SetUnsigned(kMaxLengthEdit, static_cast<unsigned>(pager->MaxLength));
        QVUI_CenterDialog(static_cast<qv::ui::Window*>(&self));
    };
    dialog.onNotify = [](Dialog& self, int id, int code, intptr_t data) -> intptr_t {
        return code == qv::ui::UDN_DELTAPOS ? SpinStep(self, id, data) : 0;
    };
    dialog.onCommand = [](Dialog& self, int id, int) {
        if (CommonCommand(self, id, kAdvancedAlphaPagerHelpContext) || id != qv::ui::IDOK) return;
        PagerAlert* pager = DialogPager(self);
        unsigned length = 0;
        // GetUnsigned fails on text such as "" or "abc", so one message serves both for that and
        // for numbers like 19 or 221.
        if (!self.GetUnsigned(kMaxLengthEdit, &length) || length < kMinPagerMessageLength ||
            length > kMaxPagerMessageLength) {
            // The text repeats the limits as figures and must change together with
            // kMinPagerMessageLength and kMaxPagerMessageLength.
            Refuse(self, kMaxLengthEdit, "Maximum message length must be between 20 and 220.");
            return;
        }
        if (pager) {
            const std::string password = self.Text(kAlphaPasswordEdit).substr(0, kPasswordRoom);
            auto lock = LockLiveProfile();
            pager->SetAlphaPassword(password.c_str());
            pager->MaxLength = static_cast<int32_t>(length);
        }
        self.End(qv::ui::IDOK);
    };
}

void AdvancedNumericPagerDlgProc(Dialog& dialog) {
    if (dialog.caption().empty()) dialog.SetCaption("Advanced Numeric Pager Settings");
    dialog.Add(kCodesText, ControlKind::Static, "Send the following numeric code when the device is:");
    dialog.Add(kDownLabel, ControlKind::Static, "&Down");
    dialog.AddEdit(kDownCodeEdit, kCodeRoom);
    dialog.Add(kReactivatedLabel, ControlKind::Static, "&Reactivated");
    dialog.AddEdit(kReactivatedCodeEdit, kCodeRoom);
    AddPagerButtons(dialog, false);
    dialog.onInit = [](Dialog& self) {
        PagerAlert* pager = DialogPager(self);
        if (!pager) {
            self.End(0);
            return;
        }
        self.SetText(kDownCodeEdit, pager->GetDownID());
        self.SetText(kReactivatedCodeEdit, pager->GetActiveID());
        QVUI_CenterDialog(static_cast<qv::ui::Window*>(&self));
    };
    dialog.onCommand = [](Dialog& self, int id, int) {
        if (CommonCommand(self, id, kAdvancedNumericPagerHelpContext) || id != qv::ui::IDOK) return;
        std::string down, reactivated;
        // The || stops at the first refusal, so one OK raises at most one box. Both codes are in
        // hand before either is stored, so a good down code is not kept beside a refused
        // reactivated one.
        if (!TakeNumericCode(self, kDownCodeEdit, &down) || !TakeNumericCode(self, kReactivatedCodeEdit, &reactivated))
            return;
        if (PagerAlert* pager = DialogPager(self)) {
            auto lock = LockLiveProfile();
            pager->SetDownID(down.c_str());
            pager->SetActiveID(reactivated.c_str());
        }
        self.End(qv::ui::IDOK);
    };
}

void AdvancedWebPagerDlgProc(Dialog& dialog) {
    BuildWebTemplate(dialog);
    dialog.onInit = [](Dialog& self) {
        PagerAlert* pager = DialogPager(self);
        if (!pager) {
            self.End(0);
            return;
        }
        self.SetBold(kWebServiceLabel);
        self.SetBold(kWebTemplateLabel);
        InitWebPager(self, *pager);
        QVUI_CenterDialog(static_cast<qv::ui::Window*>(&self));
    };
    dialog.onCommand = [](Dialog& self, int id, int) {
        if (CommonCommand(self, id, kAdvancedWebPagerHelpContext) || id != qv::ui::IDOK) return;
        PagerAlert* pager = DialogPager(self);
        // A refusal returns without End, so the dialog stays open with the text typed so far.
        if (pager && !TakeWebPager(self, *pager)) return;
        self.End(qv::ui::IDOK);
    };
}

namespace {

// setUp must run before DoModal, since it installs the handlers. The pager is passed by address
// and has to live until DoModal returns. Any result but IDOK becomes 0.
int RunPagerDialog(int resource, void (*setUp)(Dialog&), Dialog& owner, PagerAlert& pager) {
    Dialog dialog(resource, "");
    setUp(dialog);
    const int result = dialog.DoModal(&owner, reinterpret_cast<intptr_t>(&pager));
    return result == qv::ui::IDOK ? qv::ui::IDOK : 0;
}

}  // namespace

int RunAdvancedAlphaPagerDialog(Dialog& owner, PagerAlert& pager) {
    return RunPagerDialog(kAdvancedAlphaPagerDialog, AdvancedAlphaPagerDlgProc, owner, pager);
}

int RunAdvancedNumericPagerDialog(Dialog& owner, PagerAlert& pager) {
    return RunPagerDialog(kAdvancedNumericPagerDialog, AdvancedNumericPagerDlgProc, owner, pager);
}

int RunAdvancedWebPagerDialog(Dialog& owner, PagerAlert& pager) {
    return RunPagerDialog(kAdvancedWebPagerDialog, AdvancedWebPagerDlgProc, owner, pager);
}

// Reports only the first failure, the pager id before the phone number. With paging off, or
// without a pager, nothing is checked.
bool ValidatePagerAlertSettings(Dialog& window, const AlertConfig& config, int sheetMode) {
    if (!config.IsPagerEnabled()) return true;
    const PagerAlert* pager = config.GetPagerAlert();
    if (!pager) return true;
    // Any mode other than kEditMode counts as the wizard.
    const int sheetPage = sheetMode == kEditMode ? static_cast<int>(kEditPager) : static_cast<int>(kWizardPager);
    if (pager->IsAlphaNumeric() && pager->GetPagerID().empty())
        return RefuseProfileData(window, sheetPage, kPagerIdEdit, "You must enter a pager id number.");
    // Holds for numeric and alphanumeric pagers alike; an alphanumeric one gets here only with an
    // id.
    if (pager->IsModemDelivery() && pager->GetNumber().empty())
        return RefuseProfileData(window, sheetPage, kPhoneNumberEdit, "You must enter a phone number.");
    return true;
}

}  // namespace qvm
