/*
 * Tests whether a network service answers at a host and port; a probe returns 1 for up, or 0 for
 * down. RunIpProbe chooses between a ping, a bare TCP connect and a dialogue looked up by protocol
 * name. Most dialogues use Exchange, which connects through Open, sends a request and takes one
 * reply for the probe to judge; ECHO and HTTPS carry on by themselves after Open.
 * ConnectWithTimeout makes the socket non-blocking, and the later socket waits go through WaitFor,
 * which watches both the deadline and target.Stopping().
 */
#include "cartridge/engine/IpProbes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "cartridge/engine/MonitorStatus.h"
#include "cartridge/engine/PingProbe.h"
#include "cartridge/engine/ProtocolTable.h"
#include "platform/fs/UniqueFd.h"
#include "platform/text/Ascii.h"

namespace qvm {
namespace {

constexpr const char* kCannotResolve = "1 Cannot Resolve Address";
constexpr const char* kNoReply = "3 No reply from server";
constexpr const char* kUnexpectedReply = "3 Unexpected reply from server";
// Applied by ReceiveMs and again in ReceiveWithTimeout, so it also binds a caller that passes a
// time of its own.
constexpr uint32_t kReceiveCapMs = 30000;
// The longest single wait: a stopping run is noticed within it.
constexpr int kSliceMs = 100;

using Clock = std::chrono::steady_clock;

// Cuts the text to the buffer and terminates it. A null or zero-sized buffer is ignored, so probes
// can report without checking for one.
void Say(char* message, size_t size, const char* text) {
    if (message && size > 0) std::snprintf(message, size, "%s", text);
}

// A TCP socket closed when it goes.
qv::fs::UniqueFd TcpSocket() { return qv::fs::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)); }

// Waits for events on fd until the deadline; the events seen, 0 on a
// time-out or a stop, -1 on an error of poll.
int WaitFor(int fd, short events, Clock::time_point deadline, const ProbeTarget& target) {
    for (;;) {
        // Checked before each slice, so a stop wins even when the socket is ready.
        if (target.Stopping()) return 0;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return 0;
        pollfd p{fd, events, 0};
        // With 250 ms left and a silent socket, the polls last about 100, 100 and 50 ms.
        const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
        // poll also reports errors and hang-ups that were not asked for. A positive result
        // therefore says only that something happened; the caller's next call on the socket finds
        // out what.
        if (r > 0) return p.revents;
        // An interrupted poll goes round again. The deadline is a fixed point in time, so signals
        // do not lengthen the wait.
        if (r < 0 && errno != EINTR) return -1;
    }
}

uint32_t ReceiveMs(const ProbeTarget& target) { return std::min(target.MaxConnectMs, kReceiveCapMs); }

