// How e-mail alerts reach the mail function: the suite's SMTP settings
// ([eMail] of "quorvane.ini" in the suite folder) and platform/mail, or a
// test's own function.
#pragma once

#include <functional>
#include <string>

#include "platform/mail/Mail.h"

namespace qvm {

// Sends one message to one recipient: 0 when sent, else the reason in *error.
using MailFunction = std::function<int(const std::string& recipient, const std::string& subject,
                                       const std::string& body, const qv::mail::Progress& progress,
                                       std::string* error)>;

// The suite's "quorvane.ini": in the cartridge's install folder, else in the
// suite library's folder.
std::string SuiteIniPath();
// Replaces the mail function (empty: back to platform/mail).
void SetMailFunctionForTesting(MailFunction function);
// The function in force; a test delivery's stops when TestCancelFlag is set.
MailFunction CurrentMailFunction(bool testMode);

}  // namespace qvm
