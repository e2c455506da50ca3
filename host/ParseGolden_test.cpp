// The records `quorvane parse` prints for every fixture log and for the real
// logs, kept as digests: a faster reader or parser must give exactly the
// same records and summaries. When a change to the records is intended, the
// failure message shows the new digest to keep.
#include <gtest/gtest.h>

#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

// FNV-1a, 64 bits, as 16 hex digits.
std::string Digest(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016" PRIx64, hash);
    return out;
}

bool IsTimeText(const std::string& line) {
    static const char kShape[] = "dddd-dd-dd dd:dd:dd ";
    if (line.size() < sizeof kShape - 1) return false;
    for (size_t i = 0; i + 1 < sizeof kShape; ++i)
        if (kShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != kShape[i]) return false;
    return true;
}

// The output without its "log: PATH" line, which names where the log lies.
// Agent and referrer logs stamp their records with the time they are read:
// that time is left out too.
std::string DigestedText(const std::string& out, bool stampedWhenRead) {
    std::string kept;
    size_t at = 0;
    while (at < out.size()) {
        size_t lf = out.find('\n', at);
        size_t next = lf == std::string::npos ? out.size() : lf + 1;
        std::string line = out.substr(at, next - at);
        at = next;
        if (line.rfind("log: ", 0) == 0) continue;
        if (stampedWhenRead && IsTimeText(line)) line.erase(0, 20);
        kept += line;
    }
    return kept;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct Golden {
    const char* log;  // under tests/fixtures, or "real/NAME": a real log beside the checkout
    uint64_t records;
    const char* digest;
};

const Golden kGolden[] = {
    {"logs/agent.log", 2, "cb73a0a7a29689ae"},
    {"logs/binary.log", 2, "e4573b214a5bdc3c"},
    {"logs/combined.log", 3, "97b77c01fbea4755"},
    {"logs/common.log", 3, "40798d9230420fbe"},
    {"logs/companion.log", 3, "2ebaab94306ea3e6"},
    {"logs/cookie.log", 1, "52b11d00aead784d"},
    {"logs/empty.log", 0, "ee45276bdf4e6329"},
    {"logs/extended-request.log", 3, "54a6a3d1815b049c"},
    {"logs/proxy.log", 1, "bcd358e9f54cd851"},
    {"logs/referer.log", 2, "3a26e04b6229738c"},
    {"logs/times.log", 5, "81b640f7116e137d"},
    {"logs/truncated.log", 2, "75ca4d6e1f08d3db"},
    {"logs/variety.log", 27, "a9331b136687fd18"},
    {"formats/emwac.log", 2, "8732bfad7d9d8a1a"},
    {"formats/iis.log", 3, "b92fcdb6d372cb35"},
    {"formats/openmarket.log", 2, "e4a116888a26455a"},
    {"formats/squid.log", 2, "4bab4aaa868548c8"},
    {"formats/w3c-fields-change.log", 4, "f113276fcc1de625"},
    {"formats/winformat.log", 2, "c62e837a5fa96711"},
    {"formats/zeus.log", 2, "4d54c431ef1c5773"},
    {"real/apache-combined-10k.log", 10000, "8ea586168be4f594"},
    {"real/iis-ex010320.log", 2, "e816164baca10a88"},
    {"real/iis-u_ex100815.log", 16, "6d34d202621b343b"},
    {"real/iis-u_ex160110.log", 28, "b020ad8adf7d2f47"},
};

// The real logs lie in the shared test data.
std::string GoldenPath(const std::string& log) {
    if (log.rfind("real/", 0) != 0) return qvtest::FixturePath(log);
    return qvtest::SharedTestData(log);
}

TEST(ParseGoldenTest, RecordsOfEveryLogAreUnchanged) {
    for (const Golden& g : kGolden) {
        SCOPED_TRACE(g.log);
        std::string path = GoldenPath(g.log);
        if (!qvtest::FileExists(path)) {
            // The real logs live beside the checkout, not in it.
            if (std::string(g.log).rfind("real/", 0) != 0) ADD_FAILURE() << "not found: " << path;
            continue;
        }
        auto result = qvtest::RunQuorvane({"parse", path}, {"TZ=UTC"});
        ASSERT_EQ(result.status, 0) << result.err;
        std::string out =
            DigestedText(result.out, EndsWith(g.log, "/agent.log") || EndsWith(g.log, "/referer.log"));
        size_t records = out.find("\nrecords: ");
        ASSERT_NE(records, std::string::npos) << out;
        EXPECT_EQ(std::strtoull(out.c_str() + records + 10, nullptr, 10), g.records);
        EXPECT_EQ(Digest(out), g.digest) << "records of " << g.log << ":\n" << out.substr(0, 2000);
    }
}

}  // namespace
