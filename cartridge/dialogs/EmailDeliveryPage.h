// The Email Delivery page (dialog 10805, wizard page 17 only): how the suite
// delivers mail (SMTP with server, sender and reply address, or the other
// transport with its profile and password), asked for in the add wizard
// while the suite has no mail settings ([eMail] of quorvane.ini) and the new
// monitor profile uses an e-mail alert profile. Next collects the controls
// into PendingEmailDelivery; the Recovery page's Finish writes them
// (WritePendingEmailDelivery). Nothing on the page is validated.
//
// Controls: the band 1089; "Advanced Email Settings" 9070 with its text
// 9072; "&SMTP" 10802 with "SMTP Ser&ver:" 1181 and the edit 10804, "&From:"
// 1183 and 10805, "Reply-&To:" 1184 and 10806; "&MAPI" 10803 with "MAPI
// P&rofile:" 1185 and 10807, "MAPI &Password:" 1186 and the password edit
// 10808. Each edit takes 80 characters.
//
// The password is kept in clear only in memory: it is shown as a password
// edit (never sent to a browser), and written enciphered.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kEmailDeliveryDialog = 10805;
inline constexpr int kSmtpRadio = 10802;
inline constexpr int kMapiRadio = 10803;
inline constexpr int kSmtpServerEdit = 10804;
inline constexpr int kMailFromEdit = 10805;
inline constexpr int kMailReplyToEdit = 10806;
inline constexpr int kMapiProfileEdit = 10807;
inline constexpr int kMapiPasswordEdit = 10808;
inline constexpr uint32_t kEmailDeliveryHelpContext = 8102;
// What the page proposes where the suite has nothing.
inline constexpr const char* kDefaultSmtpServer = "localhost";
inline constexpr const char* kDefaultMailSender = "quorvane@localhost";

// The mail settings of the running wizard (one wizard at a time). Collected
// is set by the page's Next and cleared when a wizard starts and once the
// settings are written: settings the user never confirmed are never
// written.
struct PendingEmailDelivery {
    bool UseSmtp = true;
    std::string SmtpServer;
    std::string From;
    std::string ReplyTo;
    std::string MapiProfile;
    std::string MapiPassword;
    bool Collected = false;
};
PendingEmailDelivery& ThePendingEmailDelivery();

// Sets up the page; its parameter is the profile under edit.
void EmailDeliveryPageDlgProc(qv::ui::Dialog& page);
// Enables the SMTP or the other transport's controls by the radio checked.
void EnableEmailDeliveryControls(qv::ui::Dialog& page);

// Writes the collected settings into [eMail] of quorvane.ini in
// installFolder: eMailType ("SMTP" or "MAPI"), SMTPServer, From, ReplyTo,
// MAPIProfile and MAPIPassword (enciphered), in one rewrite of the file.
// Nothing is written when nothing was collected (true) or when the password
// cannot be enciphered or the file written (false; the old file stays).
bool WritePendingEmailDelivery(const std::string& installFolder);

}  // namespace qvm
