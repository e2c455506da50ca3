/*
 * Reads the SMTP settings from the [eMail] section of an INI file, builds a MIME message and hands
 * it to libcurl for delivery. ReadSettings checks and fills a Settings, which the caller then
 * passes to SendMailBody or SendMailWithFiles. Both end in the same path: check the recipient,
 * load libcurl, let ComposeMessage render the whole message into one string, and run one blocking
 * transfer that reads that string through ReadBody. No state is kept between calls. Failures come
 * back as a return value with a text in the optional error, and sending also reports them through
 * the progress callback.
 */
#include "platform/mail/Mail.h"

#include <sodium.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/http/CurlLibrary.h"
#include "platform/ini/Ini.h"
#include "platform/text/Ascii.h"
#include "platform/secret/Secret.h"

namespace qv::mail {
namespace {

using qv::text::EqualsNoCase;

std::string Base64(std::string_view bytes) {
    // The length sodium gives counts the closing NUL, so the string is cut back after encoding: 3
    // bytes ask for 5 characters and leave 4.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

bool IsAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// A subject as one header line: control characters folded into blanks; a
// text beyond ASCII as encoded words of the message's character set.
std::string SubjectHeader(std::string_view subject, const char* charset) {
    // Control characters go first, before either way out: a CR or LF left in a plain ASCII subject
    // would end the header line and start another one.
    std::string text(subject);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    if (IsAscii(text)) return text;
    // Encoded words of at most 45 bytes of text each, never splitting a
    // UTF-8 character.
    std::string out;
    size_t i = 0;
    const bool utf8 = std::strcmp(charset, "UTF-8") == 0;
    while (i < text.size()) {
        // Takes up to 45 bytes, then backs off while the byte after the cut is a UTF-8
        // continuation byte. With a two-byte character at offsets 44 and 45, n drops from 45 to 44
        // and the character opens the next word.
        size_t n = std::min<size_t>(45, text.size() - i);
        if (utf8)
            while (n > 0 && i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) --n;
        // Keeps the loop moving: with n at 0, i would never advance.
        if (n == 0) n = 1;
        // CR LF and a blank fold the header between words; a reader drops that gap when it joins
        // neighbouring encoded words.
        if (!out.empty()) out += "\r\n ";
        out += std::string("=?") + charset + "?B?" + Base64(std::string_view(text).substr(i, n)) + "?=";
        i += n;
    }
    return out;
}

std::string DateHeader(time_t now) {
    // Mail dates use English names whatever the process locale, hence fixed tables instead of
    // strftime's %a and %b.
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm local {};
    localtime_r(&now, &local);
    // tm_gmtoff counts seconds east of UTC. The sign is taken off before the split into hours and
    // minutes, so that neither part prints a minus of its own: -12600 becomes -210 minutes, then
    // '-' with 210, printed as -0330.
    long offset = local.tm_gmtoff / 60;
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday % 7],
                  local.tm_mday, kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, sign, offset / 60, offset % 60);
    return text;
}

// The body with every line end as CR LF.
std::string CrLfBody(std::string_view body) {
    // CR LF, a lone CR and a lone LF each count as one line end, so "a\r\n\nb" becomes
    // "a\r\n\r\nb\r\n". The result always ends in CR LF, even for an empty body; ComposeMessage
    // needs that to start a boundary on its own line.
    std::string out;
    out.reserve(body.size() + body.size() / 32 + 2);
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
    return out;
}

// The address inside "Name <address>", or the text itself.
std::string BareAddress(const std::string& text) {
    // Searches from the right, so a '<' inside the display name does not matter when the address
    // comes last. Without a proper pair the text is returned unchanged.
    const size_t open = text.rfind('<');
    const size_t close = text.rfind('>');
    if (open != std::string::npos && close != std::string::npos && close > open)
        return text.substr(open + 1, close - open - 1);
    return text;
}

std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    return text.substr(start);
}

// Read position of one transfer. It borrows the message string, which must stay alive and
// unchanged until easy_perform returns.
struct Upload {
    const std::string* bytes;
    size_t offset = 0;
};

// Called by libcurl until it returns 0, which marks the end of the message. The offset never
// passes the size, so the subtraction cannot wrap.
size_t ReadBody(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const size_t n = std::min(size * count, upload->bytes->size() - upload->offset);
    std::memcpy(buffer, upload->bytes->data() + upload->offset, n);
    upload->offset += n;
    return n;
}

// A nonzero answer makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. A null flag means the
// transfer cannot be cancelled.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel && cancel->load(std::memory_order_acquire) ? 1 : 0;
}

std::string HostName() {
    // The zeroed buffer and the length one short of it keep the name terminated even when
    // gethostname cuts it.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !*host) return "localhost";
    return host;
}

}  // namespace

