/*
 * Compares whole request texts with the expected ones, so that a line out of order, missing or
 * added fails the test, and checks the range and credential helpers on their own.
 */
#include "remotelogs/HttpRequest.h"

#include <gtest/gtest.h>

ZAN_NAMESPACE_BEGIN
namespace {

// The fixed end of every request built here, with the empty line that closes the header.
constexpr const char* kAccept = "Accept: */*\r\nAccept: image/gif\r\nAccept: image/x-xbitmap\r\nAccept: image/jpeg\r\n\r\n";

TEST(HttpRequestTest, LinesInOrderWithPortRangeAndCredentials) {
    struct Case {
        const char* name;
        HttpRequestParts parts;
        std::string expect;
    };
    HttpRequestParts direct;
    direct.host = "logs.test";
    direct.path = "/a/access.log";
    // Each variant copies an earlier one and changes a few fields: proxy is made from port and so
    // inherits host, path and 8080, while headers and noHost start again from direct at port 80.
    HttpRequestParts port = direct;
    port.port = 8080;
    HttpRequestParts proxy = port;
    proxy.viaProxy = true;
    proxy.proxyCredentials = "cHg6cHc=";
    // 5000 - 1024 = 3976, the number expected in the Range line below.
    proxy.range = ResumeRange(5000);
    proxy.userAgent = "Quorvane/3.0 (Linux)";
    proxy.credentials = BasicCredentials("user", "pw");
    HttpRequestParts headers = direct;
    headers.referrer = "http://example.test/";
    headers.from = "ops@example.test";
    HttpRequestParts noHost = direct;
    noHost.hostLine = false;
    const Case cases[] = {
        {"port 80 stays out", direct, "GET /a/access.log HTTP/1.0\r\nHost: logs.test\r\n" + std::string(kAccept)},
        {"another port goes into the Host line", port,
         "GET /a/access.log HTTP/1.0\r\nHost: logs.test:8080\r\n" + std::string(kAccept)},
        {"a proxy is asked for host, port and path", proxy,
         "GET http://logs.test:8080/a/access.log HTTP/1.0\r\nHost: logs.test:8080\r\n"
         "Proxy-Authorization: Basic cHg6cHc=\r\nRange: bytes=3976-\r\nUser-Agent: Quorvane/3.0 (Linux)\r\n"
         "Authorization: Basic dXNlcjpwdw==\r\n" +
             std::string(kAccept)},
        {"Referrer and From only when set, spelled as ever", headers,
         "GET /a/access.log HTTP/1.0\r\nHost: logs.test\r\nReferrer: http://example.test/\r\n"
         "From: ops@example.test\r\n" +
             std::string(kAccept)},
        {"no Host line when asked so", noHost, "GET /a/access.log HTTP/1.0\r\n" + std::string(kAccept)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildHttpRequest(c.parts), c.expect);
    }
}

TEST(HttpRequestTest, LongPathsAndCredentialsAreNotCut) {
    HttpRequestParts parts;
    parts.host = "h";
    parts.path = "/" + std::string(3000, 'p');
    // The 4001 bytes of "user:password" become 5336 Base64 characters. The searches below include
    // the text after each value, so a value cut at its end would not be found.
    parts.credentials = BasicCredentials(std::string(2000, 'u'), std::string(2000, 'w'));
    std::string text = BuildHttpRequest(parts);
    EXPECT_NE(text.find(parts.path + " HTTP/1.0\r\n"), std::string::npos);
    EXPECT_NE(text.find("Authorization: Basic " + parts.credentials + "\r\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\r\n\r\n"));
}

TEST(HttpRequestTest, RangesAreSixtyFourBit) {
    EXPECT_EQ(ResumeRange(5000), "bytes=3976-");
    EXPECT_EQ(HeadRange(5000), "bytes=0-3976");
    // Above 2^32, to show that neither the subtraction nor the printing narrows the number:
    // 6000000000 - 1024 = 5999998976.
    EXPECT_EQ(ResumeRange(6000000000ull), "bytes=5999998976-");
    EXPECT_EQ(HeadRange(6000000000ull), "bytes=0-5999998976");
    // Without a user there are no credentials, even when a password is given.
    EXPECT_EQ(BasicCredentials("", "pw"), "");
}

}  // namespace
ZAN_NAMESPACE_END