using qv::text::StartsWith;
bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
std::string Upper(std::string_view text) {
    std::string out(text);
    // toupper is undefined for negative values other than EOF, and reply bytes such as 0xFF are
    // negative where char is signed.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The common start of the dialogues: the connected socket, or a message.
struct Connection {
    // Created along with the object, before Open runs, and closed when the object goes out of
    // scope on whichever path a probe returns.
    qv::fs::UniqueFd socket = TcpSocket();
    bool connected = false;
};

// On success the caller's Connection holds the connected, non-blocking socket. On failure the
// reason is already in message, so callers just return. The secure flag changes only the number at
// the head of two of the texts, not the connection.
bool Open(const ProbeTarget& target, Connection* connection, char* message, size_t size, bool secure) {
    sockaddr_in address{};
    if (!ResolveHostAddress(&address, target.Host.c_str(), target.Port)) {
        Say(message, size, kCannotResolve);
        return false;
    }
    if (connection->socket.fd() < 0) {
        Say(message, size, secure ? "2 Error creating socket" : "1 Error creating socket");
        return false;
    }
    if (!ConnectWithTimeout(connection->socket.fd(), address, target.MaxConnectMs, target)) {
        Say(message, size, secure ? "4 Error connecting to remote host" : "1 Error connecting to remote host");
        return false;
    }
    connection->connected = true;
    return true;
}

// A request and one reply over a plain connection: the reply's length (0:
// "3 No reply from server" written).
size_t Exchange(const ProbeTarget& target, const std::string_view request, char* reply, size_t replySize,
                char* message, size_t size, bool* opened) {
    *opened = false;
    Connection connection;
    // A return of 0 covers both a failed connect and a missing reply; *opened tells them apart,
    // and message has its text in either case.
    if (!Open(target, &connection, message, size, false)) return 0;
    *opened = true;
    const int fd = connection.socket.fd();
    // An empty request means that the server speaks first. A failed send is not reported by
    // itself: the receive that follows decides the outcome.
    if (!request.empty()) SendAll(fd, request.data(), request.size(), target.MaxConnectMs, target);
    // A single receive: the reply is what the first successful recv delivers, and may be only the
    // start of what the server sends.
    const size_t n = ReceiveWithTimeout(fd, reply, replySize, ReceiveMs(target), target);
    if (n == 0) Say(message, size, kNoReply);
    return n;
}

// The greeting protocols: up when the one reply begins with start (with
// case) and names the protocol, in any case ("220 pyftpdlib 1.5.7 ready."
// is an FTP server).
int Greeting(const ProbeTarget& target, char* message, size_t size, std::string_view request, std::string_view start,
             std::string_view word) {
    char reply[256] = {};
    bool opened = false;
    const size_t n = Exchange(target, request, reply, sizeof reply - 1, message, size, &opened);
    if (n == 0) return 0;
    const std::string_view text(reply, n);
    // The reply is raised to upper case before the search, so word must be given in upper case;
    // start is compared as it stands.
    if (StartsWith(text, start) && Contains(Upper(text), word)) return 1;
    Say(message, size, kUnexpectedReply);
    return 0;
}

// An HTTP status line whose code begins with 2 or 3.
bool GoodStatusLine(std::string_view reply) {
    // In "HTTP/1.0 200 OK" the code's first digit is at index 9, after "HTTP/", a three-character
    // version and a blank. The size test keeps that index inside the reply.
    return StartsWith(reply, "HTTP/") && reply.size() > 9 && (reply[9] == '2' || reply[9] == '3');
}

// Version 1.0 requires no Host header, so one constant serves every target, for HTTP and HTTPS
// alike. The empty line ends the request.
constexpr std::string_view kHttpRequest = "GET / HTTP/1.0\r\n\r\n";

// The process's TLS client context: no certificate checks (the probe tests
// that a server answers, not whom it proves to be).
SSL_CTX* TlsContext() {
    // A static local is initialised once, even when threads arrive together, and then shared by
    // all HTTPS probes. It lives as long as the process, so callers do not free it.
    static SSL_CTX* context = [] {
        SSL_CTX* c = SSL_CTX_new(TLS_client_method());
        if (c) SSL_CTX_set_verify(c, SSL_VERIFY_NONE, nullptr);
        return c;
    }();
    return context;
}

// Drives one TLS call on a non-blocking socket until it completes or the
// deadline passes: the call's result (> 0 done), or 0.
template <typename Call>
int TlsCall(SSL* ssl, int fd, Clock::time_point deadline, const ProbeTarget& target, Call call) {
    for (;;) {
        // SSL_get_error also looks at the thread's error queue; an entry left by earlier work
        // could make a plain "try again" look like a failure.
        ERR_clear_error();
        // After a wait the same call is made again with the same buffer and length, as OpenSSL
        // requires of a repeated SSL_write.
        const int r = call();
        if (r > 0) return r;
        const int error = SSL_get_error(ssl, r);
        short events = 0;
        // The direction comes from the error and not from the kind of call: a handshake step or a
        // read may have to send first, and a write may have to receive.
        if (error == SSL_ERROR_WANT_READ) {
            events = POLLIN;
        } else if (error == SSL_ERROR_WANT_WRITE) {
            events = POLLOUT;
        } else {
            // A close by the peer and a protocol error both end here, and look the same to the
            // caller as a time-out.
            return 0;
        }
        if (WaitFor(fd, events, deadline, target) <= 0) return 0;
    }
}

// The result is a terminated string because the reply arrays start zeroed and their last byte is
// never offered to recv.
const char* TextAfterFirst(const char* reply, size_t n) { return n > 1 ? reply + 1 : ""; }

}  // namespace

