// quorvane url split: the parts of a log URL.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/RunProgram.h"

namespace {

// Runs url split once for each table row and compares the whole standard output, so an extra line
// fails as well as a wrong part. Without a port in the URL, ftp gives 21 and HTTP gives 80
// whatever its letter case, and text without "://" is all path.
TEST(UrlCommand, SplitsSchemeHostPortAndPath) {
    struct Case {
        const char* url;
        const char* out;
    } cases[] = {
        {"http://h:8080/logs/ex.log", "scheme: http\nhost: h\nport: 8080\npath: /logs/ex.log\n"},
        {"ftp://logs.example", "scheme: ftp\nhost: logs.example\nport: 21\npath: /\n"},
        {"HTTP://h/a.log", "scheme: HTTP\nhost: h\nport: 80\npath: /a.log\n"},
        {"odbc:DSN=weblogs", "scheme: \nhost: \nport: \npath: odbc:DSN=weblogs\n"},
    };
    for (const Case& c : cases) {
        auto run = qvtest::RunQuorvane({"url", "split", c.url});
        EXPECT_EQ(0, run.status) << c.url << run.err;
        EXPECT_EQ(c.out, run.out) << c.url;
    }
    // A missing URL and an action other than split are both usage errors.
    EXPECT_EQ(2, qvtest::RunQuorvane({"url", "split"}).status);
    EXPECT_EQ(2, qvtest::RunQuorvane({"url", "join", "x"}).status);
}

}  // namespace
