// The suite's shared e-mail settings as a report destination and the add
// wizard's Email Delivery page need them ([eMail] of "quorvane.ini" in the
// suite folder), and the Email Delivery Settings dialog (dialog 31029) that
// completes them.
//
// The settings are complete when eMailType is set and either it is "SMTP"
// (any case) with SMTPServer, From and ReplyTo set, or it is anything else
// (MAPI) with MAPIProfile and MAPIPassword set; they still count as
// incomplete while SMTPServer, From and MAPIProfile all hold the suite's
// shipped placeholders ("mail", "user@domain.com", "user@domain.com").
//
// The dialog: "&SMTP" 10802 / "&MAPI" 10803 choose the kind; SMTP server
// 10804, From 10805, Reply-To 10806, MAPI profile 10807, MAPI password 10808
// (80 characters each; the password is stored enciphered and never shown).
// "&Ok" checks every field of the chosen kind first and writes nothing while
// one is refused; then it writes all the keys in one rewrite of the file.
#pragma once

#include <string>

#include "cartridge/alerts/EmailDelivery.h"  // SuiteIniPath
#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kEmailSettingsDialog = 31029;
enum EmailSettingsControl {
    kEmailSmtpRadio = 10802,
    kEmailMapiRadio = 10803,
    kEmailSmtpServer = 10804,
    kEmailFrom = 10805,
    kEmailReplyTo = 10806,
    kEmailMapiProfile = 10807,
    kEmailMapiPassword = 10808,
    kEmailHelp = 1062,
};

// Whether the shared e-mail settings of the suite INI can send mail.
bool EmailSettingsComplete(const std::string& suiteIni);

// Sets up dialog 31029 over the suite INI whose path is the dialog's
// parameter (a const std::string*).
void EmailDeliverySettingsDlgProc(qv::ui::Dialog& dialog);

// Runs the dialog modally: 1 when the settings were saved, 0 when cancelled
// (kDialogFailed when it could not be shown).
int EmailDeliverySettings(qv::ui::Window* owner, const std::string& suiteIni);

}  // namespace qvm
