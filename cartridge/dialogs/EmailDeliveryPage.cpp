/*
 * Asks for the suite's mail settings in the add wizard and stores them in quorvane.ini in a
 * separate step. Opening the page reads the [eMail] section into one shared PendingEmailDelivery
 * and from there into the controls; Next takes the controls back into it and marks it as
 * collected. WritePendingEmailDelivery later writes a collected record to the file and clears the
 * mark. The SMTP and MAPI radios decide which fields are enabled, but the values of both are kept
 * and written.
 */
#include "cartridge/dialogs/EmailDeliveryPage.h"

#include <memory>

#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/engine/AlertCartridge.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/secret/Secret.h"
#include "platform/ui/PropertySheet.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kSubjectText = 9072;
constexpr int kSmtpServerLabel = 1181;
constexpr int kFromLabel = 1183;
constexpr int kReplyToLabel = 1184;
constexpr int kMapiProfileLabel = 1185;
constexpr int kMapiPasswordLabel = 1186;
constexpr size_t kEditLimit = 80;
// Longest value taken over from the file or a control; the edits themselves accept only kEditLimit
// characters.
constexpr size_t kValueRoom = 255;
constexpr size_t kPasswordRoom = 511;

void BuildTemplate(Dialog& page) {
    if (page.caption().empty()) page.SetCaption("Email Delivery Settings");
    AddPageFrame(page, "Advanced Email Settings");
    page.Add(kSubjectText, ControlKind::Static,
             "You have not yet configured Quorvane to deliver email. Use this settings panel to specify how you want "
             "Quorvane to deliver email alerts. ");
    page.AddRadio(kSmtpRadio, "&SMTP", true);
    page.AddRadio(kMapiRadio, "&MAPI");
    page.Add(kSmtpServerLabel, ControlKind::Static, "SMTP Ser&ver:");
    page.AddEdit(kSmtpServerEdit, kEditLimit);
    page.Add(kFromLabel, ControlKind::Static, "&From:");
    page.AddEdit(kMailFromEdit, kEditLimit);
    page.Add(kReplyToLabel, ControlKind::Static, "Reply-&To:");
    page.AddEdit(kMailReplyToEdit, kEditLimit);
    page.Add(kMapiProfileLabel, ControlKind::Static, "MAPI P&rofile:");
    page.AddEdit(kMapiProfileEdit, kEditLimit);
    page.Add(kMapiPasswordLabel, ControlKind::Static, "MAPI &Password:");
    page.AddEdit(kMapiPasswordEdit, kEditLimit).password = true;
}

// Without a cartridge the folder is empty and the bare file name is resolved.
std::string SuiteIni() {
    AlertCartridge* cartridge = TheCartridge();
    return qv::fs::ResolvePath((cartridge ? cartridge->GetInstallFolder() : std::string()) + "quorvane.ini");
}

// The fallback stands in only when the read gives no value at all. An empty value that was read
// stays empty, which is why Fill tests the type for that as well.
std::string Setting(const std::string& file, const char* key, const char* fallback) {
    return qv::ini::Read(file, "eMail", key).value_or(fallback).substr(0, kValueRoom);
}

// Sets both radios together, so exactly one of them is checked afterwards.
void CheckTransport(Dialog& page, bool smtp) {
    page.SetCheck(kSmtpRadio, smtp ? 1 : 0);
    page.SetCheck(kMapiRadio, smtp ? 0 : 1);
}

// The suite's settings into PendingEmailDelivery and the controls.
void Fill(Dialog& page) {
    PendingEmailDelivery& pending = ThePendingEmailDelivery();
    const std::string file = SuiteIni();
    const std::string type = Setting(file, "eMailType", "SMTP");
    // An empty type counts as SMTP; any text other than exactly "SMTP" selects MAPI.
    pending.UseSmtp = type.empty() || type == "SMTP";
    pending.SmtpServer = Setting(file, "SMTPServer", kDefaultSmtpServer);
    pending.From = Setting(file, "From", kDefaultMailSender);
    pending.ReplyTo = Setting(file, "ReplyTo", kDefaultMailSender);
    pending.MapiProfile = Setting(file, "MAPIProfile", "");
    // Starts as an empty string, so a read that writes nothing leaves an empty password. The extra
    // byte is for the terminating zero.
    char password[kPasswordRoom + 1] = "";
    QVUI_ReadEncrypt("eMail", "MAPIPassword", file.c_str(), password, sizeof password);
    pending.MapiPassword = password;
    CheckTransport(page, pending.UseSmtp);
    page.SetText(kSmtpServerEdit, pending.SmtpServer);
    page.SetText(kMailFromEdit, pending.From);
    page.SetText(kMailReplyToEdit, pending.ReplyTo);
    page.SetText(kMapiProfileEdit, pending.MapiProfile);
    page.SetText(kMapiPasswordEdit, pending.MapiPassword);
}