// Strict check that ComposeMessage uses to choose the character set. The lead byte gives n, the
// number of continuation bytes, and each of those adds six bits to value. Empty text is valid.
bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = 0;
        uint32_t value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            value = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + n, so that index must exist: a lone 0xC3 at the
        // end has n = 1 and fails here.
        if (i + n >= text.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            value = (value << 6) | (d & 0x3F);
        }
        // Smallest value that needs n continuation bytes; anything lower is an overlong form. C0
        // 80 decodes to 0, below 0x80, and is refused. ED A0 80 decodes to 0xD800, a surrogate,
        // and is refused by the range test.
        static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (value < kLeast[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

// Guards text that is copied into header lines, where a CR or LF would begin a new header. Bytes
// from 0x80 up pass, so UTF-8 names are accepted.
bool HasControlCharacters(std::string_view text) {
    for (unsigned char c : text)
        if (c < 32 || c == 127) return true;
    return false;
}

bool ReadSettings(const std::string& iniPath, Settings* settings, std::string* error) {
    // A missing key reads as empty text. Trimming happens after Read has removed enclosing quotes,
    // so blanks at the ends of a quoted value are lost too, the password's included.
    auto get = [&](const char* key) { return Trim(qv::ini::Read(iniPath, "eMail", key).value_or("")); };
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    const std::string type = get("eMailType");
    if (!EqualsNoCase(type, "SMTP"))
        return fail("The e-mail type \"" + type + "\" is not available on this platform (set eMailType=SMTP)");
    // Filled locally and moved out at the end, so the caller's Settings stay untouched when any
    // check fails.
    Settings s;
    const std::string security = get("SMTPSecurity");
    if (security.empty() || EqualsNoCase(security, "none")) {
        s.security = Security::kNone;
    } else if (EqualsNoCase(security, "STARTTLS")) {
        s.security = Security::kStartTls;
    } else if (EqualsNoCase(security, "TLS")) {
        s.security = Security::kTls;
        // Set before SMTPServer is parsed, so that a port given there still replaces it.
        s.port = 465;
    } else {
        return fail("SMTPSecurity \"" + security + "\" is not none, STARTTLS or TLS");
    }
    std::string server = get("SMTPServer");
    if (server.empty()) return fail("No SMTPServer in [eMail]");
    std::string portText;
    // Brackets keep the colons of an IPv6 address apart from the one before the port: "[::1]:2525"
    // gives host "[::1]" and port text "2525". The brackets stay in the host because the URL needs
    // them.
    if (server.front() == '[') {
        const size_t close = server.find(']');
        if (close == std::string::npos) return fail("SMTPServer \"" + server + "\" is not host[:port]");
        if (close + 1 < server.size()) {
            if (server[close + 1] != ':') return fail("SMTPServer \"" + server + "\" is not host[:port]");
            portText = server.substr(close + 2);
        }
        s.host = server.substr(0, close + 1);
    } else {
        // Exactly one colon separates host and port. Two or more are taken as an IPv6 address
        // without a port, so "::1" becomes "[::1]"; an IPv6 address with a port must be written in
        // brackets.
        const size_t colon = server.find(':');
        if (colon != std::string::npos && server.find(':', colon + 1) == std::string::npos) {
            portText = server.substr(colon + 1);
            s.host = server.substr(0, colon);
        } else if (colon != std::string::npos) {
            s.host = "[" + server + "]";  // a bare IPv6 address
        } else {
            s.host = server;
        }
    }
    // An empty port text, as after "mail:", keeps the port already in s. Trailing characters such
    // as "25x" are refused because strtol stops before the end.
    if (!portText.empty()) {
        char* end = nullptr;
        const long port = std::strtol(portText.c_str(), &end, 10);
        if (*end || port < 1 || port > 65535) return fail("SMTPServer \"" + server + "\" has a bad port");
        s.port = static_cast<int>(port);
    }
    // The host is pasted into the transfer's URL, where a '/' or '@' would change which part is
    // read as the host.
    if (s.host.empty() || HasControlCharacters(s.host) || s.host.find_first_of(" /@") != std::string::npos)
        return fail("SMTPServer \"" + server + "\" is not host[:port]");
    s.from = get("From");
    s.replyTo = get("ReplyTo");
    if (s.from.empty()) return fail("No From in [eMail]");
    // Both values go into header lines as they stand.
    if (HasControlCharacters(s.from) || HasControlCharacters(s.replyTo))
        return fail("From or ReplyTo in [eMail] holds control characters");
    s.user = get("SMTPUser");
    // The password is read only when a user is set. One in stored form must decrypt or the whole
    // read fails, so the enciphered text is never sent as a password; any other value is used as
    // written.
    if (!s.user.empty()) {
        const std::string stored = get("SMTPPassword");
        if (qv::secret::HasStoredForm(stored)) {
            auto clear = qv::secret::Decrypt(stored);
            if (!clear) return fail("SMTPPassword in [eMail] cannot be deciphered with this installation's key");
            s.password = *clear;
        } else {
            s.password = stored;
        }
    }
    *settings = std::move(s);
    return true;
}

namespace {

// Base64 in lines of 76 characters, each ended CR LF.
std::string Base64Lines(const std::string& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // 57 bytes make 19 groups of four, which is one line of 76 characters plus CR LF, 78 in all.
    out.reserve(bytes.size() / 57 * 78 + 80);
    size_t column = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t a = static_cast<unsigned char>(bytes[i]);
        const uint32_t b = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const uint32_t c = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        // Missing bytes count as zero here and show as '=' below: the single byte 'M' (0x4D) gives
        // "TQ==".
        const uint32_t n = (a << 16) | (b << 8) | c;
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
        column += 4;
        if (column == 76) {
            out += "\r\n";
            column = 0;
        }
    }
    // Ends a partly filled last line only; after exactly 57 bytes the loop has already written the
    // line end.
    if (column) out += "\r\n";
    return out;
}

// A file name that cannot leave its header parameter.
std::string SafeFileName(const std::string& name) {
    std::string out;
    // A quote or backslash would end or alter the quoted parameter, so a"b.txt becomes a_b.txt.
    // Bytes from 0x80 up are kept.
    for (unsigned char c : name) out += (c < 32 || c == 127 || c == '"' || c == '\\') ? '_' : static_cast<char>(c);
    return out.empty() ? "attachment" : out;
}

}  // namespace

// Renders headers and body as one string, with time and ID supplied by the caller. The recipient,
// From and Reply-To are copied unchanged, so they must already be free of control characters.
// messageId is expected as "<left@domain>" and must not be empty, since the boundary is cut from
// it.
std::string ComposeMessage(const Settings& settings, const Message& message, time_t now,
                           const std::string& messageId, const std::vector<Attachment>& attachments) {
    // One character set serves both subject and body: if either is not valid UTF-8, both are
    // labelled windows-1252. The bytes themselves are not converted.
    const char* charset = IsValidUtf8(message.body) && IsValidUtf8(message.subject) ? "UTF-8" : "windows-1252";
    std::string out;
    out += "From: " + settings.from + "\r\n";
    out += "To: " + message.to + "\r\n";
    if (!settings.replyTo.empty()) out += "Reply-To: " + settings.replyTo + "\r\n";
    out += "Subject: " + SubjectHeader(message.subject, charset) + "\r\n";
    out += "Date: " + DateHeader(now) + "\r\n";
    out += "Message-ID: " + messageId + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    if (attachments.empty()) {
        out += std::string("Content-Type: text/plain; charset=") + charset + "\r\n";
        out += "Content-Transfer-Encoding: 8bit\r\n";
        out += "\r\n";
        out += CrLfBody(message.body);
        return out;
    }
    // The boundary takes the ID's part between '<' and '@': "<17.ab@h>" gives "=_qv_17.ab". Base64
    // lines cannot be mistaken for it, as '-' is not a Base64 digit; for the text part, the random
    // digits SendMailWithFiles puts in the ID make a match unlikely.
    const std::string boundary = "=_qv_" + messageId.substr(1, messageId.find('@') == std::string::npos
                                                                   ? std::string::npos
                                                                   : messageId.find('@') - 1);
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
    out += "\r\n";
    out += "--" + boundary + "\r\n";
    out += std::string("Content-Type: text/plain; charset=") + charset + "\r\n";
    out += "Content-Transfer-Encoding: 8bit\r\n\r\n";
    out += CrLfBody(message.body);
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
    for (const Attachment& file : attachments) {
        const std::string name = SafeFileName(file.name);
        // The type is written outside quotes into a header line, so one with control characters is
        // replaced by the generic binary type.
        const std::string type = HasControlCharacters(file.contentType) ? "application/octet-stream" : file.contentType;
        out += "--" + boundary + "\r\n";
        out += "Content-Type: " + type + "; name=\"" + name + "\"\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
        out += Base64Lines(file.bytes);
    }
    // The two trailing dashes mark the end of the last part.
    out += "--" + boundary + "--\r\n";
    return out;
}

int SendMailBody(const Settings& settings, const Message& message, const Progress& progress,
                 const std::atomic<bool>* cancel, std::string* error) {
    return SendMailWithFiles(settings, message, {}, progress, cancel, error);
}

// Blocks until the mail is handed over, fails or is cancelled; returns 0 or -1. The settings are
// expected to have passed the checks of ReadSettings, because only the recipient is checked here.
int SendMailWithFiles(const Settings& settings, const Message& message, const std::vector<Attachment>& attachments,
                      const Progress& progress, const std::atomic<bool>* cancel, std::string* error) {
    auto say = [&](const std::string& line) {
        if (progress) progress(line);
    };
    auto fail = [&](std::string why) {
        say("Mail to " + message.to + " failed: " + why);
        if (error) *error = std::move(why);
        return -1;
    };
    // Exactly one bare address is accepted: it is wrapped in angle brackets for the envelope and
    // also written into the To header, so list separators and "Name <address>" are refused.
    if (message.to.empty() || HasControlCharacters(message.to) || message.to.find_first_of("<>,;") != std::string::npos)
        return fail("the recipient \"" + message.to + "\" is not a mail address");
    // The function table from Curl() is used only after LoadCurl has succeeded.
    if (!qv::http::LoadCurl()) return fail("libcurl cannot be loaded: " + qv::http::CurlLoadError());
    const qv::http::CurlApi& curl = qv::http::Curl();
    CURL* handle = curl.easy_init();
    if (!handle) return fail("libcurl cannot start a transfer");

    unsigned char random[8];
    randombytes_buf(random, sizeof random);
    // 8 random bytes make 16 hex digits and a NUL. Together with the time they keep IDs of mails
    // sent in the same second apart.
    char id[17];
    sodium_bin2hex(id, sizeof id, random, sizeof random);
    const time_t now = ::time(nullptr);
    std::string domain = BareAddress(settings.from);
    domain = domain.find('@') != std::string::npos ? domain.substr(domain.find('@') + 1) : HostName();
    const std::string bytes =
        ComposeMessage(settings, message, now, "<" + std::to_string(now) + "." + id + "@" + domain + ">", attachments);

    // smtps speaks TLS from the first byte. STARTTLS begins as plain smtp and is upgraded by the
    // option set further down.
    const std::string url = std::string(settings.security == Security::kTls ? "smtps://" : "smtp://") + settings.host +
                            ":" + std::to_string(settings.port);
    const std::string from = "<" + BareAddress(settings.from) + ">";
    const std::string to = "<" + message.to + ">";
    // libcurl keeps only a pointer to this list, so it is freed after the handle is cleaned up.
    curl_slist* recipients = curl.slist_append(nullptr, to.c_str());
    Upload upload{&bytes};
    // Starts empty, so that a first character after the transfer shows libcurl wrote a message of
    // its own.
    char errorText[CURL_ERROR_SIZE] = {};
    curl.easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl.easy_setopt(handle, CURLOPT_MAIL_FROM, from.c_str());
    curl.easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients);
    curl.easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl.easy_setopt(handle, CURLOPT_READFUNCTION, &ReadBody);
    curl.easy_setopt(handle, CURLOPT_READDATA, &upload);
    curl.easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    // Keeps libcurl from using signals for its timeouts, which matters in a process with several
    // threads.
    curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(handle, CURLOPT_VERBOSE, 0L);
    curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connectTimeout));
    curl.easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(settings.timeout));
    // Progress calls are off by default; without this line OnProgress would never run and cancel
    // would have no effect.
    curl.easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl.easy_setopt(handle, CURLOPT_XFERINFODATA, cancel);
    // Requires the upgrade: a server that does not offer TLS fails the transfer instead of
    // receiving login and mail in the clear.
    if (settings.security == Security::kStartTls) curl.easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (!settings.user.empty()) {
        curl.easy_setopt(handle, CURLOPT_USERNAME, settings.user.c_str());
        curl.easy_setopt(handle, CURLOPT_PASSWORD, settings.password.c_str());
    }
    say("Connecting to mail server " + settings.host + ":" + std::to_string(settings.port));
    say("Sending mail to " + message.to);
    const CURLcode code = curl.easy_perform(handle);
    long response = 0;
    // Must be asked before the cleanup, which destroys the handle.
    curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response);
    curl.easy_cleanup(handle);
    curl.slist_free_all(recipients);
    if (code != CURLE_OK) {
        std::string why = *errorText ? errorText : curl.easy_strerror(code);
        // OnProgress is the only callback here that aborts, so this code means the cancel flag was
        // set.
        if (code == CURLE_ABORTED_BY_CALLBACK) why = "cancelled";
        // SMTP replies from 400 up are refusals, so a 550 is added to the text as "(server
        // answered 550)".
        if (response >= 400) why += " (server answered " + std::to_string(response) + ")";
        // The password is never part of what is reported.
        if (!settings.password.empty())
            for (size_t at; (at = why.find(settings.password)) != std::string::npos;) why.replace(at, settings.password.size(), "****");
        return fail(why);
    }
    say("Mail sent to " + message.to);
    return 0;
}

}  // namespace qv::mail
