// The [eMail] section of the base INI ("quorvane.ini"), which the
// streaming-media engine reads with its transfer settings on every
// ZAN_NotifyIniFileChanged (the web engine sends no mail and reads none of
// it). The mail password is read deciphered through platform/secret, like
// the proxy credentials: a value still in clear text is used and rewritten
// enciphered. It is kept in memory only, never traced or described.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct MailSettings {
    std::string Type = "SMTP";  // eMailType
    std::string Subject = "Quorvane Report";
    std::string SMTPServer = "mail";
    std::string From;            // empty in the INI: MailSenderFor(SMTPServer)
    std::string ReplyTo;         // empty in the INI: From
    std::string MAPIProfile;
    std::string MAPIPassword;    // deciphered
    int32_t MailTimeout = 60;    // seconds
};

// The mail settings of the library's engine.
MailSettings& TheMailSettings();

// Reads the keys of [eMail] from baseIni into mail.
void ReadMailSettings(MailSettings& mail, const std::string& baseIni);
// The sender address a mail gets when From is empty: "quorvane@" followed
// by the SMTP server's host name (without a port).
std::string MailSenderFor(const std::string& smtpServer);
// Name and value text of each key, the password as "(set)" or "(empty)".
std::vector<std::pair<std::string, std::string>> DescribeMailSettings(const MailSettings& mail);

ZAN_NAMESPACE_END
