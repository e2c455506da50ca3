// The safety rules of the local web server, checked with plain HTTP
// requests: the token, the Host check, the origin and CSRF checks of a
// post, the security headers, the body limit and the loopback-only socket.
#include "host/WebServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "tests/support/HttpClient.h"

namespace quorvane {
namespace {

using qvtest::Get;
using qvtest::PostForm;

// Each test gets a new fixture, so it has its own running server and counters that start at zero.
// The counters show whether a request got as far as the page handler, which a status code alone
// does not prove: a refused post must both answer 403 or 413 and leave changes_ as it was.
class WebServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<WebServer>([this](const WebRequest& r) {
            ++calls_;
            if (r.method == "POST") ++changes_;
            WebResponse page;
            // The body echoes what the handler was given: the path with the token prefix already
            // taken off, and the number of form fields. A GET of base_ + "/w/1" thus answers "page
            // /w/1 form 0".
            page.body = "page " + r.path + " form " + std::to_string(r.form.size());
            return page;
        });
        std::string error;
        // Port 0 asks for a free port, so tests do not depend on a fixed one. The port and the
        // token are read only after Start, because that is when they are made.
        ASSERT_TRUE(server_->Start(0, &error)) << error;
        port_ = server_->port();
        base_ = "/s/" + server_->token();
    }
    std::string Csrf() const { return "csrf=" + server_->csrf(); }

    std::unique_ptr<WebServer> server_;
    // Atomic because the handler counts on the server's connection threads while the test reads on
    // its own.
    std::atomic<int> calls_{0};
    std::atomic<int> changes_{0};
    uint16_t port_ = 0;
    std::string base_;
};

TEST_F(WebServerTest, TheTokenIsLongRandomAndFreshEachStart) {
    EXPECT_EQ(server_->token().size(), 64u);
    EXPECT_EQ(server_->csrf().size(), 64u);
    EXPECT_NE(server_->token(), server_->csrf());
    WebServer other([](const WebRequest&) { return WebResponse{}; });
    std::string error;
    ASSERT_TRUE(other.Start(0, &error)) << error;
    EXPECT_NE(other.token(), server_->token());
    EXPECT_NE(other.csrf(), server_->csrf());
    EXPECT_EQ(server_->Address(), "http://127.0.0.1:" + std::to_string(port_) + base_ + "/");
}

TEST_F(WebServerTest, PathsWithoutTheTokenAre404AndNeverReachThePages) {
    std::string wrong = server_->token();
    // Swaps one digit for another valid hexadecimal digit, so the length stays 64 and only the
    // comparison itself can refuse it.
    wrong[10] = wrong[10] == 'a' ? 'b' : 'a';
    // Besides missing and altered tokens, the list holds a token one digit short (63), the right
    // token under another prefix, and "/S/", which shows that the prefix is matched with regard to
    // case.
    const std::string cases[] = {"/", "/s/", "/s", "/w/1", "/s/" + wrong + "/", "/s/" + wrong + "/w/1",
                                 "/s/" + server_->token().substr(0, 63) + "/", "/x/" + server_->token() + "/",
                                 "/S/" + server_->token() + "/"};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        qvtest::HttpAnswer a = Get(port_, path);
        EXPECT_EQ(a.status, 404);
        EXPECT_EQ(a.body.find(server_->token()), std::string::npos);
        // The post carries the valid CSRF value, so its 404 shows that knowing that value does not
        // make up for a wrong path.
        qvtest::HttpAnswer p = PostForm(port_, path, Csrf());
        EXPECT_EQ(p.status, 404);
    }
    EXPECT_EQ(calls_, 0);
    // The same counter moves for a good path, so the zero above means that the handler was not
    // reached and not that counting is broken.
    EXPECT_EQ(Get(port_, base_ + "/w/1").status, 200);
    EXPECT_EQ(calls_, 1);
    // The bare token leads to its main page.
    qvtest::HttpAnswer bare = Get(port_, base_);
    EXPECT_EQ(bare.status, 303);
    EXPECT_EQ(bare.Header("location"), base_ + "/");
}

