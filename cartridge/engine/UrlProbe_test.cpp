#include "cartridge/engine/UrlProbe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "cartridge/engine/MonitorSettings.h"
#include "tests/support/Ci.h"
#include "tests/support/FtpServer.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TempDir.h"

namespace {
namespace url_probe_test {

using namespace qvm;

struct Result {
    int up;
    std::string message;
};

Result Probe(const std::string& url, int mode = 0, const std::string& text = "", uint32_t maxScanKb = 0) {
    ProbeTarget target;
    target.Type = kUrl;
    target.Host = url;
    target.Port = mode;
    target.HostDesc = text;
    target.URLMaxScan = maxScanKb;
    target.MaxConnectMs = 5000;
    char message[64] = "0 OK";
    int up = UrlProbe(target, message, sizeof message);
    return {up, message};
}

TEST(UrlProbe, StatusAndContentTests) {
    qvtest::HttpServer http;
    ASSERT_TRUE(http.ok());
    http.SetText("/", "<html><title>Directory listing for /</title></html>");
    http.SetAnswer("/moved", 302, "see elsewhere");
    EXPECT_EQ(Probe(http.Url("/")).up, 1);
    EXPECT_EQ(qvtest::HeaderOf(http.Requests().back(), "User-Agent"), "Quorvane Alert");
    // The scheme in upper case is the same scheme.
    std::string upper = http.Url("/");
    upper.replace(0, 4, "HTTP");
    EXPECT_EQ(Probe(upper).up, 1);
    http.ClearRequests();
    Result moved = Probe(http.Url("/moved"));
    EXPECT_EQ(moved.up, 0);
    EXPECT_EQ(moved.message, "3 Unexpected status 302");
    EXPECT_EQ(http.Requests().size(), 1u);  // the redirect is not followed
    EXPECT_EQ(Probe(http.Url("/missing")).message, "3 Unexpected status 404");

    // Mode 1 ("contains" alerts): down when the page holds the text, letters
    // compared without case; mode 2 the other way round.
    EXPECT_EQ(Probe(http.Url("/"), 1, "directory LISTING").up, 0);
    EXPECT_EQ(Probe(http.Url("/"), 1, "not on the page").up, 1);
    EXPECT_EQ(Probe(http.Url("/"), 2, "Directory listing").up, 1);
    Result lacking = Probe(http.Url("/"), 2, "not on the page");
    EXPECT_EQ(lacking.up, 0);
    EXPECT_EQ(lacking.message, "3 Content test failed");

    // URLMaxScan 1: what lies beyond the first 2047 bytes is not seen.
    http.SetText("/long", std::string(2040, 'a') + "NEEDLE" + std::string(100, 'b'));
    EXPECT_EQ(Probe(http.Url("/long"), 1, "needle", 1).up, 0);  // ends at byte 2046: seen
    http.SetText("/long", std::string(2042, 'a') + "NEEDLE" + std::string(100, 'b'));
    EXPECT_EQ(Probe(http.Url("/long"), 1, "needle", 1).up, 1);
    EXPECT_EQ(Probe(http.Url("/long"), 1, "needle", 0).up, 0);

    EXPECT_EQ(Probe("gopher://127.0.0.1/").message, "1 Invalid URL");
    EXPECT_EQ(Probe("127.0.0.1/index.html").message, "1 Invalid URL");
}

TEST(UrlProbe, CredentialsGoToTheProfilesHostOnlyAndNeverIntoTheMessage) {
    qvtest::HttpServer http;
    ASSERT_TRUE(http.ok());
    http.SetAnswer("/private", 401, "who are you");
    ProbeTarget target;
    target.Type = kUrl;
    target.Host = http.Url("/private");
    target.UserName = "watcher";
    target.Password = "s3cret-pw";
    target.MaxConnectMs = 5000;
    char message[64] = "0 OK";
    EXPECT_EQ(UrlProbe(target, message, sizeof message), 0);
    EXPECT_EQ(std::string(message).find("s3cret"), std::string::npos);
    ASSERT_FALSE(http.Requests().empty());
    EXPECT_EQ(qvtest::HeaderOf(http.Requests().back(), "Authorization"), "Basic d2F0Y2hlcjpzM2NyZXQtcHc=");
}

// A page whose text arrives in two writes, split inside the text.
TEST(UrlProbe, ATextSplitAcrossTwoReadsIsFound) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread server([listener] {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return;
        int client = ::accept(listener, nullptr, nullptr);
        char request[1024];
        (void)!::recv(client, request, sizeof request, 0);
        const std::string first = "HTTP/1.0 200 OK\r\n\r\n" + std::string(3000, 'x') + "SERVICE UNAV";
        (void)!::send(client, first.data(), first.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string second = "AILABLE" + std::string(100, 'y');
        (void)!::send(client, second.data(), second.size(), MSG_NOSIGNAL);
        ::close(client);
    });
    Result result = Probe("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", 1, "service unavailable");
    server.join();
    ::close(listener);
    EXPECT_EQ(result.up, 0);
}

TEST(UrlProbe, FtpBodiesAreScannedLikeWebPages) {
    qvtest::TempDir root;
    qvtest::WriteFile(root / "status.txt", "all systems nominal\n");
    qvtest::FtpServer ftp({root.path()});
    if (!ftp.ok()) QVTEST_SKIP_OUTSIDE_CI("no FTP server: " + ftp.error());
    std::string url = ftp.Url("/status.txt");
    url.insert(6, ftp.options().user + ":" + ftp.options().password + "@");
    EXPECT_EQ(Probe(url).up, 1);
    EXPECT_EQ(Probe(url, 2, "NOMINAL").up, 1);
    EXPECT_EQ(Probe(url, 1, "nominal").up, 0);
    EXPECT_EQ(Probe(url, 2, "failure").up, 0);
    Result missing = Probe(ftp.Url("/none.txt"));
    EXPECT_EQ(missing.up, 0);
    EXPECT_EQ(missing.message, "4 Cannot retrieve the page");
}

// An HTTPS server with a certificate for 127.0.0.1 made here, which the
// test's CA file trusts.
TEST(UrlProbe, HttpsPeersAreVerifiedAgainstTheNamedCaFile) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (const char* extension : {"subjectAltName=IP:127.0.0.1", "basicConstraints=critical,CA:TRUE"}) {
        const std::string text = extension;
        const size_t eq = text.find('=');
        X509_EXTENSION* ext = X509V3_EXT_conf(nullptr, &ctx, text.substr(0, eq).c_str(), text.substr(eq + 1).c_str());
        ASSERT_NE(ext, nullptr);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(cert, key, EVP_sha256());
    qvtest::TempDir dir;
    const std::string caFile = dir / "ca.pem";
    FILE* out = std::fopen(caFile.c_str(), "w");
    ASSERT_NE(out, nullptr);
    PEM_write_X509(out, cert);
    std::fclose(out);
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context, cert);
    SSL_CTX_use_PrivateKey(context, key);

    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::atomic<bool> stop{false};
    std::thread server([&] {
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            int client = ::accept(listener, nullptr, nullptr);
            SSL* ssl = SSL_new(context);
            SSL_set_fd(ssl, client);
            if (SSL_accept(ssl) == 1) {
                char request[2048];
                if (SSL_read(ssl, request, sizeof request) > 0) {
                    const std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nsecure ok";
                    SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
                }
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            ::close(client);
        }
    });
    const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    ::setenv("QUORVANE_CA_FILE", caFile.c_str(), 1);
    Result trusted = Probe(url, 2, "SECURE OK");
    ::unsetenv("QUORVANE_CA_FILE");
    Result untrusted = Probe(url);  // the system's store does not know the test's CA
    stop = true;
    server.join();
    ::close(listener);
    SSL_CTX_free(context);
    X509_free(cert);
    EVP_PKEY_free(key);
    EXPECT_EQ(trusted.up, 1) << trusted.message;
    EXPECT_EQ(untrusted.up, 0);
    EXPECT_EQ(untrusted.message, "4 Cannot retrieve the page");
}

}  // namespace url_probe_test
}  // namespace