int ResolveHostAddress(sockaddr_in* address, const char* host, int port) {
    if (!address || !host) return 0;
    in_addr resolved{};
    // A dotted IPv4 address is taken directly; only other text goes to ResolveAddress. On failure
    // *address is left as it was.
    if (::inet_pton(AF_INET, host, &resolved) != 1 && !ResolveAddress(host, 0, &resolved)) return 0;
    *address = sockaddr_in{};
    address->sin_family = AF_INET;
    address->sin_addr = resolved;
    address->sin_port = htons(static_cast<uint16_t>(port));
    return 1;
}

int ConnectWithTimeout(int fd, const sockaddr_in& address, uint32_t timeoutMs, const ProbeTarget& target) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    // The mode stays on after the connect. SendAll and ReceiveWithTimeout rely on it: a blocking
    // socket could hold them in send or recv past their deadline.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 1;
    if (errno == EISCONN) return 1;
    // An interrupted connect carries on in the background just like one in progress, so both are
    // waited for and not started again.
    if (errno != EINPROGRESS && errno != EINTR) return 0;
    const int events = WaitFor(fd, POLLOUT, Clock::now() + std::chrono::milliseconds(timeoutMs), target);
    if (events <= 0) return 0;
    // Writable also means refused or unreachable: only no pending error is
    // a connection.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return 0;
    return error == 0 ? 1 : 0;
}

int SendAll(int fd, const void* bytes, size_t length, uint32_t timeoutMs, const ProbeTarget& target) {
    const char* p = static_cast<const char*>(bytes);
    // One deadline covers the whole text, however many sends it takes.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (length > 0) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the process.
        const ssize_t n = ::send(fd, p, length, MSG_NOSIGNAL);
        if (n > 0) {
            // send may take only part of the text; the rest goes in the next round.
            p += n;
            length -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (WaitFor(fd, POLLOUT, deadline, target) <= 0) return 0;
            continue;
        }
        return 0;
    }
    return 1;
}

size_t ReceiveWithTimeout(int fd, char* buffer, size_t size, uint32_t timeoutMs, const ProbeTarget& target) {
    if (!buffer || size == 0) return 0;
    if (timeoutMs > kReceiveCapMs) timeoutMs = kReceiveCapMs;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (WaitFor(fd, POLLIN, deadline, target) <= 0) return 0;
        const ssize_t n = ::recv(fd, buffer, size, 0);
        if (n > 0) return static_cast<size_t>(n);
        // poll can report a socket on which recv then finds nothing. That is not a failure, so the
        // wait resumes under the same deadline.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        // A close before any data gives 0 here, the same as a time-out or a stop, so callers treat
        // them all as no reply.
        return 0;
    }
}

int TcpConnectProbe(const ProbeTarget& target, char* message, size_t size) {
    sockaddr_in address{};
    if (!ResolveHostAddress(&address, target.Host.c_str(), target.Port)) {
        Say(message, size, kCannotResolve);
        return 0;
    }
    qv::fs::UniqueFd socket = TcpSocket();
    if (socket.fd() < 0) return 0;
    // No data is exchanged: a completed connect is enough for this probe.
    if (ConnectWithTimeout(socket.fd(), address, target.MaxConnectMs, target)) return 1;
    Say(message, size, "4 Cannot connect to host");
    return 0;
}

