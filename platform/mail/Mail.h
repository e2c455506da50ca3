// Mail through SMTP (libcurl): one text/plain message to one recipient, with
// the delivery settings of the suite's "quorvane.ini" section [eMail]:
//   eMailType     "SMTP" (compared without regard to case); any other type
//                 is not available on this platform
//   SMTPServer    host, optionally ":port" (an IPv6 address in brackets);
//                 port 25, or 465 with SMTPSecurity=TLS
//   From, ReplyTo the sender and the reply address
//   SMTPUser      optional login, with SMTPPassword stored enciphered
//                 (platform/secret)
//   SMTPSecurity  none (default), STARTTLS (required), TLS (from the start)
//
// A message has From, To, Reply-To, Subject, Date and Message-ID headers and
// one text/plain part, declared UTF-8 when the text is valid UTF-8, else
// windows-1252 (a subject beyond ASCII is an encoded word). Control
// characters of a subject become blanks; a recipient or sender holding one is
// refused, so no text can add headers. Line ends become CR LF.
//
// Progress lines go to the caller's function; neither they, nor the errors,
// nor the trace ever hold the password (libcurl's verbose output stays off).
#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::mail {

enum class Security { kNone, kStartTls, kTls };

struct Settings {
    std::string host;
    int port = 25;
    std::string from;
    std::string replyTo;
    std::string user;
    std::string password;
    Security security = Security::kNone;
    // Connection and whole-transfer limits in seconds.
    int connectTimeout = 20;
    int timeout = 60;
};

// Reads [eMail] of the INI file; false with the reason in *error when the
// settings cannot deliver (no file, another type, no server or sender, a
// password that cannot be deciphered, a bad port or security).
bool ReadSettings(const std::string& iniPath, Settings* settings, std::string* error);

// A file sent with a message: its name as the recipient sees it (control
// characters and quotes become '_') and its bytes, sent in Base64.
struct Attachment {
    std::string name;
    std::string contentType = "application/octet-stream";
    std::string bytes;
};

struct Message {
    std::string to;
    std::string subject;
    std::string body;
};

// Whether text is valid UTF-8 (ASCII included).
bool IsValidUtf8(std::string_view text);
// Whether text holds a byte below 32 or 127.
bool HasControlCharacters(std::string_view text);

// The message as sent: headers, a blank line and the body, lines ending CR LF.
// With attachments the message is multipart/mixed: the text first, then one
// part per file.
std::string ComposeMessage(const Settings& settings, const Message& message, time_t now, const std::string& messageId,
                           const std::vector<Attachment>& attachments = {});

using Progress = std::function<void(const std::string&)>;

// Sends the message; 0 when the server took it, -1 otherwise with the reason
// in *error. cancel (may be null) stops a transfer in progress.
int SendMailBody(const Settings& settings, const Message& message, const Progress& progress,
                 const std::atomic<bool>* cancel, std::string* error);
// The same with files attached.
int SendMailWithFiles(const Settings& settings, const Message& message, const std::vector<Attachment>& attachments,
                      const Progress& progress, const std::atomic<bool>* cancel, std::string* error);

}  // namespace qv::mail
