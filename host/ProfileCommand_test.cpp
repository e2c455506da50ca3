// quorvane profile: creating, listing, showing and deleting the analysis
// profiles of an application folder through the engine's profile calls.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ini/Ini.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/Undeletable.h"

namespace {
namespace profile_command_test {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The value printed after a label at the start of a line, or "(missing)".
std::string ValueOf(const std::string& out, const std::string& label) {
    size_t pos = out.find("\n" + label + " ");
    if (pos == std::string::npos && out.compare(0, label.size() + 1, label + " ") == 0) pos = 0;
    else if (pos == std::string::npos) return "(missing)";
    else ++pos;
    size_t begin = out.find_first_not_of(' ', pos + label.size());
    size_t end = out.find('\n', begin);
    return out.substr(begin, end - begin);
}

class ProfileCommand : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(app / "qvm_log");
        fs::create_directories(app / "qvm_stream");
    }
    qvtest::ProgramResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), "profile");
        args.push_back("--app");
        args.push_back(app.path());
        return qvtest::RunQuorvane(args, {"QUORVANE_KEY_FILE=" + (app / "secret.key")});
    }
    std::string datfiles() const { return app / "qvm_log/datfiles/"; }

    qvtest::TempDir app;
};

TEST_F(ProfileCommand, CreateListShowAndDelete) {
    auto created = Run({"create", "--description", "Shop site", "--log", "/var/log/shop/access.log"});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_TRUE(Contains(created.out, "created 00000001.wlp")) << created.out;
    std::string text = qvtest::ReadFile(datfiles() + "00000001.wlp");
    EXPECT_TRUE(Contains(text, "[Profile]\r\nVersion=5\r\nDescription=Shop site\r\n"));
    EXPECT_TRUE(Contains(text, "[Filter1]\r\nName=Include All\r\nFilterType=include\r\n"));
    EXPECT_TRUE(Contains(text, "LogFilePath=file:///" "/var/log/shop/access.log\r\n"));
    ASSERT_EQ(Run({"create"}).status, 0);
    EXPECT_TRUE(fs::exists(datfiles() + "00000002.wlp"));

    auto listed = Run({"list"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_TRUE(Contains(listed.out, "00000001.wlp")) << listed.out;
    EXPECT_TRUE(Contains(listed.out, "Shop site"));
    EXPECT_TRUE(Contains(listed.out, "/var/log/shop/access.log"));
    EXPECT_TRUE(Contains(listed.out, "00000002.wlp"));
    EXPECT_TRUE(Contains(listed.out, "2 profiles in ")) << listed.out;
    EXPECT_TRUE(Contains(listed.out, "change counter 12345"));

    auto shown = Run({"show", "00000001"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(ValueOf(shown.out, "Name"), "00000001");
    EXPECT_EQ(ValueOf(shown.out, "Extension"), "wlp");
    EXPECT_EQ(ValueOf(shown.out, "Version"), "5");
    EXPECT_EQ(ValueOf(shown.out, "Description"), "Shop site");
    EXPECT_EQ(ValueOf(shown.out, "LogFilePath"), "/var/log/shop/access.log");
    EXPECT_EQ(ValueOf(shown.out, "Filter1"), "Include All (include)");
    EXPECT_EQ(ValueOf(shown.out, "IncludeQueries"), "(none)") << "a new profile names no query profiles";
    EXPECT_EQ(ValueOf(shown.out, "JoinwellIP"), "(none)");
    for (const char* field : {"HomePageBaseDir", "ODBCDataSource", "FleetbaseFlag", "DNSLookup", "LogFileFormat",
                              "IncludeProductCategories", "TranslationProfile", "JoinwellAuthUser"})
        EXPECT_NE(ValueOf(shown.out, field), "(missing)") << field;

    auto deleted = Run({"delete", "00000002.wlp"});
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_TRUE(Contains(deleted.out, "deleted 00000002.wlp; change counter 12345 -> 12346 (changed)"))
        << deleted.out;
    EXPECT_FALSE(fs::exists(datfiles() + "00000002.wlp"));
    EXPECT_TRUE(Contains(Run({"list"}).out, "1 profile in "));
}

// A delete that fails says so and leaves the change counter where it was.
TEST_F(ProfileCommand, FailedDeleteKeepsTheChangeCounter) {
    ASSERT_EQ(Run({"create", "--description", "Kept"}).status, 0);
    qvtest::Undeletable locked(datfiles() + "00000001.wlp");
    if (!locked.ok()) GTEST_SKIP() << "cannot make a file undeletable here";
    auto deleted = Run({"delete", "00000001"});
    EXPECT_EQ(deleted.status, 1);
    EXPECT_TRUE(Contains(deleted.out, "could not delete 00000001.wlp; change counter 12345 -> 12345 (unchanged)"))
        << deleted.out;
    EXPECT_TRUE(fs::exists(datfiles() + "00000001.wlp"));
}

TEST_F(ProfileCommand, LegacyClearTextPasswordIsEncipheredWhenShown) {
    fs::create_directories(datfiles());
    fs::copy_file(qvtest::FixturePath("profile/legacy-plaintext.wlp"), datfiles() + "00000004.wlp");
    auto shown = Run({"show", "00000004"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(ValueOf(shown.out, "LogFileUsername"), "webmaster");
    EXPECT_EQ(ValueOf(shown.out, "LogFilePassword"), "(set)");
    EXPECT_EQ(ValueOf(shown.out, "Version"), "4");
    EXPECT_FALSE(Contains(shown.out, "s3cret!")) << "credentials are never shown";

    std::string file = datfiles() + "00000004.wlp";
    EXPECT_EQ(qv::ini::Read(file, "Profile", "LogFilePlainTextPwd").value_or("(missing)"), "");
    EXPECT_EQ(qv::ini::Read(file, "Profile", "LogFilePassword").value_or("").rfind("qv1:", 0), 0u);
    EXPECT_FALSE(Contains(qvtest::ReadFile(file), "s3cret!"));
}

// Credentials the key file in use cannot decipher are not shown as empty
// ones: the command says they cannot be read and fails.
TEST_F(ProfileCommand, CredentialsTheKeyCannotReadAreAFailureNotEmptyFields) {
    fs::create_directories(datfiles());
    fs::copy_file(qvtest::FixturePath("profile/legacy-plaintext.wlp"), datfiles() + "00000004.wlp");
    ASSERT_EQ(Run({"show", "00000004"}).status, 0) << "the password is enciphered with the key made now";
    ASSERT_EQ(0, ::chmod((app / "secret.key").c_str(), 0644));
    auto refused = Run({"show", "00000004"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Contains(refused.err, "quorvane profile: the stored credentials of ")) << refused.err;
    EXPECT_TRUE(Contains(refused.err, "00000004.wlp cannot be read, so they show as empty (")) << refused.err;
    EXPECT_TRUE(Contains(refused.err, ": key file " + (app / "secret.key") + " has mode 0644")) << refused.err;
    ASSERT_EQ(0, ::chmod((app / "secret.key").c_str(), 0600));
    EXPECT_EQ(Run({"show", "00000004"}).status, 0);
}

TEST_F(ProfileCommand, StreamEngineWritesItsOwnProfiles) {
    auto created = Run({"create", "--stream"});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_TRUE(Contains(created.out, "created 00000001.slp")) << created.out;
    std::string text = qvtest::ReadFile(app / "qvm_stream/datfiles/00000001.slp");
    EXPECT_TRUE(Contains(text, "[Filter1]\r\nName=Include Everything\r\n"));
    EXPECT_TRUE(Contains(Run({"list", "--stream"}).out, "1 profile in "));
}

TEST_F(ProfileCommand, StreamProfileWithAWebLogSource) {
    // The password comes from standard input, never from the command line.
    std::vector<std::string> argv = {"/bin/sh", "-c", "printf 'web-secret\\n' | \"$@\"", "sh",
                                     qvtest::QuorvanePath(), "profile", "create", "--stream", "--app", app.path(),
                                     "--description", "Media site", "--weblog",
                                     "http://127.0.0.1:8080/logs/media.log", "--weblog-user", "u",
                                     "--weblog-password-stdin"};
    auto created = qvtest::RunProgram(
        argv, {"QUORVANE_LIB_DIR=" + qvtest::LibraryDir(), "QUORVANE_KEY_FILE=" + (app / "secret.key")});
    ASSERT_EQ(created.status, 0) << created.err;
    std::string stream = app / "qvm_stream/datfiles/";
    std::string text = qvtest::ReadFile(stream + "00000001.slp");
    EXPECT_TRUE(Contains(text, "[Profile]\r\nVersion=5\r\nWebLogPath=http://127.0.0.1:8080/logs/media.log\r\n"
                               "WebLogUsername=u\r\nWebLogPassword=qv1:"))
        << text;
    EXPECT_TRUE(Contains(text, "\r\nDescription=Media site\r\nIsServerCluster=0\r\nDontShowOverlapMsg=0\r\n"));
    EXPECT_FALSE(Contains(text, "web-secret"));
    EXPECT_FALSE(Contains(text, "Pendravoll"));

    auto shown = Run({"show", "00000001", "--stream"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(ValueOf(shown.out, "Protocol"), "2 (http)") << shown.out;
    // The web-log source is read with the web-log credentials.
    EXPECT_EQ(ValueOf(shown.out, "source 1"), "Pendravoll: 127.0.0.1:8080/logs/media.log, user u, password (set)");
    EXPECT_EQ(ValueOf(shown.out, "WebLogUsername"), "u");
    EXPECT_EQ(ValueOf(shown.out, "WebLogPassword"), "(set)");
    EXPECT_EQ(ValueOf(shown.out, "Filter1"), "Include Everything (include)");
    EXPECT_FALSE(Contains(shown.out, "web-secret"));

    auto listed = Run({"list", "--stream"});
    EXPECT_TRUE(Contains(listed.out, "00000001.slp")) << listed.out;
    EXPECT_TRUE(Contains(listed.out, "Media site")) << listed.out;

    qvtest::WriteFile(stream + "00000001.DIR", "x\r\n");
    fs::create_directories(stream + "cache");
    qvtest::WriteFile(stream + "cache/00000001.qvc", "x\r\n");
    auto deleted = Run({"delete", "00000001", "--stream"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_FALSE(fs::exists(stream + "00000001.slp"));
    EXPECT_FALSE(fs::exists(stream + "00000001.DIR"));
    EXPECT_FALSE(fs::exists(stream + "cache/00000001.qvc"));

    // A text too long for its field is refused, and no profile is made.
    auto tooLong = Run({"create", "--stream", "--weblog", "http://h/a.log", "--weblog-user", std::string(41, 'u')});
    EXPECT_EQ(tooLong.status, 2);
    EXPECT_TRUE(Contains(tooLong.err, "user name is longer than 40 characters")) << tooLong.err;
    EXPECT_FALSE(fs::exists(stream + "00000001.slp"));
    EXPECT_EQ(Run({"create", "--weblog", "http://h/a.log"}).status, 2) << "stream profiles only";
}

// Credentials in the web-log URL go to the source's own fields, the
// password enciphered, with a warning; the stored path, the list and the
// show never hold the password. --weblog-user wins over the URL's user.
TEST_F(ProfileCommand, StreamWebLogURLCredentialsAreStoredApart) {
    struct Case {
        std::vector<std::string> extra;
        const char* user;
    } cases[] = {
        {{}, "u"},
        {{"--weblog-user", "other"}, "other"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        std::vector<std::string> args = {"create", "--stream", "--weblog", "http://u:PASS@127.0.0.1:8080/x.log"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto created = Run(args);
        ASSERT_EQ(created.status, 0) << created.err;
        EXPECT_TRUE(Contains(created.err, "web-log password is stored enciphered")) << created.err;
        EXPECT_FALSE(Contains(created.err, "PASS")) << created.err;
        const std::string name = "0000000" + std::to_string(++n);
        std::string text = qvtest::ReadFile(app / ("qvm_stream/datfiles/" + name + ".slp"));
        EXPECT_TRUE(Contains(text, "\r\nWebLogPath=http://127.0.0.1:8080/x.log\r\nWebLogUsername=" +
                                       std::string(c.user) + "\r\nWebLogPassword=qv1:"))
            << text;
        EXPECT_FALSE(Contains(text, "PASS")) << text;
        auto shown = Run({"show", name, "--stream"});
        ASSERT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(ValueOf(shown.out, "WebLogPath"), "http://127.0.0.1:8080/x.log");
        EXPECT_EQ(ValueOf(shown.out, "WebLogPassword"), "(set)");
        EXPECT_FALSE(Contains(shown.out, "PASS")) << shown.out;
    }
    auto listed = Run({"list", "--stream"});
    EXPECT_TRUE(Contains(listed.out, "2 profiles")) << listed.out;
    EXPECT_FALSE(Contains(listed.out, "PASS")) << listed.out;
}

TEST_F(ProfileCommand, UsageAndMissingProfiles) {
    EXPECT_EQ(qvtest::RunQuorvane({"profile", "list"}).status, 2) << "--app is required";
    EXPECT_EQ(Run({"show"}).status, 2);
    EXPECT_EQ(Run({"frobnicate"}).status, 2);
    EXPECT_EQ(Run({"list", "--database"}).status, 2);
    auto missing = Run({"show", "0000000F"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(Contains(missing.err, "0000000F")) << missing.err;
    EXPECT_EQ(Run({"delete", "no/such/profile.wlp"}).status, 1);
}

}  // namespace profile_command_test
}  // namespace
