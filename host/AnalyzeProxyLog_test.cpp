// quorvane analyze of a proxy's log, whose requests name whole URLs: one
// without a path (the site's root) is counted like any other, and nothing
// in its classification is undefined behaviour (the sanitizer build stops
// the program at the first).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

TEST(AnalyzeProxyLog, AURLWithoutAPathIsCounted) {
    qvtest::TempDir dir;
    std::string log = dir / "proxy.log";
    qvtest::WriteFile(log,
                      "proxy.lan - - [01/Mar/2002:12:00:00 +0000] \"GET http://www.example.com HTTP/1.0\" 200 777 "
                      "TCP_MISS:DIRECT\n"
                      "proxy.lan - - [01/Mar/2002:12:00:05 +0000] \"GET http://www.example.com/a.html HTTP/1.0\" 200 "
                      "100 TCP_MISS:DIRECT\n");
    auto r = qvtest::RunQuorvane({"analyze", log, "--totals"},
                                 {"TZ=UTC", "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("runtime error")) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("records: 2 read, 2 passed the filters\n")) << r.out;
}

}  // namespace