TEST_F(WebServerTest, OnlyTheLoopbackHostAndPortAreServed) {
    const std::string port = std::to_string(port_);
    // Near misses as well as foreign names: the address without its port, the next port, a dot in
    // place of the colon, and the right text followed by a longer name, which a comparison of the
    // beginning only would let through.
    const std::string refused[] = {"Host: evil.example:" + port, "Host: evil.example", "Host: 127.0.0.1",
                                   "Host: 127.0.0.1:" + std::to_string(port_ + 1), "Host: localhost",
                                   "Host: 127.0.0.1." + port, "Host: 127.0.0.1:" + port + ".evil.example", "Host: 0.0.0.0:" + port,
                                   "Host: [::1]:" + port, "Host: "};
    for (const std::string& host : refused) {
        SCOPED_TRACE(host);
        // The path holds the right token, so the Host header alone causes the 403.
        EXPECT_EQ(Get(port_, base_ + "/", {host}).status, 403);
        EXPECT_EQ(PostForm(port_, base_ + "/", Csrf(), {host}).status, 403);
    }
    EXPECT_EQ(calls_, 0);
    // Host names are compared without regard to case, hence "LocalHost" is served.
    for (const std::string& host : {"Host: 127.0.0.1:" + port, "Host: localhost:" + port, "Host: LocalHost:" + port}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(Get(port_, base_ + "/", {host}).status, 200);
    }
}

TEST_F(WebServerTest, APostNeedsTheCsrfTokenAndChangesNothingWithout) {
    std::string wrong = server_->csrf();
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    // Each body misses in its own way: no field, an empty value, one digit changed, 63 digits, 65
    // digits, and the field name in capitals. The body with the right value followed by a wrong
    // one is refused too, so one matching field among several is not enough.
    const std::string bodies[] = {"", "a=1", "csrf=", "csrf=" + wrong, "csrf=" + server_->csrf().substr(1),
                                  "csrf=" + server_->csrf() + "0", Csrf() + "&csrf=" + wrong, "CSRF=" + server_->csrf()};
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        qvtest::HttpAnswer a = PostForm(port_, base_ + "/w/1", body);
        EXPECT_EQ(a.status, 403);
    }
    EXPECT_EQ(changes_, 0);
    qvtest::HttpAnswer ok = PostForm(port_, base_ + "/w/1", Csrf() + "&c5=x");
    EXPECT_EQ(ok.status, 200);
    // Two fields, because the handler's form includes the csrf field next to c5.
    EXPECT_EQ(ok.body, "page /w/1 form 2");
    EXPECT_EQ(changes_, 1);
}

TEST_F(WebServerTest, APostMustComeFromAPageOfThisServer) {
    const std::string port = std::to_string(port_);
    // Every case needs at least one header, since the trace text reads headers[0]. An empty
    // "Origin: " stands for a request without one. The refused origins differ from the server's in
    // host, port or scheme, so all three parts have to match.
    struct Case {
        std::vector<std::string> headers;
        int status;
    } cases[] = {
        {{"Origin: http://evil.example"}, 403},
        {{"Origin: null"}, 403},
        {{"Origin: http://127.0.0.1:" + std::to_string(port_ + 1)}, 403},
        {{"Origin: https://127.0.0.1:" + port}, 403},
        {{"Origin: http://127.0.0.1:" + port + ".evil.example"}, 403},
        // Without an Origin, the Referer decides.
        {{"Origin: ", "Referer: http://evil.example/s/x"}, 403},
        {{"Origin: ", "Referer: http://127.0.0.1:" + port + ".evil.example/"}, 403},
        {{"Origin: "}, 403},
        // An Origin of another site wins over a Referer of ours.
        {{"Origin: http://evil.example", "Referer: http://127.0.0.1:" + port + "/"}, 403},
        {{"Origin: http://127.0.0.1:" + port}, 200},
        {{"Origin: http://localhost:" + port, "Host: localhost:" + port}, 200},
        {{"Origin: ", "Referer: http://127.0.0.1:" + port + base_ + "/w/1"}, 200},
    };
    int allowed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headers[0] + (c.headers.size() > 1 ? " " + c.headers[1] : ""));
        EXPECT_EQ(PostForm(port_, base_ + "/w/1", Csrf(), c.headers).status, c.status);
        if (c.status == 200) ++allowed;
    }
    // Three cases expect 200, so exactly three posts may have reached the handler; a refused one
    // that still ran would raise the count.
    EXPECT_EQ(changes_, allowed);
}

