// quorvane analyze with log files in place of a profile: the profile made
// with the defaults in the user's application folder, reused for the same
// logs, one of its own for another set, patterns, compressed logs, and the
// errors of logs that are not there.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace logs_profile_test {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The profile files of an application folder, by name.
std::vector<std::string> Profiles(const std::string& app) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(app + "/qvm_log/datfiles", error))
        if (entry.path().extension() == ".wlp") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The "profile: PATH (DESCRIPTION)" line analyze prints.
std::string ProfileLine(const std::string& out) {
    size_t start = out.find("profile: ");
    return start == std::string::npos ? std::string() : out.substr(start, out.find('\n', start) - start);
}

class LogsProfile : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(logs / "");
        qvtest::WriteFile(shop(), qvtest::ReadFile(qvtest::FixturePath("analyze/shop.log")));
        // A third day, compressed.
        std::string third =
            "10.0.0.5 - - [03/Mar/2024:08:00:00 +0000] \"GET /index.html HTTP/1.0\" 200 1000 \"-\" \"Mozilla/5.0\"\n"
            "10.0.0.5 - - [03/Mar/2024:08:00:09 +0000] \"GET /about.html HTTP/1.0\" 200 700 \"-\" \"Mozilla/5.0\"\n";
        gzFile file = gzopen(packed().c_str(), "wb");
        ASSERT_NE(nullptr, file);
        ASSERT_EQ(static_cast<int>(third.size()), gzwrite(file, third.data(), static_cast<unsigned>(third.size())));
        ASSERT_EQ(Z_OK, gzclose(file));
    }
    std::string shop() const { return logs / "shop.log"; }
    std::string packed() const { return logs / "shop.log.1.gz"; }
    std::string userApp() const { return home / ".quorvane/app"; }
    // analyze with HOME pointing at a scratch home, so that the default
    // application folder is ~/.quorvane/app in there.
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"analyze", "--data", data.path()});
        return qvtest::RunQuorvane(args, {"TZ=UTC", "HOME=" + home.path()});
    }
    qvtest::TempDir home;
    qvtest::TempDir data;
    qvtest::TempDir logs;
};

// The first run makes a profile with the defaults in ~/.quorvane/app, the
// second with the same logs (written another way, in another order) reuses
// it; another set of logs gets a profile of its own; a profile of the
// user's that names the same log is neither taken nor changed.
TEST_F(LogsProfile, MadeOnceForALogSetAndReused) {
    fs::create_directories(userApp() + "/qvm_log/datfiles");
    std::string own = "[Profile]\r\nVersion=5\r\nDescription=My shop\r\nIsServerCluster=0\r\nServerName=shop\r\n"
                      "LogFilePath=" + shop() + "\r\n";
    qvtest::WriteFile(userApp() + "/qvm_log/datfiles/00000001.wlp", own);

    auto first = Run({shop(), "--totals"});
    ASSERT_EQ(0, first.status) << first.err << first.out;
    EXPECT_TRUE(Contains(first.err, "made the profile " + userApp() + "/qvm_log/datfiles/00000002.wlp for these logs"))
        << first.err;
    EXPECT_EQ(ProfileLine(first.out), "profile: " + userApp() + "/qvm_log/datfiles/00000002.wlp (Logs: shop.log)");
    // The whole span of the log: both days.
    EXPECT_TRUE(Contains(first.out, "range: 2024-03-01 10:00:00 - 2024-03-02 12:30:00\n")) << first.out;
    EXPECT_TRUE(Contains(first.out, "records: 9 read, 9 passed the filters\n")) << first.out;
    EXPECT_EQ(own, qvtest::ReadFile(userApp() + "/qvm_log/datfiles/00000001.wlp"));
    EXPECT_EQ(fs::perms::owner_all, fs::status(home / ".quorvane").permissions());

    std::string relative = fs::relative(shop(), fs::current_path()).string();
    auto again = Run({"./" + relative, "--totals"});
    ASSERT_EQ(0, again.status) << again.err;
    EXPECT_FALSE(Contains(again.err, "made the profile")) << again.err;
    EXPECT_EQ(ProfileLine(first.out), ProfileLine(again.out));

    auto both = Run({shop(), packed(), "--totals"});
    ASSERT_EQ(0, both.status) << both.err;
    EXPECT_TRUE(Contains(both.err, "made the profile " + userApp() + "/qvm_log/datfiles/00000003.wlp")) << both.err;
    EXPECT_TRUE(Contains(both.out, "(Logs: shop.log, shop.log.1.gz)")) << both.out;
    EXPECT_TRUE(Contains(both.err, "unpacking shop.log.1.gz\n")) << both.err;
    EXPECT_TRUE(Contains(both.out, "records: 11 read, 11 passed the filters\n")) << both.out;

    auto swapped = Run({packed(), shop(), "--totals"});
    ASSERT_EQ(0, swapped.status) << swapped.err;
    EXPECT_FALSE(Contains(swapped.err, "made the profile")) << swapped.err;
    EXPECT_EQ(ProfileLine(both.out), ProfileLine(swapped.out));
    EXPECT_EQ((std::vector<std::string>{"00000001.wlp", "00000002.wlp", "00000003.wlp"}), Profiles(userApp()));
}