int EchoProbe(const ProbeTarget& target, char* message, size_t size) {
    static constexpr std::string_view kText = "<This is a Quorvane ECHO Test>\r\n";
    Connection connection;
    if (!Open(target, &connection, message, size, false)) return 0;
    const int fd = connection.socket.fd();
    SendAll(fd, kText.data(), kText.size(), target.MaxConnectMs, target);
    char reply[256] = {};
    size_t received = 0;
    size_t matched = 0;
    size_t last = 0;
    // TCP may deliver the echo in pieces, so reading goes on until the whole text has matched, a
    // receive brings nothing or the buffer is full. If 10 bytes come first, matched stands at 10
    // and the next piece is compared from there. Each round has a receive time of its own.
    do {
        last = ReceiveWithTimeout(fd, reply + received, sizeof reply - 1 - received, ReceiveMs(target), target);
        received += last;
        while (matched < received && matched < kText.size() && reply[matched] == kText[matched]) ++matched;
        // Ends at the first wrong or surplus byte, so a different service is recognised without
        // waiting out the time.
        if (matched < received && (matched >= kText.size() || reply[matched] != kText[matched])) break;
    } while (matched < kText.size() && last > 0 && received < sizeof reply - 1);
    // Both counts must equal the text's length: a correct echo with further bytes behind it in the
    // same receive is refused.
    if (matched == kText.size() && received == kText.size()) return 1;
    Say(message, size, received == 0 ? kNoReply : kUnexpectedReply);
    return 0;
}

int FingerProbe(const ProbeTarget& target, char* message, size_t size) {
    char reply[256] = {};
    bool opened = false;
    const size_t n = Exchange(target, "quorvane query\r\n", reply, sizeof reply - 1, message, size, &opened);
    if (n == 0) return 0;
    const std::string upper = Upper(std::string_view(reply, n));
    // Any one of these words is taken as the sign of a finger listing, in whatever case the server
    // writes it.
    if (Contains(upper, "IDLE") || Contains(upper, "TTY") || Contains(upper, "FINGER:")) return 1;
    Say(message, size, kUnexpectedReply);
    return 0;
}

int FtpProbe(const ProbeTarget& target, char* message, size_t size) {
    return Greeting(target, message, size, "", "2", "FTP");
}

int HttpProbe(const ProbeTarget& target, char* message, size_t size) {
    char reply[256] = {};
    bool opened = false;
    const size_t n = Exchange(target, kHttpRequest, reply, sizeof reply - 1, message, size, &opened);
    if (n == 0) return 0;
    if (GoodStatusLine(std::string_view(reply, n))) return 1;
    Say(message, size, kUnexpectedReply);
    return 0;
}

int HttpsProbe(const ProbeTarget& target, char* message, size_t size) {
    Connection connection;
    if (!Open(target, &connection, message, size, true)) return 0;
    const int fd = connection.socket.fd();
    SSL_CTX* context = TlsContext();
    // Without a context there is no session either, so both failures share the handshake message
    // below.
    SSL* ssl = context ? SSL_new(context) : nullptr;
    if (!ssl) {
        Say(message, size, "3 TLS handshake failed");
        return 0;
    }
    // Handshake, request and reply each get a deadline of their own, on top of the TCP connect.
    // With MaxConnectMs at 10000 the four steps may take up to about 40 seconds in all.
    const auto deadline = Clock::now() + std::chrono::milliseconds(target.MaxConnectMs);
    // The session borrows the descriptor. SSL_free leaves it open, and the Connection closes it
    // when the function returns.
    SSL_set_fd(ssl, fd);
    // The server's name for servers that hold several certificates; an
    // address is not a name.
    in_addr numeric{};
    if (!target.Host.empty() && ::inet_pton(AF_INET, target.Host.c_str(), &numeric) != 1)
        SSL_set_tlsext_host_name(ssl, target.Host.c_str());
    int result = 0;
    if (TlsCall(ssl, fd, deadline, target, [&] { return SSL_connect(ssl); }) <= 0) {
        Say(message, size, "3 TLS handshake failed");
    } else {
        const auto sendDeadline = Clock::now() + std::chrono::milliseconds(target.MaxConnectMs);
        const bool sent = TlsCall(ssl, fd, sendDeadline, target, [&] {
                              return SSL_write(ssl, kHttpRequest.data(), static_cast<int>(kHttpRequest.size()));
                          }) > 0;
        char reply[256] = {};
        // Stays 0 when the request could not be sent, so that case is also reported as no reply.
        int n = 0;
        if (sent) {
            const auto readDeadline = Clock::now() + std::chrono::milliseconds(ReceiveMs(target));
            n = TlsCall(ssl, fd, readDeadline, target,
                        [&] { return SSL_read(ssl, reply, static_cast<int>(sizeof reply - 1)); });
        }
        if (n <= 0) {
            Say(message, size, kNoReply);
        } else if (GoodStatusLine(std::string_view(reply, static_cast<size_t>(n)))) {
            result = 1;
        } else {
            Say(message, size, kUnexpectedReply);
        }
        // Reached only after a completed handshake; OpenSSL does not allow a shutdown on a session
        // whose handshake failed.
        SSL_shutdown(ssl);  // one close notify, not waited for
    }
    SSL_free(ssl);
    return result;
}