TEST_F(WebServerTest, EveryAnswerCarriesTheSecurityHeaders) {
    std::string wrong = server_->csrf();
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    // One answer from each kind of outcome: a page, a 404, a 403 for the Host, a 403 for the CSRF
    // value and the 303 redirect. Errors and redirects need the headers as much as pages do.
    const qvtest::HttpAnswer answers[] = {Get(port_, base_ + "/"), Get(port_, "/nothing"),
                                          Get(port_, base_ + "/", {"Host: evil.example"}),
                                          PostForm(port_, base_ + "/", "csrf=" + wrong), Get(port_, base_)};
    for (const qvtest::HttpAnswer& a : answers) {
        SCOPED_TRACE(a.status);
        const std::string policy = a.Header("content-security-policy");
        EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
        EXPECT_NE(policy.find("form-action 'self'"), std::string::npos);
        EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
        // Without a script-src the browser falls back to default-src 'none', which blocks scripts;
        // adding a script-src would override that.
        EXPECT_EQ(policy.find("script-src"), std::string::npos);
        EXPECT_EQ(a.Header("x-frame-options"), "DENY");
        EXPECT_EQ(a.Header("cache-control"), "no-store");
        EXPECT_EQ(a.Header("referrer-policy"), "same-origin");
    }
}

TEST_F(WebServerTest, ABodyOverTheLimitIsRefusedBeforeItIsRead) {
    // Only the head is sent, announcing 50 MB: the answer comes without the
    // body ever being written.
    const std::string head = "POST " + base_ + "/w/1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                             "\r\nOrigin: http://127.0.0.1:" + std::to_string(port_) +
                             "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 52428800\r\n\r\n";
    qvtest::HttpAnswer announced = qvtest::SendRaw(port_, head, false);
    EXPECT_EQ(announced.status, 413);
    // Sent in chunks without a length: refused with the same answer once
    // past the limit, however far past, and never handed to the pages.
    auto chunked = [&](size_t pieces) {
        std::string request = "POST " + base_ + "/w/1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                              "\r\nOrigin: http://127.0.0.1:" + std::to_string(port_) +
                              "\r\nContent-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (size_t i = 0; i < pieces; ++i) {
            // The first piece carries 72 bytes more than the others: "csrf=" (5), the value (64)
            // and "&v=" (3).
            const std::string piece = (i == 0 ? Csrf() + "&v=" : "") + std::string(16 * 1024, 'a');
            char size[16];
            // Chunk sizes are written in hexadecimal: the first piece of 16456 bytes is announced
            // as 4048, the later ones of 16384 as 4000.
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            request += size + piece + "\r\n";
        }
        // The chunk of size zero ends the body.
        return request + "0\r\n\r\n";
    };
    // Four pieces make 4 * 16384 + 72 = 65608 bytes, just 72 over the limit of 65536; 64 pieces go
    // more than a megabyte past it.
    for (size_t pieces : {4u, 5u, 64u}) {
        SCOPED_TRACE(pieces);
        EXPECT_EQ(qvtest::SendRaw(port_, chunked(pieces)).status, 413);
    }
    // The valid csrf field sits in the first piece, so a body cut off at the limit and then
    // processed would pass the check and show up here.
    EXPECT_EQ(changes_, 0);
    // Under the limit in chunks is read.
    EXPECT_EQ(qvtest::SendRaw(port_, chunked(1)).status, 200);
    EXPECT_EQ(changes_, 1);
    // Just under the limit is read.
    std::string body = Csrf() + "&v=";
    // Fills the body to exactly kBodyLimit bytes (72 + 65464 = 65536), so the limit itself is
    // still accepted.
    body += std::string(WebServer::kBodyLimit - body.size(), 'b');
    EXPECT_EQ(PostForm(port_, base_ + "/w/1", body).status, 200);
}