// A pattern is kept as it is given (the scan expands it on each run, so a
// log added later is read too); --app names another application folder;
// --from and --to still choose the range.
TEST_F(LogsProfile, APatternInAnApplicationFolderOfItsOwn) {
    qvtest::TempDir app;
    auto r = Run({"--app", app.path(), logs / "shop.log*", "--totals"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "records: 11 read, 11 passed the filters\n")) << r.out;
    EXPECT_TRUE(Contains(qvtest::ReadFile(app / "qvm_log/datfiles/00000001.wlp"), logs / "shop.log*\r\n"));
    EXPECT_FALSE(fs::exists(home / ".quorvane"));

    auto day = Run({"--app", app.path(), logs / "shop.log*", "--from", "2024-03-03", "--to", "2024-03-03 23:59:59",
                    "--totals"});
    ASSERT_EQ(0, day.status) << day.err;
    EXPECT_FALSE(Contains(day.err, "made the profile")) << day.err;
    EXPECT_TRUE(Contains(day.out, "records: 2 read, 2 passed the filters\n")) << day.out;
    EXPECT_EQ(std::vector<std::string>{"00000001.wlp"}, Profiles(app.path()));
}

// Logs that cannot be read end the command before any profile is made.
TEST_F(LogsProfile, LogsThatAreNotThereAreClearErrors) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{logs / "missing.log"}, 1, "no log file " + logs / "missing.log\n"},
        {{"missing.log"}, 1, "no log file missing.log\n"},
        {{shop(), logs / "gone.log.gz"}, 1, "no log file " + logs / "gone.log.gz\n"},
        {{logs / "*.txt"}, 1, "no log file matches " + logs / "*.txt\n"},
        {{logs.path()}, 1, "is not a log file"},
        {{shop(), "00000001"}, 2, "00000001 is a profile; give either one profile or log files\n"},
        {{logs / "empty.log"}, 1, "the log " + logs / "empty.log is empty\n"},
    };
    qvtest::WriteFile(logs / "empty.log", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = c.args;
        args.push_back("--totals");
        auto r = Run(args);
        EXPECT_EQ(c.status, r.status) << r.err;
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
        EXPECT_TRUE(Profiles(userApp()).empty());
    }
}

// A compressed log cut short: the error is said once, and the profile made
// for the failed first run is not kept.
TEST_F(LogsProfile, AFailedFirstRunKeepsNoProfile) {
    const std::string whole = qvtest::ReadFile(packed());
    qvtest::WriteFile(logs / "cut.log.gz", whole.substr(0, whole.size() / 2));
    auto r = Run({logs / "cut.log.gz", "--totals"});
    EXPECT_EQ(1, r.status) << r.out;
    const std::string error = "Cannot unpack the GZIP file " + logs / "cut.log.gz";
    ASSERT_TRUE(Contains(r.err, error)) << r.err;
    EXPECT_EQ(r.err.find(error), r.err.rfind(error)) << "said once: " << r.err;
    EXPECT_FALSE(Contains(r.err, "quorvane: Quorvane:")) << r.err;
    EXPECT_TRUE(Profiles(userApp()).empty());
}

// A line the command refuses makes no profile for the logs on it.
TEST_F(LogsProfile, ARefusedLineMakesNoProfile) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{shop(), "--", "--totals"},
                                                 std::vector<std::string>{"--", shop(), "--totals"}}) {
        SCOPED_TRACE(args[1]);
        auto r = Run(args);
        EXPECT_EQ(2, r.status) << r.err;
        EXPECT_EQ(0u, r.err.rfind("usage: quorvane analyze ", 0)) << r.err;
        EXPECT_TRUE(Profiles(userApp()).empty());
    }
}

}  // namespace logs_profile_test
}  // namespace
