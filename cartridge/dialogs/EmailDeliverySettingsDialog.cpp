/*
 * Shows, checks and saves the mail settings that the suite shares in its INI file, and tells
 * whether they are complete. EmailDeliverySettings passes the file's path to the dialog as its
 * parameter; the init handler loads the fields from it and OK hands it to Save. Nothing is written
 * until every check has passed and the password is enciphered, and then all keys go out together.
 * EmailSettingsComplete reads the same keys without any dialog.
 */
#include "cartridge/dialogs/EmailDeliverySettingsDialog.h"

#include <optional>
#include <vector>

#include "cartridge/reports/ReportFolders.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/secret/Secret.h"
#include "platform/text/Ascii.h"

namespace qvm {

using qv::text::EqualsNoCase;
using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr const char* kSection = "eMail";
constexpr const char* kPlaceholderServer = "mail";
constexpr const char* kPlaceholderSender = "user@domain.com";
// Applies on the way in and on the way out: Value cuts what it reads and Save cuts what it writes.
constexpr size_t kFieldLength = 80;
constexpr int kHelpTopic = 8102;

// A missing key and an empty value both come back as an empty string, so callers need only one
// test.
std::string Value(const std::string& ini, const char* key) {
    return qv::ini::Read(ini, kSection, key).value_or("").substr(0, kFieldLength);
}

std::string Password(const std::string& ini) {
    // One byte more than the field length, for the terminating null. It starts empty, so the
    // result is an empty string if nothing is read into it.
    char clear[kFieldLength + 1] = "";
    QVUI_ReadEncrypt(kSection, "MAPIPassword", ini.c_str(), clear, sizeof clear);
    return clear;
}

// All three must match, in any case of letters. Changing just one of them, such as the MAPI
// profile, is enough for the settings to count as real.
bool Placeholders(const std::string& server, const std::string& from, const std::string& mapiProfile) {
    return EqualsNoCase(server, kPlaceholderServer) && EqualsNoCase(from, kPlaceholderSender) &&
           EqualsNoCase(mapiProfile, kPlaceholderSender);
}

void EnableKind(Dialog& d, bool smtp) {
    // Disabling a field leaves its text alone, and Save still writes it, so switching the kind
    // loses nothing.
    for (int id : {kEmailSmtpServer, kEmailFrom, kEmailReplyTo}) d.Enable(id, smtp);
    for (int id : {kEmailMapiProfile, kEmailMapiPassword}) d.Enable(id, !smtp);
}

// Checks the fields of the chosen kind, then writes every key in one
// rewrite: true when saved.
bool Save(Dialog& d, const std::string& ini) {
    const bool smtp = d.Check(kEmailSmtpRadio) == 1;
    struct Field {
        int id;
        const char* key;
        const char* refusal;
        bool needed;
    };
    // The order decides which refusal comes first: with both server and sender empty, the server
    // is reported. The needed flag limits only the check for empty fields; all five are written
    // for either kind.
    const Field fields[] = {
        {kEmailSmtpServer, "SMTPServer", "Invalid SMTP Server", smtp},
        {kEmailFrom, "From", "Invalid SMTP From Address", smtp},
        {kEmailReplyTo, "ReplyTo", "Invalid SMTP Reply To Address", smtp},
        {kEmailMapiProfile, "MAPIProfile", "Invalid MAPI Profile", !smtp},
        {kEmailMapiPassword, "MAPIPassword", "Invalid MAPI Password", !smtp},
    };
    // Returns false so that Save can pass the refusal straight on as its own result.
    auto refuse = [&](const char* text, int focus) {
        d.MessageBox(text, "Invalid Email Configuration", qv::ui::MB_OK | qv::ui::MB_ICONWARNING);
        d.SetFocus(focus);
        return false;
    };
    for (const Field& f : fields)
        if (f.needed && d.Text(f.id).empty()) return refuse(f.refusal, f.id);
    // Checked for either kind, even though two of the three fields belong to SMTP.
    if (Placeholders(d.Text(kEmailSmtpServer), d.Text(kEmailFrom), d.Text(kEmailMapiProfile)))
        return refuse("Invalid SMTP Server", kEmailSmtpServer);
    std::vector<qv::ini::Change> changes{{kSection, "eMailType", std::string(smtp ? "SMTP" : "MAPI")}};
    for (const Field& f : fields) {
        std::string value = d.Text(f.id).substr(0, kFieldLength);
        // An empty password is written as an empty value and not enciphered. With SMTP chosen that
        // is allowed.
        if (f.id == kEmailMapiPassword && !value.empty()) {
            std::optional<std::string> stored = qv::secret::Encrypt(value);
            // Leaves before the file is touched, so the old settings stay whole.
            if (!stored) return refuse("Invalid MAPI Password", f.id);
            value = *stored;
        }
        changes.push_back({kSection, f.key, value});
    }
    // The type and the five fields go out in one call, so the kind and its fields are not saved
    // separately. On failure the dialog stays open with the user's entries.
    if (!qv::ini::WriteMany(ini, changes)) {
        d.MessageBox("The e-mail settings cannot be written to " + ini + ".", "Invalid Email Configuration",
                     qv::ui::MB_OK | qv::ui::MB_ICONWARNING);
        return false;
    }
    return true;
}

}  // namespace

