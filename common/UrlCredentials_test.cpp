#include "common/UrlCredentials.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlCredentials, SplitTakesTheCredentialsOut) {
    struct Case {
        const char* url;
        const char* without;
        const char* user;
        const char* password;
        bool hasPassword;
    } cases[] = {
        {"ftp://user:pass@host/logs/*.log", "ftp://host/logs/*.log", "user", "pass", true},
        {"ftp://user@host:2121/logs/a.log", "ftp://host:2121/logs/a.log", "user", "", false},
        {"http://user:@host/a.log", "http://host/a.log", "user", "", true},
        {"ftp://u:p%40ss%3Aw@host/a", "ftp://host/a", "u", "p@ss:w", true},
        {"ftp://u:p@ss@host/a@b.log", "ftp://host/a@b.log", "u", "p@ss", true},  // a raw '@' in the password
        {"ftp://u:100%/a", "ftp://u:100%/a", "", "", false},                      // no '@': no credentials
        {"ftp://host/dir/x@y.log", "ftp://host/dir/x@y.log", "", "", false},      // '@' in the path only
        {"ftp://u:pw@host", "ftp://host", "u", "pw", true},
        {"/var/log/a@b.log", "/var/log/a@b.log", "", "", false},
        {"x ftp://u:pw@host/", "x ftp://u:pw@host/", "", "", false},  // not a URL from its start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        qv::UrlParts parts = qv::SplitUrlCredentials(c.url);
        EXPECT_EQ(parts.url, c.without);
        EXPECT_EQ(parts.user, c.user);
        EXPECT_EQ(parts.password, c.password);
        EXPECT_EQ(parts.hasPassword, c.hasPassword);
    }
}

TEST(UrlCredentials, HideReplacesEveryPasswordAndNothingElse) {
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Connecting to ftp://user:pass@host/logs/*.log", "Connecting to ftp://user:***@host/logs/*.log"},
        {"file:///ftp://u:p@h/a and http://v:q@w/b", "file:///ftp://u:***@h/a and http://v:***@w/b"},
        {"ftp://user@host/a", "ftp://user@host/a"},
        {"ftp://host:21/a b@c", "ftp://host:21/a b@c"},
        {"ftp://u:p@ss@host/x", "ftp://u:***@host/x"},
        {"mail me@x: ://", "mail me@x: ://"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(qv::HideUrlPasswords(c.text), c.shown) << c.text;
}

}  // namespace