int GopherProbe(const ProbeTarget& target, char* message, size_t size) {
    // The selector of the root menu; any reply line is a server.
    char reply[256] = {};
    bool opened = false;
    // Exchange has already written the message for a failed connect or a missing reply, so there
    // is nothing to add here.
    return Exchange(target, "\r\n", reply, sizeof reply - 1, message, size, &opened) > 0 ? 1 : 0;
}

int NntpProbe(const ProbeTarget& target, char* message, size_t size) {
    // No request is sent, as the server greets first. "200 NNTP ready" is up; a greeting that
    // begins with 4 or does not name NNTP is not.
    return Greeting(target, message, size, "", "2", "NNTP");
}
int Pop2Probe(const ProbeTarget& target, char* message, size_t size) {
    return Greeting(target, message, size, "", "+", "POP2");
}
int Pop3Probe(const ProbeTarget& target, char* message, size_t size) {
    return Greeting(target, message, size, "", "+", "POP3");
}
int SmtpProbe(const ProbeTarget& target, char* message, size_t size) {
    return Greeting(target, message, size, "", "2", "SMTP");
}
int Imap4Probe(const ProbeTarget& target, char* message, size_t size) {
    // The word is searched for anywhere in the reply, so "* OK IMAP4rev1 ready" passes.
    return Greeting(target, message, size, "", "* OK", "IMAP4");
}

int TelnetProbe(const ProbeTarget& target, char* message, size_t size) {
    // The Telnet command IAC DO ECHO, asking the server to echo. The array has no terminating
    // zero, so its size is passed along with it.
    static constexpr char kDoEcho[] = {'\xff', '\xfd', '\x01'};
    char reply[256] = {};
    bool opened = false;
    const size_t n = Exchange(target, std::string_view(kDoEcho, sizeof kDoEcho), reply, sizeof reply - 1, message,
                              size, &opened);
    if (n == 0) return 0;
    bool negotiation = false;
    // The bound keeps the pair inside the reply, so a lone 255 as the last byte does not count.
    for (size_t i = 0; i + 1 < n && !negotiation; ++i) {
        const auto c = static_cast<unsigned char>(reply[i]);
        const auto next = static_cast<unsigned char>(reply[i + 1]);
        // 255 is Telnet's command byte, and 251 to 254 are WILL, WONT, DO and DONT. A reply of
        // 255, 251, 1 matches at its first byte.
        negotiation = c == 255 && next >= 251 && next <= 254;
    }
    int up = negotiation ? 1 : 0;
    if (negotiation) {
        const std::string upper = Upper(std::string_view(reply, n));
        // The order matters: a text naming FTP turns the result down, but TELNET or LOGIN: in the
        // same reply turns it up again.
        if (Contains(upper, "FTP")) up = 0;
        if (Contains(upper, "TELNET") || Contains(upper, "LOGIN:")) up = 1;
    }
    if (!up) Say(message, size, kUnexpectedReply);
    return up;
}

