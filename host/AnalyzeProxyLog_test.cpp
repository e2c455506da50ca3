// quorvane analyze of a proxy's log, whose requests name whole URLs, and of
// requests naming no folder: each is counted like any other, and nothing in
// their classification is undefined behaviour (the sanitizer build stops the
// program at the first).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

TEST(AnalyzeProxyLog, URLsWithoutAPathOrAFolderAreCounted) {
    qvtest::TempDir dir;
    std::string log = dir / "proxy.log";
    // A proxy's lines (which go on behind the cache result): a site's root
    // without its slash, and a page; then a request naming a file without
    // any folder, which leaves the classified URL an empty folder.
    qvtest::WriteFile(log,
                      "proxy.lan - - [01/Mar/2002:12:00:00 +0000] \"GET http://www.example.com HTTP/1.0\" 200 777 "
                      "TCP_MISS:DIRECT extra\n"
                      "proxy.lan - - [01/Mar/2002:12:00:05 +0000] \"GET http://www.example.com/a.html HTTP/1.0\" 200 "
                      "100 TCP_MISS:DIRECT extra\n"
                      "10.0.0.1 - - [01/Mar/2002:12:00:09 +0000] \"GET index.html HTTP/1.0\" 200 50\n");
    auto r = qvtest::RunQuorvane({"analyze", "--app", dir / "app", "--data", dir / "data", log, "--totals"},
                                 {"TZ=UTC", "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("runtime error")) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("records: 3 read, 3 passed the filters\n")) << r.out;
}

}  // namespace
