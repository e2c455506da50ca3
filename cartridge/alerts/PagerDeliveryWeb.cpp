// The page through a web paging service: one HTTP/1.0 request made from the
// service's template, directly or through the suite's HTTP proxy.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/EmailDelivery.h"
#include "cartridge/alerts/PagerAlert.h"
#include "cartridge/alerts/PagerDelivery.h"
#include "cartridge/alerts/SerialPort.h"
#include "common/Base64.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"

namespace qvm {
namespace {

// Applied to the template before its %arg: tokens are expanded. Expansion only shortens the text,
// so the limit still holds afterwards.
constexpr size_t kTemplateRoom = 4095;
// Receive stops successfully at this size; SendWebPage looks only at the first ten characters of
// the reply.
constexpr size_t kReplyRoom = 4095;

// The loop variable is unsigned so that bytes from 0x80 up, as in UTF-8 text, are not taken for
// negative values below 0x20 and refused.
bool HasControl(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// A value as a form value: blank as "+", letters, digits and "-_.~" as they
// are, everything else as %XX.
std::string FormValue(const std::string& text) {
    // Working on unsigned char keeps std::isalnum within its allowed range and both kHex indexes
    // within 0 to 15. For example '&' is 0x26 and gives "%26", and "50%" gives "50%25".
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Leaves the text alone when the token is absent. Later occurrences of the token stay as they are.
void ReplaceFirst(std::string& text, const char* token, const std::string& value) {
    const size_t at = text.find(token);
    if (at != std::string::npos) text.replace(at, std::strlen(token), value);
}

using qv::text::StartsWithNoCase;

struct Proxy {
    std::string host;
    unsigned port = 80;
    std::string credentials;  // as stored; sent only as its Base64 form
};

// The proxy of "quorvane.ini" [Defaults], when it is on.
bool ReadProxy(Proxy* proxy) {
    // A missing or empty ProxyEnable means off, and only the first character counts: "True", "t"
    // and "1" switch the proxy on.
    const std::string ini = SuiteIniPath();
    const std::string enable = qv::ini::Read(ini, "Defaults", "ProxyEnable").value_or("").substr(0, 99);
    if (enable.empty() || !(enable[0] == 't' || enable[0] == 'T' || enable[0] == '1')) return false;
    std::string host = qv::ini::Read(ini, "Defaults", "HttpProxy").value_or("").substr(0, 199);
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
        proxy->port = static_cast<unsigned>(std::strtoul(host.c_str() + colon + 1, nullptr, 10));
        host.resize(colon);
    }
    proxy->host = host;
    char auth[100] = {};
    QVUI_ReadEncrypt("Defaults", "HttpProxyAuth", ini.c_str(), auth, 99);
    proxy->credentials = auth;
    std::memset(auth, 0, sizeof auth);
    return true;
}

// A dotted address as it is, else the first IPv4 address of a look-up.
bool Resolve(const std::string& host, in_addr* address) {
    // Covers a proxy that is switched on without a host name.
    if (host.empty()) return false;
    if (::inet_pton(AF_INET, host.c_str(), address) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
    *address = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr;
    ::freeaddrinfo(list);
    return true;
}

// Owns one non-blocking descriptor, with -1 for none. No call on it blocks by itself; waiting goes
// through SerialClock(), so the limits follow whichever clock is installed there.
class Socket {
public:
    ~Socket() { Close(); }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        // Resetting to -1 lets the destructor run after an explicit Close without closing the
        // number a second time.
        fd_ = -1;
    }
    // Connects within limitMs.
    bool Connect(const in_addr& address, unsigned port, int limitMs) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0) return false;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr = address;
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return true;
        // EINPROGRESS is the normal answer of a non-blocking connect. After any failure the
        // descriptor stays open until Close or the destructor.
        if (errno != EINPROGRESS) return false;
        if (!WaitFor(POLLOUT, limitMs)) return false;
        // Being writable only says that the attempt has ended. SO_ERROR tells how, so a refused
        // connection is caught here and not at the first send.
        int error = 0;
        socklen_t length = sizeof error;
        return ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    // Sends all of text within limitMs.
    bool SendAll(const std::string& text, int limitMs) {
        qv::serial::Clock& clock = SerialClock();
        const uint64_t deadline = clock.NowMs() + static_cast<uint64_t>(limitMs);
        size_t done = 0;
        while (done < text.size()) {
            // MSG_NOSIGNAL turns a connection closed by the peer into an EPIPE error; otherwise
            // SIGPIPE could end the whole process. A send may take only part of the text, so done
            // marks where the next one starts.
            ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) return false;
            const uint64_t now = clock.NowMs();
            if (now >= deadline) return false;
            // The result of the wait is not needed: the next send shows whether there is room, and
            // the deadline ends the loop.
            clock.Wait(fd_, POLLOUT, static_cast<int>(deadline - now));
        }
        return true;
    }
    // Receives until the peer closes or room characters came; false on an
    // error or when limitMs passes first.
    bool Receive(std::string* reply, size_t room, int limitMs, const PagerAlert& alert, bool* cancelled) {
        qv::serial::Clock& clock = SerialClock();
        const uint64_t deadline = clock.NowMs() + static_cast<uint64_t>(limitMs);
        char buffer[1024];
        while (reply->size() < room) {
            ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, room - reply->size()), 0);
            if (n > 0) {
                reply->append(buffer, static_cast<size_t>(n));
                continue;
            }
            // The peer's close marks the end of the reply, so even an empty reply counts as
            // received; the caller judges its content.
            if (n == 0) return true;
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return false;
            if (alert.TestMode && TestCancelFlag.load(std::memory_order_acquire)) {
                *cancelled = true;
                return false;
            }
            const uint64_t now = clock.NowMs();
            if (now >= deadline) return false;
            // Waits at most one second at a time so that the cancel flag is looked at again during
            // a long receive limit.
            clock.Wait(fd_, POLLIN, static_cast<int>(std::min<uint64_t>(deadline - now, 1000)));
        }
        return true;
    }