int RshProbe(const ProbeTarget& target, char* message, size_t size) {
    // No second port, local and remote user, and an empty command: a remote
    // shell server answers 0 (accepted) or 1 and its refusal.
    static constexpr char kRequest[] = "0\0qvma\0qvma\0";
    char reply[256] = {};
    bool opened = false;
    // sizeof also counts the literal's own closing zero, which stands for the empty command: 13
    // bytes in all. As the text holds zeros, a length taken by strlen would stop after the first
    // character.
    const size_t n = Exchange(target, std::string_view(kRequest, sizeof kRequest), reply, sizeof reply - 1, message,
                              size, &opened);
    if (n == 0) return 0;
    // These are the byte values 0 and 1, not the digit characters.
    if (reply[0] == 0 || reply[0] == 1) return 1;
    Say(message, size, kUnexpectedReply);
    return 0;
}

int RloginProbe(const ProbeTarget& target, char* message, size_t size) {
    static constexpr char kHandshake[] = "\0qvma\0qvma\0dterm/38400";  // 23 bytes with the last zero
    static_assert(sizeof kHandshake == 23);
    char reply[256] = {};
    bool opened = false;
    const size_t n = Exchange(target, std::string_view(kHandshake, sizeof kHandshake), reply, sizeof reply - 1,
                              message, size, &opened);
    if (n == 0) return 0;
    // After a 1, the rest of the reply up to its first zero must be exactly "rlogind", in any
    // case; a 0 is accepted whatever follows.
    bool up = reply[0] == 0 || (reply[0] == 1 && ::strcasecmp(TextAfterFirst(reply, n), "rlogind") == 0);
    // An echo of the handshake is no rlogin server.
    if (up && n >= sizeof kHandshake && std::memcmp(reply, kHandshake, sizeof kHandshake) == 0) up = false;
    if (!up) Say(message, size, kUnexpectedReply);
    return up ? 1 : 0;
}

int RunIpProbe(const ProbeTarget& target, char* message, size_t size) {
    if (target.Port == -1) {
        // The ping probe reads the host of a record of its own.
        MonitorStatus record;
        record.Host = target.Host;
        record.Port = target.Port;
        record.Type = target.Type;
        // Anything but 1 from the ping counts as down, which keeps the result to 1 or 0 as for the
        // other probes.
        return PingProbe(record, message, size) == 1 ? 1 : 0;
    }
    if (target.IPAdvanced == 0) return TcpConnectProbe(target, message, size);
    // A type name set on the target wins over the one looked up from its number.
    const std::string name = target.TypeName.empty() ? GetProtocolName(target.Type) : target.TypeName;
    using Probe = int (*)(const ProbeTarget&, char*, size_t);
    static constexpr struct {
        const char* name;
        Probe probe;
    } kProbes[] = {
        {"ECHO", &EchoProbe},     {"Finger", &FingerProbe}, {"FTP", &FtpProbe},       {"HTTP", &HttpProbe},
        {"HTTPS", &HttpsProbe},   {"Gopher", &GopherProbe}, {"NNTP", &NntpProbe},     {"POP2", &Pop2Probe},
        {"POP3", &Pop3Probe},     {"SMTP", &SmtpProbe},     {"Telnet", &TelnetProbe}, {"RSH", &RshProbe},
        {"Rlogin", &RloginProbe}, {"IMAP4", &Imap4Probe},
    };
    // Names are compared exactly, case included: "Finger" is found, "FINGER" is not. A new
    // protocol needs a probe with this signature and a row in the table.
    for (const auto& entry : kProbes)
        if (name == entry.name) return entry.probe(target, message, size);
    // Reached without opening a connection: the name matched no row, so nothing was learnt about
    // the host.
    Say(message, size, "5 Unsupported protocol validation");
    return 0;
}

}  // namespace qvm
