// The web-log exports of the streaming-media engine: the protocol by the
// path's prefix, the path composed from a code, and texts that do not fit
// their field refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "zanthor/AnalysisProfile.h"

namespace {
namespace web_log_exports_test {

// Profiles come from AnalysisProfile_New and must go back through AnalysisProfile_Free, also when
// an ASSERT leaves the test early.
struct ProfileDeleter {
    void operator()(AnalysisProfile* p) const { AnalysisProfile_Free(p); }
};
using Profile = std::unique_ptr<AnalysisProfile, ProfileDeleter>;

TEST(WebLogExports, ProtocolAndPathByThePrefix) {
    struct Case {
        const char* stored;
        int32_t protocol;
        const char* path;
    };
    // The prefix counts only when complete and in any case: "odbc:DSN=y" lacks the slashes, so it
    // is a plain path with code 0, returned whole.
    const Case cases[] = {
        {"http://h/a.log", 2, "h/a.log"},   {"HTTP://h/a.log", 2, "h/a.log"}, {"ftp://h/b.log", 1, "h/b.log"},
        {"file:///c/d.log", 0, "c/d.log"},  {"odbc://DSN=x", 4, "DSN=x"},     {"/var/log/e.log", 0, "/var/log/e.log"},
        {"odbc:DSN=y", 0, "odbc:DSN=y"},    {"", 0, ""},
    };
    Profile p(AnalysisProfile_New());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Written straight into the field, because ZAN_SetWebLogPath would put a prefix of its own
        // in front.
        std::strcpy(p->WebLogPath, c.stored);
        char out[ANALYSISPROFILE_WEBLOG_PATH_SIZE] = "junk";
        // A null buffer is allowed: the code is still answered and no path is copied.
        EXPECT_EQ(c.protocol, ZAN_GetWebLogProtocol(p.get(), nullptr));
        EXPECT_EQ(c.protocol, ZAN_GetWebLogPath(p.get(), out));
        EXPECT_STREQ(c.path, out);
    }
}

TEST(WebLogExports, SetPathPutsThePrefixOfTheCode) {
    struct Case {
        int32_t code;
        const char* stored;
    };
    // Codes without a prefix of their own, here 3 and -1, get the file prefix, so they read back
    // as 0.
    const Case cases[] = {{0, "file:///x"}, {1, "ftp://x"}, {2, "http://x"}, {3, "file:///x"}, {4, "odbc://x"},
                          {-1, "file:///x"}};
    Profile p(AnalysisProfile_New());
    for (const Case& c : cases) {
        EXPECT_EQ(1, ZAN_SetWebLogPath(p.get(), c.code, "x")) << c.code;
        EXPECT_STREQ(c.stored, p->WebLogPath) << c.code;
    }
}

TEST(WebLogExports, TextsThatDoNotFitAreRefusedWhole) {
    Profile p(AnalysisProfile_New());
    ASSERT_EQ(1, ZAN_SetWebLogPath(p.get(), 2, "h/a.log"));
    ASSERT_EQ(1, ZAN_SetWebLogUsername(p.get(), "user"));
    ASSERT_EQ(1, ZAN_SetWebLogPassword(p.get(), "pass"));
    char guard[8];
    // Keeps the user name's first 8 bytes, taken before the long paths are written, to compare
    // with afterwards.
    std::memcpy(guard, p->WebLogUsername, sizeof guard);

    // "http://" and 293 characters fill the field; one more does not fit.
    EXPECT_EQ(1, ZAN_SetWebLogPath(p.get(), 2, std::string(293, 'p').c_str()));
    EXPECT_EQ(300u, std::strlen(p->WebLogPath));
    // 7 + 294 = 301 characters, one more than the 300 that fit beside the terminator.
    EXPECT_EQ(0, ZAN_SetWebLogPath(p.get(), 2, std::string(294, 'q').c_str()));
    EXPECT_EQ(std::string("http://") + std::string(293, 'p'), p->WebLogPath) << "nothing changed";
    EXPECT_EQ(0, std::memcmp(guard, p->WebLogUsername, sizeof guard)) << "nothing written past the field";

    // 40 characters and the terminator fill the field exactly; 41 are refused and the 40 stay.
    EXPECT_EQ(1, ZAN_SetWebLogUsername(p.get(), std::string(40, 'u').c_str()));
    EXPECT_EQ(0, ZAN_SetWebLogUsername(p.get(), std::string(41, 'v').c_str()));
    EXPECT_EQ(std::string(40, 'u'), p->WebLogUsername);
    EXPECT_EQ(0, ZAN_SetWebLogPassword(p.get(), std::string(100, 'w').c_str()));
    EXPECT_STREQ("pass", p->WebLogPassword);
    // The getters take no buffer size, so the caller's buffer must be as large as the field.
    char out[ANALYSISPROFILE_WEBLOG_CREDENTIAL_SIZE];
    ZAN_GetWebLogPassword(p.get(), out);
    EXPECT_STREQ("pass", out);
    ZAN_GetWebLogUsername(p.get(), out);
    EXPECT_EQ(std::string(40, 'u'), out);

    // Null arguments change nothing and answer empty.
    EXPECT_EQ(0, ZAN_SetWebLogPath(nullptr, 2, "x"));
    EXPECT_EQ(0, ZAN_SetWebLogPath(p.get(), 2, nullptr));
    EXPECT_EQ(0, ZAN_SetWebLogUsername(p.get(), nullptr));
    // The buffer still holds the 40 characters read above, so the empty text proves that a null
    // profile clears it.
    ZAN_GetWebLogUsername(nullptr, out);
    EXPECT_STREQ("", out);
    EXPECT_EQ(0, ZAN_GetWebLogProtocol(nullptr, out));
    EXPECT_STREQ("", out);
}

}  // namespace web_log_exports_test
}  // namespace
