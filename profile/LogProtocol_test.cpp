/*
 * Runs tables of source texts through prefix detection, prefix skipping and the URL splitter. A
 * row holds the input with its full expected result, and the input is printed when a check fails,
 * so a broken row can be found at once. Null arguments are tested apart from the tables.
 */
#include "profile/LogProtocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogProtocol, PrefixesDetectionAndSkipping) {
    EXPECT_STREQ("file:///", zan::GetProtocolPrefix(LOG_PROTOCOL_FILE));
    EXPECT_STREQ("ftp://", zan::GetProtocolPrefix(LOG_PROTOCOL_FTP));
    EXPECT_STREQ("http://", zan::GetProtocolPrefix(LOG_PROTOCOL_HTTP));
    EXPECT_STREQ("odbc:", zan::GetProtocolPrefix(LOG_PROTOCOL_ODBC));
    // 3 is a gap in the codes, between 2 for http and 4 for odbc, so it has no prefix of its own.
    EXPECT_STREQ("unkProtocol://", zan::GetProtocolPrefix(3));
    EXPECT_STREQ("unkProtocol://", zan::GetProtocolPrefix(-1));

    struct Case {
        const char* text;
        int32_t protocol;
        const char* rest;
    } cases[] = {
        {"ODBC:DSN=logs", 4, "DSN=logs"},   {"File:///c:\\a.log", 0, "c:\\a.log"},
        {"HTTP://h/a.log", 2, "h/a.log"},   {"ftp://h/a.log", 1, "h/a.log"},
        {"c:\\logs\\a.log", 0, "c:\\logs\\a.log"}, {"file://h/a", 0, "file://h/a"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.protocol, zan::DetectProtocol(c.text)) << c.text;
        EXPECT_STREQ(c.rest, zan::SkipProtocolPrefix(c.text)) << c.text;
    }
    EXPECT_EQ(0, zan::DetectProtocol(nullptr));
    EXPECT_EQ(nullptr, zan::SkipProtocolPrefix(nullptr));
}

TEST(LogProtocol, SplitLogURL) {
    // A port that is too large and a colon without digits both expect 0, not the default.
    // Separators in the path stay as written, except behind a drive bar.
    struct Case {
        const char* url;
        int32_t protocol;
        const char* host;
        int32_t port;
        const char* path;
    } cases[] = {
        {"http://h:8080/logs/ex.log", 2, "h", 8080, "/logs/ex.log"},
        {"ftp://logs.example:2121", 1, "logs.example", 2121, "/"},
        {"http://logs.example", 2, "logs.example", 80, "/"},
        {"FTP://h/w3svc1\\ex.log", 1, "h", 21, "/w3svc1\\ex.log"},
        {"ftp://h\\logs\\ex.log", 1, "h", 21, "\\logs\\ex.log"},
        {"http://h:99999/a", 2, "h", 0, "/a"},
        {"http://h:/a", 2, "h", 0, "/a"},
        {"file:///d|/w3svc1/ex.log", 0, "", 0, "d:\\w3svc1\\ex.log"},
        {"file:///logs/a.log", 0, "", 0, "logs/a.log"},
        {"c:\\logs\\a.log", 0, "", 0, "c:\\logs\\a.log"},
        {"\\\\server\\share\\a.log", 0, "", 0, "\\\\server\\share\\a.log"},
        {"..\\logs\\a.log", 0, "", 0, "..\\logs\\a.log"},
        {"odbc:DSN=weblogs;UID=x", 4, "", 0, "odbc:DSN=weblogs;UID=x"},
        {"/var/log/httpd/access_log", 0, "", 0, "/var/log/httpd/access_log"},
        {"logs/a.log", 0, "", 0, "logs/a.log"},
    };
    for (const Case& c : cases) {
        // Start values that no row expects: a local or odbc row passes only if the call really
        // empties host and sets port to 0.
        std::string path, host = "stale";
        int32_t port = -1;
        EXPECT_EQ(c.protocol, zan::SplitLogURL(path, c.url, &host, &port)) << c.url;
        EXPECT_EQ(c.host, host) << c.url;
        EXPECT_EQ(c.port, port) << c.url;
        EXPECT_EQ(c.path, path) << c.url;
    }
    std::string path;
    // Host and port are optional; the path and the code must come out the same without them.
    EXPECT_EQ(2, zan::SplitLogURL(path, "http://h/x", nullptr, nullptr));
    EXPECT_EQ("/x", path);
}

}  // namespace
