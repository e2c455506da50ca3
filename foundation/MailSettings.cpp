/*
 * Reads the [eMail] keys of an INI file into a MailSettings record, fills in the addresses that
 * were left empty, and lists the record for display with the password masked. ReadMailSettings
 * works on the record it is handed, while TheMailSettings gives the one kept in the current
 * engine's state. The sender is derived from the server name and the reply address from the
 * sender, so the keys are read in that order.
 */
#include "foundation/MailSettings.h"

#include <cstring>

#include "foundation/Engine.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Buffer size including the terminator, so a value keeps at most 199 characters.
constexpr uint32_t kTextSize = 200;
constexpr const char* kSection = "eMail";

std::string ReadText(const char* key, const char* defaultValue, const std::string& file) {
    char buffer[kTextSize];
    GetPrivateProfileString(kSection, key, defaultValue, buffer, sizeof buffer, file.c_str());
    return buffer;
}

}  // namespace

MailSettings& TheMailSettings() { return TheEngine().State<MailSettings>(); }

std::string MailSenderFor(const std::string& smtpServer) {
    std::string host = smtpServer;
    if (!host.empty() && host.front() == '[') {
        host = host.substr(0, host.find(']') + 1);  // "[::1]:25"
    } else if (host.find(':') == host.rfind(':')) {
        host = host.substr(0, host.find(':'));  // "name:25"; a bare IPv6 address stays whole
    }
    return "quorvane@" + host;
}

void ReadMailSettings(MailSettings& mail, const std::string& baseIni) {
    mail.Type = ReadText("eMailType", "SMTP", baseIni);
    mail.Subject = ReadText("Subject", "Quorvane Report", baseIni);
    mail.SMTPServer = ReadText("SMTPServer", "mail", baseIni);
    mail.From = ReadText("From", "", baseIni);
    if (mail.From.empty()) mail.From = MailSenderFor(mail.SMTPServer);
    mail.ReplyTo = ReadText("ReplyTo", "", baseIni);
    // Needs the final From, so it must come after the fallback above.
    if (mail.ReplyTo.empty()) mail.ReplyTo = mail.From;
    mail.MAPIProfile = ReadText("MAPIProfile", "", baseIni);
    char clear[kTextSize];
    clear[0] = '\0';
    // A failed read counts as an empty password, whatever the call left in the buffer.
    if (!QVUI_ReadEncrypt(kSection, "MAPIPassword", baseIni.c_str(), clear, sizeof clear)) clear[0] = '\0';
    // Wipes the old password before the assignment, which may reuse or release the string's
    // storage without clearing it. explicit_bzero is used because a plain memset of memory that is
    // not read again may be optimised away.
    explicit_bzero(mail.MAPIPassword.data(), mail.MAPIPassword.size());
    mail.MAPIPassword = clear;
    explicit_bzero(clear, sizeof clear);
    mail.MailTimeout = GetPrivateProfileInt(kSection, "MailTimeout", 60, baseIni.c_str());
}

std::vector<std::pair<std::string, std::string>> DescribeMailSettings(const MailSettings& m) {
    return {
        {"eMailType", m.Type},
        {"Subject", m.Subject},
        {"SMTPServer", m.SMTPServer},
        {"From", m.From},
        {"ReplyTo", m.ReplyTo},
        {"MAPIProfile", m.MAPIProfile},
        {"MAPIPassword", m.MAPIPassword.empty() ? "(empty)" : "(set)"},
        {"MailTimeout", std::to_string(m.MailTimeout)},
    };
}

ZAN_NAMESPACE_END
