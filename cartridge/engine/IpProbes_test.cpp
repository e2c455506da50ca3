#include "cartridge/engine/IpProbes.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/icmp/Icmp.h"
#include "tests/support/Ci.h"
#include "tests/support/HttpServer.h"

namespace {
namespace ip_probes_test {

using namespace qvm;

// Binding to port 0 lets the kernel pick a free port, which getsockname reads back into *port. On
// failure the socket is closed, the answer is -1 and *port keeps its value.
int Listener(int backlog, int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// A TCP server on 127.0.0.1 that serves each connection, one at a time,
// with the test's handler on a thread of its own; stopped when it goes.
class ScriptServer {
public:
    using Handler = std::function<void(int client)>;
    // The socket already listens when the thread starts, so a client may connect at once and waits
    // in the backlog until Run accepts it. Without a listener, port() stays 0 and no thread is
    // started.
    explicit ScriptServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = Listener(8, &port_);
        if (listener_ >= 0 && ::pipe(wake_) == 0) thread_ = std::thread([this] { Run(); });
    }
    // The byte in the pipe wakes Run out of its endless poll. The join comes before the closing
    // because the thread still uses these descriptors; it also waits for a handler at work, so a
    // handler has to end by itself.
    ~ScriptServer() {
        if (thread_.joinable()) {
            char c = 0;
            (void)!::write(wake_[1], &c, 1);
            thread_.join();
        }
        for (int fd : {listener_, wake_[0], wake_[1]})
            if (fd >= 0) ::close(fd);
    }
    int port() const { return port_; }

private:
    // Connections are served in turn, so a stop is seen between two of them and not inside a
    // handler.
    void Run() {
        for (;;) {
            pollfd p[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) continue;
            if (p[1].revents) return;
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            // The handler only borrows the descriptor, which is closed here once it returns. An
            // empty handler therefore plays a server that accepts and hangs up at once.
            handler_(client);
            ::close(client);
        }
    }
    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

// What the client sent, read until nothing more comes for a moment.
std::string ReadRequest(int client) {
    std::string request;
    char buffer[512];
    pollfd p{client, POLLIN, 0};
    // A quiet stretch of 100 ms counts as the end of the request, as does a close or an error. A
    // reply sent after it still falls well inside the 1000 ms that Target allows.
    while (::poll(&p, 1, 100) > 0) {
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
    }
    return request;
}

// MSG_NOSIGNAL turns a write to a connection the probe has already closed into an ignored error; a
// SIGPIPE would end the whole test program.
void Send(int client, const std::string& bytes) { (void)!::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

// Waits for the client to close (a server that keeps the line open).
void WaitForClose(int client) {
    char c;
    pollfd p{client, POLLIN, 0};
    // Bytes that still come are thrown away. A close, an error or 5 seconds of silence ends the
    // wait, so a silent client cannot hold up the server's destructor for good.
    while (::poll(&p, 1, 5000) > 0 && ::recv(client, &c, 1, 0) > 0) {
    }
}

ProbeTarget Target(int port, const char* protocol, int32_t validation = 1) {
    ProbeTarget target;
    target.Host = "127.0.0.1";
    target.Port = port;
    target.TypeName = protocol;
    target.IPAdvanced = validation;
    target.MaxConnectMs = 1000;
    return target;
}

struct ProbeRun {
    int result;
    std::string message;
};
ProbeRun Probe(const ProbeTarget& target) {
    char message[128] = "0 OK";
    int result = RunIpProbe(target, message, sizeof message);
    return {result, message};
}

// The text the ECHO probe expects back, 32 bytes with the line end. The cases built from it test
// one byte too many (33) and a cut text (12), so it has to stay the same as the probe's own.
const std::string kEcho = "<This is a Quorvane ECHO Test>\r\n";

// The dialogues, one case each: the server's behaviour, whether validation
// is on, and what the probe must answer.
struct Case {
    const char* name;
    const char* protocol;
    int validation;
    ScriptServer::Handler server;
    int result;
    const char* message;
};

// Speaks first and then keeps the line open, so the probe has to judge the greeting without
// waiting for a close. The lambda holds its own copy of the text because it runs after this
// function has returned.
ScriptServer::Handler Greets(std::string greeting) {
    return [greeting](int client) {
        Send(client, greeting);
        WaitForClose(client);
    };
}
// Replies once the request has gone quiet, then returns, which closes the connection behind the
// reply.
ScriptServer::Handler Answers(std::string reply) {
    return [reply](int client) {
        ReadRequest(client);
        Send(client, reply);
    };
}

TEST(IpProbes, DialoguesJudgeTheServersReply) {
    const std::string iac("\xff\xfb\x01", 3);
    // The length is given because the text holds zero bytes: 1 + 4 + 1 + 4 + 1 + 11 + 1 = 23.
    // Built from the pointer alone, the string would be empty.
    const std::string rloginHandshake("\0qvma\0qvma\0dterm/38400\0", 23);
    // Several rows differ from a neighbour in the one point that turns the verdict. For Telnet,
    // iac alone is up, iac with "220 FTP server" is down, yet iac with "FTP gateway login: " is
    // up. After a leading byte 1, RSH counts "Permission denied." as up, while Rlogin does not and
    // wants "rlogind".
    const Case cases[] = {
        {"ftp greeting", "FTP", 1, Greets("220 ProFTPD FTP server ready\r\n"), 1, "0 OK"},
        {"ftp greeting naming itself in lower case", "FTP", 1, Greets("220 pyftpdlib 1.5.7 ready.\r\n"), 1, "0 OK"},
        {"ftp greeting without the word", "FTP", 1, Greets("220 Service ready\r\n"), 0,
         "3 Unexpected reply from server"},
        {"ftp refusal", "FTP", 1, Greets("421 FTP too many users\r\n"), 0, "3 Unexpected reply from server"},
        {"pop3", "POP3", 1, Greets("+OK Dovecot POP3 ready.\r\n"), 1, "0 OK"},
        {"pop3 error", "POP3", 1, Greets("-ERR POP3 closed\r\n"), 0, "3 Unexpected reply from server"},
        {"pop2", "POP2", 1, Greets("+ POP2 server ready\r\n"), 1, "0 OK"},
        {"smtp", "SMTP", 1, Greets("220 mail.example ESMTP Postfix\r\n"), 1, "0 OK"},
        {"nntp", "NNTP", 1, Greets("200 news NNTP service ready\r\n"), 1, "0 OK"},
        {"imap4", "IMAP4", 1, Greets("* OK [CAPABILITY IMAP4rev1] ready\r\n"), 1, "0 OK"},
        {"imap4 without OK", "IMAP4", 1, Greets("* BYE IMAP4 busy\r\n"), 0, "3 Unexpected reply from server"},
        {"greeting never sent", "SMTP", 1, [](int client) { WaitForClose(client); }, 0, "3 No reply from server"},
        {"closed at once", "POP3", 1, [](int) {}, 0, "3 No reply from server"},
        {"finger", "Finger", 1, Answers("Login: qv  Name: Q\r\nOn since Mon on tty1, idle 3:02\r\n"), 1, "0 OK"},
        {"finger garbage", "Finger", 1, Answers("nothing here\r\n"), 0, "3 Unexpected reply from server"},
        {"http 302", "HTTP", 1, Answers("HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\n"), 1, "0 OK"},
        {"http 404", "HTTP", 1, Answers("HTTP/1.1 404 Not Found\r\n\r\n"), 0, "3 Unexpected reply from server"},
        {"http garbage", "HTTP", 1, Answers("\x01\x02garbage"), 0, "3 Unexpected reply from server"},
        {"echo in two packets", "ECHO", 1,
         [&](int client) {
             std::string request = ReadRequest(client);
             Send(client, request.substr(0, 10));
             // The pause makes it likely that 10 bytes and the other 22 arrive in separate reads,
             // so a probe that stops after one read would fail here.
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             Send(client, request.substr(10));
             WaitForClose(client);
         },
         1, "0 OK"},
        {"echo with an extra byte", "ECHO", 1, Answers(kEcho + "!"), 0, "3 Unexpected reply from server"},
        {"echo of other bytes", "ECHO", 1, Answers("<This is not it>\r\n"), 0, "3 Unexpected reply from server"},
        {"echo cut short", "ECHO", 1, Answers(kEcho.substr(0, 12)), 0, "3 Unexpected reply from server"},
        {"telnet negotiates", "Telnet", 1, Answers(iac), 1, "0 OK"},
        {"telnet text only", "Telnet", 1, Answers("Welcome\r\nlogin: "), 0, "3 Unexpected reply from server"},
        {"telnet port of an ftp server", "Telnet", 1, Answers(iac + "220 FTP server"), 0,
         "3 Unexpected reply from server"},
        {"telnet with a login prompt", "Telnet", 1, Answers(iac + "FTP gateway login: "), 1, "0 OK"},
        {"rlogin accepted", "Rlogin", 1, Answers(std::string(1, '\0')), 1, "0 OK"},
        {"rlogin rlogind", "Rlogin", 1, Answers("\x01rlogind"), 1, "0 OK"},
        {"rlogin echoed", "Rlogin", 1, Answers(rloginHandshake), 0, "3 Unexpected reply from server"},
        {"rlogin refused", "Rlogin", 1, Answers("\x01Permission denied."), 0, "3 Unexpected reply from server"},
        {"rsh refusal", "RSH", 1, Answers("\x01Permission denied.\n"), 1, "0 OK"},
        {"rsh garbage", "RSH", 1, Answers("hello"), 0, "3 Unexpected reply from server"},
        {"gopher menu", "Gopher", 1, Answers("iWelcome\t\terror.host\t1\r\n.\r\n"), 1, "0 OK"},
        {"gopher silent", "Gopher", 1, [](int) {}, 0, "3 No reply from server"},
        {"no dialogue for the name", "WHOIS", 1, Greets("anything\r\n"), 0, "5 Unsupported protocol validation"},
        {"validation off only connects", "FTP", 0, Greets("garbage"), 1, "0 OK"},
        {"validation off, name unknown", "WHOIS", 0, [](int) {}, 1, "0 OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A server and port for each row. It goes at the end of the round, after the probe has
        // closed its side, so a handler in WaitForClose ends at once.
        ScriptServer server(c.server);
        ASSERT_GT(server.port(), 0);
        ProbeRun run = Probe(Target(server.port(), c.protocol, c.validation));
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.message, c.message);
    }
}

TEST(IpProbes, HttpAgainstTheTestServer) {
    qvtest::HttpServer http;
    ASSERT_TRUE(http.ok());
    http.SetText("/", "<html>home</html>");
    EXPECT_EQ(Probe(Target(http.port(), "HTTP")).result, 1);
    // An ASSERT, since the next line indexes the list.
    ASSERT_EQ(http.Requests().size(), 1u);
    EXPECT_EQ(http.Requests()[0][0], "GET / HTTP/1.0");
    http.SetAnswer("/", 404, "gone");
    EXPECT_EQ(Probe(Target(http.port(), "HTTP")).message, "3 Unexpected reply from server");
    http.SetAnswer("/", 302, "moved");
    EXPECT_EQ(Probe(Target(http.port(), "HTTP")).result, 1);
}

TEST(IpProbes, AClosedPortIsAHardErrorNotAConnection) {
    int port = 0;
    int fd = Listener(1, &port);
    ASSERT_GE(fd, 0);
    ::close(fd);  // nothing listens there now: connections are refused
    // Deadlines of a minute: a refusal ends the wait at once, so the three
    // probes take together far less than one of them.
    auto refused = [port](const char* protocol, int32_t validation) {
        ProbeTarget target = Target(port, protocol, validation);
        target.MaxConnectMs = 60000;
        return Probe(target);
    };
    const auto start = std::chrono::steady_clock::now();
    // The same refusal has three wordings: the bare connect, the dialogues and HTTPS each report
    // it in their own way.
    ProbeRun plain = refused("HTTP", 0);
    EXPECT_EQ(plain.result, 0);
    EXPECT_EQ(plain.message, "4 Cannot connect to host");
    ProbeRun dialogue = refused("HTTP", 1);
    EXPECT_EQ(dialogue.result, 0);
    EXPECT_EQ(dialogue.message, "1 Error connecting to remote host");
    ProbeRun secure = refused("HTTPS", 1);
    EXPECT_EQ(secure.message, "4 Error connecting to remote host");
    // Half of a single deadline, so the check fails if even one of the three waits its time out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(IpProbes, AListenerThatNeverAcceptsRunsIntoMaxConnectTime) {
    // A backlog of 0 holds one connection; further handshakes are dropped
    // while it is not accepted.
    int port = 0;
    int fd = Listener(0, &port);
    ASSERT_GE(fd, 0);
    std::vector<int> fillers;
    sockaddr_in address{};
    ResolveHostAddress(&address, "127.0.0.1", port);
    // Non-blocking sockets keep an unanswered connect from stalling the loop. More are made than
    // the queue holds, and they stay open until both probes are done so that the queue stays full.
    for (int i = 0; i < 3; ++i) {
        int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        (void)::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ProbeTarget target = Target(port, "POP3");
    target.MaxConnectMs = 300;
    ProbeRun dialogue = Probe(target);
    EXPECT_EQ(dialogue.result, 0);
    EXPECT_EQ(dialogue.message, "1 Error connecting to remote host");
    target.IPAdvanced = 0;
    ProbeRun plain = Probe(target);
    EXPECT_EQ(plain.message, "4 Cannot connect to host");
    for (int filler : fillers) ::close(filler);
    ::close(fd);
}

TEST(IpProbes, AStoppingRunEndsAWaitingProbe) {
    ScriptServer silent([](int client) { WaitForClose(client); });
    std::atomic<bool> stop{false};
    ProbeTarget target = Target(silent.port(), "SMTP");
    target.MaxConnectMs = 120000;  // a wait the stop did not end takes two minutes
    target.Stop = &stop;
    std::thread stopper([&] {
        // Time for the probe to connect and start reading, so that the stop meets a wait under
        // way.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    ProbeRun run = Probe(target);
    // Joined before the checks: a std::thread destroyed while joinable ends the program, and stop
    // has to outlive the thread that sets it.
    stopper.join();
    EXPECT_EQ(run.result, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(IpProbes, APingProfileIsPingedWhateverItsValidation) {
    if (!qv::icmp::Available()) QVTEST_SKIP_OUTSIDE_CI("no ICMP socket for this user");
    // Port -1 decides before the protocol name and IPAdvanced count, so both values must lead to
    // the same ping.
    for (int validation : {0, 1}) {
        ProbeTarget target = Target(-1, "HTTP", validation);
        ProbeRun run = Probe(target);
        EXPECT_EQ(run.result, 1) << run.message;
        EXPECT_EQ(run.message, "0 OK");
    }
}

// A TLS server with a self-signed certificate made here.
class TlsServer {
public:
    // Completes certificate and context before the server starts, since its handler uses context_
    // on another thread from the first connection on.
    TlsServer() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                                   -1, 0);
        // Taking the subject as the issuer and signing with the certificate's own key makes it
        // self-signed. The signing comes last because the signature covers the fields set before
        // it.
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
        context_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context_, cert);
        SSL_CTX_use_PrivateKey(context_, key);
        // The context keeps its own references to both.
        X509_free(cert);
        EVP_PKEY_free(key);
        server_ = std::make_unique<ScriptServer>([this](int client) {
            SSL* ssl = SSL_new(context_);
            // SSL_set_fd leaves the descriptor with its owner: SSL_free does not close it,
            // ScriptServer does.
            SSL_set_fd(ssl, client);
            if (SSL_accept(ssl) == 1) {
                char request[256];
                int n = SSL_read(ssl, request, sizeof request);
                if (n > 0) {
                    // Recorded before the reply goes out, so the request is in the list by the
                    // time the probe has its answer.
                    requests_.push_back(std::string(request, static_cast<size_t>(n)));
                    SSL_write(ssl, reply_.data(), static_cast<int>(reply_.size()));
                }
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
        });
    }
    ~TlsServer() {
        // The server goes first: its destructor joins the thread whose handler may still be using
        // context_.
        server_.reset();
        SSL_CTX_free(context_);
    }
    int port() const { return server_->port(); }
    std::string reply_ = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhi";
    std::vector<std::string> requests_;

private:
    SSL_CTX* context_ = nullptr;
    std::unique_ptr<ScriptServer> server_;
};

TEST(IpProbes, HttpsMakesTheTlsHandshakeFirst) {
    TlsServer tls;
    ProbeRun run = Probe(Target(tls.port(), "HTTPS"));
    EXPECT_EQ(run.result, 1) << run.message;
    EXPECT_EQ(run.message, "0 OK");
    ASSERT_EQ(tls.requests_.size(), 1u);
    EXPECT_EQ(tls.requests_[0], "GET / HTTP/1.0\r\n\r\n");
    tls.reply_ = "HTTP/1.0 500 Broken\r\n\r\n";
    EXPECT_EQ(Probe(Target(tls.port(), "HTTPS")).message, "3 Unexpected reply from server");

    // A plain server on the secure port: no TLS session.
    ScriptServer plain(Answers("HTTP/1.0 200 OK\r\n\r\n"));
    // The connect succeeds and the server answers the client's first TLS message with plain text,
    // so the failure has to come from the handshake.
    ProbeRun bad = Probe(Target(plain.port(), "HTTPS"));
    EXPECT_EQ(bad.result, 0);
    EXPECT_EQ(bad.message, "3 TLS handshake failed");
}

}  // namespace ip_probes_test
}  // namespace
