// The installed program: cmake --install puts it, its libraries and its
// shipped data under a prefix, and it runs from there with the source and
// build trees out of its reach.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace install_test {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs argv with the source and build trees hidden under empty file systems
// of a mount namespace of its own, when this process may make one (root,
// or a user namespace); otherwise as it is. *hidden says which it was.
qvtest::ProgramResult RunOutOfReachOfTheTrees(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& env, bool* hidden) {
    const char* script =
        "for d in \"$QV_HIDE_SOURCE\" \"$QV_HIDE_BUILD\"; do\n"
        "  [ -d \"$d\" ] && { mount -t tmpfs none \"$d\" || exit 97; }\n"
        "done\n"
        "[ -e \"$QV_HIDE_SOURCE/appdata\" ] && exit 98\n"
        "exec \"$@\"\n";
    std::vector<std::string> wrapped{"/usr/bin/unshare", ::geteuid() == 0 ? "-m" : "-rm", "/bin/sh", "-c", script,
                                     "sh"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    std::vector<std::string> hideEnv = env;
    hideEnv.push_back("QV_HIDE_SOURCE=" + qvtest::SourceDir());
    hideEnv.push_back(std::string("QV_HIDE_BUILD=") + QV_BUILD_DIR);
    if (fs::exists(wrapped[0])) {
        qvtest::ProgramResult run = qvtest::RunProgram(wrapped, hideEnv);
        bool refused = run.status == 97 || run.status == 98 || Contains(run.err, "unshare failed");
        if (!refused) {
            *hidden = true;
            return run;
        }
    }
    *hidden = false;
    return qvtest::RunProgram(argv, env);
}

// Installed into one prefix, then moved to another (so no prefix is compiled
// in), the program reads a log and writes its report with every shipped file
// it needs: the report template, vocabulary, styles and host texts.
TEST(Install, TheInstalledProgramRunsFromAnotherPrefixWithoutTheSourceTree) {
    qvtest::TempDir dir;
    auto install = qvtest::RunProgram({QV_CMAKE, "--install", QV_BUILD_DIR, "--prefix", dir / "first"});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    // The manual page is made with the program, so it is always there.
    for (const char* file : {"bin/quorvane", "lib/libZanthor.so", "lib/libzanthor_stream.so", "lib/libWarehouse.so",
                             "lib/libqvm_alrt.so", "share/quorvane/appdata/qvm_log/template/standard.rpl",
                             "share/quorvane/appdata/style.ini", "share/quorvane/strings/en.txt",
                             "share/man/man1/quorvane.1"})
        EXPECT_TRUE(fs::is_regular_file(dir / "first/" + file)) << file << " is installed as a file";
    fs::rename(dir / "first", dir / "second");

    fs::copy_file(qvtest::FixturePath("analysis/two-days.log"), dir / "access.log");
    // Nothing from the environment points at a tree: every such setting is
    // empty, which the program reads as unset.
    std::vector<std::string> env{"HOME=" + (dir / "home"), "QUORVANE_LIB_DIR=", "QUORVANE_APPDATA=",
                                 "QUORVANE_STRINGS=", "QUORVANE_KEY_FILE=", "TZ=UTC"};
    bool hidden = false;
    auto run = RunOutOfReachOfTheTrees({dir / "second/bin/quorvane", "analyze", dir / "access.log", "--out", dir / "r"},
                                       env, &hidden);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    RecordProperty("trees_hidden", hidden ? "yes" : "no (no mount namespace here)");
    EXPECT_TRUE(Contains(run.out, "report: " + (dir / "r/report.htm"))) << run.out;
    std::string report = qvtest::ReadFile(dir / "r/report.htm");
    EXPECT_TRUE(Contains(report, "</html>")) << report.substr(0, 400);
    EXPECT_FALSE(Contains(run.err, "cannot read the shipped")) << run.err;
    std::string app = dir / "home/.quorvane/app/";
    for (const char* file : {"style.ini", "qvm_log/template/standard.rpl", "qvm_log/report.ini"})
        EXPECT_TRUE(fs::is_regular_file(app + file)) << file << " was put into the application folder";
}

}  // namespace install_test
}  // namespace