// Takes the fields of both transports whichever radio is checked, so the disabled ones keep their
// values too.
void Collect(const Dialog& page) {
    PendingEmailDelivery& pending = ThePendingEmailDelivery();
    pending.UseSmtp = page.Check(kSmtpRadio) == 1;
    pending.SmtpServer = page.Text(kSmtpServerEdit).substr(0, kValueRoom);
    pending.From = page.Text(kMailFromEdit).substr(0, kValueRoom);
    pending.ReplyTo = page.Text(kMailReplyToEdit).substr(0, kValueRoom);
    pending.MapiProfile = page.Text(kMapiProfileEdit).substr(0, kValueRoom);
    // An emptied password edit keeps the password read when the page opened.
    if (const std::string password = page.Text(kMapiPasswordEdit); !password.empty()) pending.MapiPassword = password;
    // Marks the record as ready to write. Opening the page fills the same record but does not set
    // this, so settings that were merely shown are not written back.
    pending.Collected = true;
}

}  // namespace

// A function-local static: the page and the later write share this one record, and references to
// it stay valid until the program ends.
PendingEmailDelivery& ThePendingEmailDelivery() {
    static PendingEmailDelivery pending;
    return pending;
}

// Reads the state from the SMTP radio, so it has to run after each change of the radios. Labels
// are switched together with their edits.
void EnableEmailDeliveryControls(Dialog& page) {
    const bool smtp = page.Check(kSmtpRadio) == 1;
    for (int id : {kSmtpServerLabel, kFromLabel, kReplyToLabel, kSmtpServerEdit, kMailFromEdit, kMailReplyToEdit})
        page.Enable(id, smtp);
    for (int id : {kMapiProfileLabel, kMapiPasswordLabel, kMapiProfileEdit, kMapiPasswordEdit}) page.Enable(id, !smtp);
}

bool WritePendingEmailDelivery(const std::string& installFolder) {
    PendingEmailDelivery& pending = ThePendingEmailDelivery();
    // Nothing collected means nothing to write, which counts as success.
    if (!pending.Collected) return true;
    std::string password;
    // Encrypts before the file is touched, so a failure here leaves both the file and the pending
    // record unchanged. An empty password is not encrypted but written as an empty value.
    if (!pending.MapiPassword.empty()) {
        std::optional<std::string> stored = qv::secret::Encrypt(pending.MapiPassword);
        if (!stored) return false;
        password = *stored;
    }
    const std::string file = qv::fs::ResolvePath(installFolder + "quorvane.ini");
    const std::vector<qv::ini::Change> changes{
        {"eMail", "eMailType", std::string(pending.UseSmtp ? "SMTP" : "MAPI")},
        {"eMail", "SMTPServer", pending.SmtpServer},
        {"eMail", "From", pending.From},
        {"eMail", "ReplyTo", pending.ReplyTo},
        {"eMail", "MAPIProfile", pending.MapiProfile},
        {"eMail", "MAPIPassword", password},
    };
    // A failed write keeps Collected set, so a later call tries again with the same values; after
    // a success a second call writes nothing.
    if (!qv::ini::WriteMany(file, changes)) return false;
    pending.Collected = false;
    return true;
}

void EmailDeliveryPageDlgProc(Dialog& page) {
    BuildTemplate(page);
    page.onInit = [](Dialog& self) {
        InitPageLook(self);
        self.SetBold(kSmtpRadio);
        self.SetBold(kMapiRadio);
        // Fill must come before the enabling, which depends on the radio that Fill checks.
        Fill(self);
        EnableEmailDeliveryControls(self);
    };
    page.onCommand = [](Dialog& self, int id, int code) {
        // Only clicks on the two radios matter here; they switch the transport and with it the
        // enabled fields.
        if (code != qv::ui::BN_CLICKED || (id != kSmtpRadio && id != kMapiRadio)) return;
        CheckTransport(self, id == kSmtpRadio);
        EnableEmailDeliveryControls(self);
    };
    page.onNotify = [](Dialog& self, int, int code, intptr_t) -> intptr_t {
        qv::ui::PropertySheet* sheet = self.sheet();
        switch (code) {
            // The wizard buttons are set each time the page becomes active, and both directions
            // are open.
            case qv::ui::PSN_SETACTIVE:
                if (sheet) sheet->SetWizardButtons(qv::ui::PSWIZB_BACK | qv::ui::PSWIZB_NEXT);
                return 0;
            case qv::ui::PSN_KILLACTIVE: return 0;
            case qv::ui::PSN_WIZNEXT:
                // Next is the one notification that collects the controls, and it does so before
                // the sheet moves on. Back selects the e-mail page and leaves the pending record
                // as it was.
                Collect(self);
                if (sheet) sheet->SetCurSel(kWizardPager);
                return 2;
            case qv::ui::PSN_WIZBACK:
                if (sheet) sheet->SetCurSel(kWizardEmail);
                return 2;
            case qv::ui::PSN_HELP: PageHelp(self, kEmailDeliveryHelpContext); return 1;
            default: return 0;  // Apply, Reset and Finish change nothing here
        }
    };
    // Counterpart of the InitPageLook call in onInit.
    page.onDestroy = ReleasePageLook;
}

}  // namespace qvm