bool EmailSettingsComplete(const std::string& ini) {
    const std::string type = Value(ini, "eMailType");
    // No type means incomplete even if the other keys are filled, although the dialog would start
    // such a file on SMTP.
    if (type.empty()) return false;
    const std::string server = Value(ini, "SMTPServer");
    const std::string from = Value(ini, "From");
    const std::string mapiProfile = Value(ini, "MAPIProfile");
    bool complete;
    // Each kind needs only its own fields: a type of "smtp" with server, From and ReplyTo is
    // complete without a MAPI password. Any other non-empty type is judged as MAPI.
    if (EqualsNoCase(type, "SMTP"))
        complete = !server.empty() && !from.empty() && !Value(ini, "ReplyTo").empty();
    else
        complete = !mapiProfile.empty() && !Password(ini).empty();
    return complete && !Placeholders(server, from, mapiProfile);
}

void EmailDeliverySettingsDlgProc(Dialog& dialog) {
    if (dialog.caption().empty()) dialog.SetCaption("Email Delivery Settings");
    dialog.AddRadio(kEmailSmtpRadio, "&SMTP", true);
    dialog.AddRadio(kEmailMapiRadio, "&MAPI");
    dialog.Add(10810, ControlKind::Static, "SMTP Server:");
    dialog.AddEdit(kEmailSmtpServer, kFieldLength);
    dialog.Add(10811, ControlKind::Static, "From:");
    dialog.AddEdit(kEmailFrom, kFieldLength);
    dialog.Add(10812, ControlKind::Static, "Reply To:");
    dialog.AddEdit(kEmailReplyTo, kFieldLength);
    dialog.Add(10813, ControlKind::Static, "MAPI Profile:");
    dialog.AddEdit(kEmailMapiProfile, kFieldLength);
    dialog.Add(10814, ControlKind::Static, "MAPI Password:");
    dialog.AddEdit(kEmailMapiPassword, kFieldLength).password = true;
    dialog.AddButton(qv::ui::IDOK, "&Ok", {}, true);
    dialog.AddButton(qv::ui::IDCANCEL, "&Cancel", {});
    dialog.AddButton(kEmailHelp, "&Help", {});
    dialog.onInit = [](Dialog& d) {
        // The parameter is the address of the caller's string. Without one there is no file to
        // edit, so the dialog closes as if cancelled.
        const auto* ini = reinterpret_cast<const std::string*>(d.param());
        if (!ini) {
            d.End(0);
            return;
        }
        const std::string type = Value(*ini, "eMailType");
        const bool smtp = type.empty() || EqualsNoCase(type, "SMTP");
        d.SetCheck(kEmailSmtpRadio, smtp ? 1 : 0);
        d.SetCheck(kEmailMapiRadio, smtp ? 0 : 1);
        d.SetText(kEmailSmtpServer, Value(*ini, "SMTPServer"));
        d.SetText(kEmailFrom, Value(*ini, "From"));
        d.SetText(kEmailReplyTo, Value(*ini, "ReplyTo"));
        d.SetText(kEmailMapiProfile, Value(*ini, "MAPIProfile"));
        d.SetText(kEmailMapiPassword, Password(*ini));
        EnableKind(d, smtp);
    };
    dialog.onCommand = [](Dialog& d, int id, int) {
        const auto* ini = reinterpret_cast<const std::string*>(d.param());
        switch (id) {
            case kEmailSmtpRadio:
            // Both radios arrive here, and the state of the SMTP one alone decides which fields
            // are enabled.
            case kEmailMapiRadio: EnableKind(d, d.Check(kEmailSmtpRadio) == 1); break;
            case qv::ui::IDOK:
                // The dialog ends only after a successful save; after a refusal it stays open with
                // the focus where Save put it.
                if (ini && Save(d, *ini)) d.End(1);
                break;
            case qv::ui::IDCANCEL: d.End(0); break;
            case kEmailHelp: d.Help(GetHelpFilePath(), kHelpTopic); break;
            default: break;
        }
    };
}

int EmailDeliverySettings(qv::ui::Window* owner, const std::string& suiteIni) {
    Dialog dialog(kEmailSettingsDialog, "Email Delivery Settings");
    EmailDeliverySettingsDlgProc(dialog);
    // Passing the address is sound because the dialog is modal: suiteIni outlives the call that
    // uses it.
    return dialog.DoModal(owner, reinterpret_cast<intptr_t>(&suiteIni));
}

}  // namespace qvm