private:
    // A wait that returns false is not yet a timeout; the loop goes on until the deadline itself
    // has passed.
    bool WaitFor(short events, int limitMs) {
        qv::serial::Clock& clock = SerialClock();
        const uint64_t deadline = clock.NowMs() + static_cast<uint64_t>(limitMs);
        for (;;) {
            const uint64_t now = clock.NowMs();
            if (now >= deadline) return false;
            if (clock.Wait(fd_, events, static_cast<int>(deadline - now))) return true;
        }
    }
    int fd_ = -1;
};

}  // namespace

// Builds host, port and path from the template, fills in the values, then resolves, connects,
// sends and reads the status line. Each return of false comes after an error notice, and true
// means that a 2xx or 3xx status arrived.
bool PagerAlert::SendWebPage() {
    const pager::Notices notices(*this, true);
    // Only a test is cancelled: the Test Alert Status window was closed.
    auto cancelled = [&] {
        // Reports "Aborted" itself, so the callers below only have to return.
        if (!(TestMode && TestCancelFlag.load(std::memory_order_acquire))) return false;
        notices.Error("Aborted");
        return true;
    };
    notices.Progress("Initializing");
    const size_t slash = WebPageUrl.find('/');
    std::string url = slash == std::string::npos ? WebPageUrl : WebPageUrl.substr(slash + 1);
    if (url.size() > kTemplateRoom) url.resize(kTemplateRoom);
    // "%arg:NAME=VALUE%" gives VALUE; a token without its closing "%" or
    // without "=" before it is left as it stands.
    for (size_t from = 0;;) {
        const size_t at = url.find("%arg:", from);
        if (at == std::string::npos) break;
        const size_t close = url.find('%', at + 5);
        if (close == std::string::npos) break;
        const size_t equals = url.find('=', at + 5);
        if (equals == std::string::npos || equals > close) {
            // Steps past this "%arg:"; otherwise the next search would find the same token for
            // ever.
            from = at + 5;
            continue;
        }
        // In "%arg:Key=ab c%" the "=" is at offset 8 and the closing "%" at 13, so 14 characters
        // give way to the 4 of "ab c".
        url.replace(at, close + 1 - at, url.substr(equals + 1, close - equals - 1));
        from = at;
    }
    std::string host, path;
    unsigned port = 80;
    // Checked after the expansion, so control characters in argument values count too. On failure
    // host and path stay empty, which the check below turns into "Invalid Address".
    if (StartsWithNoCase(url, "http://") && !HasControl(url)) {
        const size_t pathAt = url.find('/', 7);
        if (pathAt != std::string::npos) {
            host = url.substr(7, pathAt - 7);
            path = url.substr(pathAt);
        }
        const size_t colon = host.find(':');
        if (colon != std::string::npos) {
            port = static_cast<unsigned>(std::strtoul(host.c_str() + colon + 1, nullptr, 10));
            host.resize(colon);
        }
    }
    // The identifier, the number and the message come from monitored data:
    // they go in as form values, so none of them can change the request.
    std::string message = Message;
    // Only the message may contain line breaks, which are dropped; in the identifier or the number
    // they refuse the page.
    StripLineBreaks(message);
    const std::string& id = IsNumeric() ? PIN : PagerID;
    if (host.empty() || path.empty() || HasControl(id) || HasControl(Number) || HasControl(message)) {
        notices.Error("Invalid Address");
        return false;
    }
    if (cancelled()) return false;
    // FormValue escapes "%", so an identifier "%msg%" goes in as "%25msg%25" and is not picked up
    // by the replacements that follow.
    ReplaceFirst(path, "%id%", FormValue(id));
    ReplaceFirst(path, "%num%", FormValue(Number));
    ReplaceFirst(path, "%msg%", FormValue(message));
    // A blank left over from the template would end the address early in the request line.
    for (char& c : path)
        if (c == ' ') c = '+';

    Proxy proxy;
    const bool viaProxy = ReadProxy(&proxy);
    notices.Progress("Resolving Host Address");
    in_addr address{};
    // With a proxy only the proxy's name is looked up here; the service's host travels in the
    // request line.
    if (!Resolve(viaProxy ? proxy.host : host, &address)) {
        notices.Error("Cannot Resolve Address");
        return false;
    }
    if (cancelled()) return false;

    const WebPageLimits limits = ReadWebPageLimits();
    notices.Progress("Connecting to Host");
    Socket socket;
    if (!socket.Connect(address, viaProxy ? proxy.port : port, limits.connectSeconds * 1000)) {
        notices.Error("Cannot Connect to Host");
        return false;
    }
    if (cancelled()) return false;

    notices.Progress("Sending Request to Host");
    const size_t form = path.find("??");
    std::string body;
    if (form != std::string::npos) {
        body = path.substr(form + 2);
        path.resize(path.find('?'));
    }
    const char* method = form != std::string::npos ? "POST" : "GET";
    std::string request = std::string(method) + " ";
    if (viaProxy) request += "http://" + host + ":" + std::to_string(port);
    request += path + " HTTP/1.0\r\n";
    request += "Host: " + host + "\r\n";
    std::string authorization;
    if (viaProxy && !proxy.credentials.empty())
        authorization = "Proxy-Authorization: Basic " + qv::Base64Encode(proxy.credentials) + "\r\n";
    request += authorization;
    request += "User-Agent: Quorvane Alerting and Monitoring\r\n";
    if (form != std::string::npos) {
        request += "Content-Type: application/x-www-form-urlencoded\r\n";
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    request += "Accept: */*\r\n\r\n";
    if (form != std::string::npos) request += body + "\r\n";
    // The outcome is kept until after the two fills, so they run when sending failed as well.
    const bool sent = socket.SendAll(request, limits.sendSeconds * 1000);
    std::fill(request.begin(), request.end(), '\0');
    std::fill(proxy.credentials.begin(), proxy.credentials.end(), '\0');
    if (!sent) {
        notices.Error("Failed to send HTTP Request");
        return false;
    }
    if (cancelled()) return false;

    notices.Progress("Waiting for Response from Host");
    std::string reply;
    bool stopped = false;
    if (!socket.Receive(&reply, kReplyRoom, limits.receiveSeconds * 1000, *this, &stopped)) {
        // Tells a closed test window apart from a timeout or a receive error, which all return
        // false.
        if (stopped) {
            notices.Error("Aborted");
            return false;
        }
        notices.Error("Host did not answer");
        return false;
    }
    if (cancelled()) return false;
    // In "HTTP/1.0 200" the dot is at index 6 and the first digit of the status at index 9, hence
    // the length of at least 10.
    const bool accepted = StartsWithNoCase(reply, "http/") && reply.size() >= 10 && reply[6] == '.' &&
                          (reply[9] == '2' || reply[9] == '3');
    if (!accepted) {
        notices.Error("Unknown response from Host");
        return false;
    }
    if (cancelled()) return false;
    socket.Close();
    notices.Progress("Web Page successfully sent.");
    return true;
}

}  // namespace qvm