TEST_F(WebServerTest, MalformedFormsAndMethodsAreClearErrors) {
    // The CSRF value is right in these posts, so the 400 comes from the bad escape (not
    // hexadecimal, or cut short at the end) or from the content type.
    EXPECT_EQ(PostForm(port_, base_ + "/w/1", Csrf() + "&a=%zz").status, 400);
    EXPECT_EQ(PostForm(port_, base_ + "/w/1", Csrf() + "&a=%4").status, 400);
    EXPECT_EQ(PostForm(port_, base_ + "/w/1", Csrf(), {"Content-Type: multipart/form-data; boundary=x"}).status, 400);
    const std::string put = "PUT " + base_ + "/w/1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(qvtest::SendRaw(port_, put).status, 400);
    EXPECT_EQ(qvtest::SendRaw(port_, "GARBAGE\r\n\r\n").status == 200, false);
    EXPECT_EQ(changes_, 0);
}

// The listening socket is bound to 127.0.0.1, never to every address.
TEST_F(WebServerTest, ListensOnLoopbackOnly) {
    std::ifstream tcp("/proc/net/tcp");
    ASSERT_TRUE(tcp) << "no /proc/net/tcp";
    char portHex[8];
    // The kernel's table writes ports as four capital hexadecimal digits: 8080 would be "1F90".
    std::snprintf(portHex, sizeof portHex, "%04X", port_);
    std::string line, address;
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // State 0A is a listening socket. The local column reads like "0100007F:1F90", so the last
        // four characters are the port, and dropping five removes the colon as well.
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 4) == portHex) address = local.substr(0, local.size() - 5);
    }
    EXPECT_EQ(address, "0100007F");
}

TEST(WebServer, AGivenPortIsUsedAndATakenOneIsReported) {
    WebServer first([](const WebRequest&) { return WebResponse{}; });
    std::string error;
    ASSERT_TRUE(first.Start(0, &error)) << error;
    WebServer second([](const WebRequest&) { return WebResponse{}; });
    EXPECT_FALSE(second.Start(first.port(), &error));
    EXPECT_NE(error.find(std::to_string(first.port())), std::string::npos) << error;
    const uint16_t port = first.port();
    // Stop must release the port before it returns, or the third server could not take it straight
    // away.
    first.Stop();
    WebServer third([](const WebRequest&) { return WebResponse{}; });
    ASSERT_TRUE(third.Start(port, &error)) << error;
    EXPECT_EQ(third.port(), port);
}

TEST(WebText, EscapesAndForms) {
    EXPECT_EQ(PercentEncoded("2"), "2");
    EXPECT_EQ(PercentEncoded("/a b/c.amp"), "/a%20b/c.amp");
    // Line breaks are encoded too, so a value placed in a redirect cannot start a header of its
    // own.
    EXPECT_EQ(PercentEncoded("1&sort=2#x?\r\nSet-Cookie: a=%"), "1%26sort%3D2%23x%3F%0D%0ASet-Cookie%3A%20a%3D%25");
    EXPECT_EQ(PercentEncoded("\xC3\xA9"), "%C3%A9");
    // An ampersand made by an escape must not be escaped again: "<" becomes "&lt;", not
    // "&amp;lt;".
    EXPECT_EQ(HtmlEscape("<script>alert(\"1\")</script> & 'x'"),
              "&lt;script&gt;alert(&quot;1&quot;)&lt;/script&gt; &amp; &#39;x&#39;");
    FormFields fields;
    // "+" reads as a space, the empty piece between "&&" is skipped, and "c" without "=" counts as
    // a field with an empty value, like "d=": four fields in all.
    ASSERT_TRUE(ParseFormBody("a=1+2&b=%3Cx%3E&&c&d=", &fields));
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0], (std::pair<std::string, std::string>{"a", "1 2"}));
    EXPECT_EQ(fields[1].second, "<x>");
    EXPECT_EQ(fields[2], (std::pair<std::string, std::string>{"c", ""}));
    EXPECT_TRUE(SameSecret("abc", "abc"));
    EXPECT_FALSE(SameSecret("abc", "abd"));
    EXPECT_FALSE(SameSecret("abc", "ab"));
}

}  // namespace
}  // namespace quorvane
