// quorvane env: a registration as the host makes it, showing the engine's
// folders, INI files and settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {
namespace env_command_test {

// The value printed after a label, or "(missing)".
std::string ValueOf(const std::string& out, const std::string& label) {
    // The first match anywhere in the output counts, not one at the start of a line. Setting names
    // are therefore passed with their two leading blanks and a trailing one, so that a longer name
    // does not match. A label with nothing after it gives an empty string, as begin and end then
    // both stand on the newline.
    size_t pos = out.find(label);
    if (pos == std::string::npos) return "(missing)";
    size_t begin = out.find_first_not_of(' ', pos + label.size());
    size_t end = out.find('\n', begin);
    return out.substr(begin, end - begin);
}

// The settings are spread over two INI files, so both must be read. TransferTimeout 99999 comes
// down to 3600, DNSLookupQueueSize 1 goes up to 2 and LogFileReloadSize 5 goes up to 1000000. A
// lower-case "once" still reads as Once, while ProxyAuthBase64 and DateOrder, set in neither file,
// show as (empty) and 0.
TEST(EnvCommand, ShowsTheFoldersIniFilesAndClampedSettings) {
    qvtest::TempDir app;
    std::filesystem::create_directories(app / "qvm_log");
    qvtest::WriteFile(app / "qvm_log/qvm_log.ini",
                      "[Defaults]\r\nTransferTimeout=99999\r\nFTPDownload=once\r\n"
                      "DNSLookupQueueSize=1\r\nLogFileReloadSize=5\r\n");
    qvtest::WriteFile(app / "quorvane.ini", "[Defaults]\r\nProxyEnable=true\r\nHttpProxy=proxy:3128\r\n");

    auto run = qvtest::RunQuorvane({"env", "--app", app.path()});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ(ValueOf(run.out, "application folder:"), app.path());
    EXPECT_EQ(ValueOf(run.out, "main folder:"), app / "qvm_log/");
    EXPECT_EQ(ValueOf(run.out, "data-files folder:"), app / "qvm_log/datfiles/");
    EXPECT_EQ(ValueOf(run.out, "reports folder:"), app / "reports/Web Analysis/");
    EXPECT_EQ(ValueOf(run.out, "template folder:"), app / "qvm_log/template/");
    EXPECT_EQ(ValueOf(run.out, "base INI:"), app / "quorvane.ini");
    EXPECT_EQ(ValueOf(run.out, "module INI:"), app / "qvm_log/qvm_log.ini");
    EXPECT_EQ(ValueOf(run.out, "region INI:"), app / "qvm_log/regions.ini");
    EXPECT_EQ(ValueOf(run.out, "template variables:"), "cluster.var");
    // The command registers once in a process of its own, so slot 0 is expected. The network
    // libraries must be loadable where the test runs.
    EXPECT_EQ(ValueOf(run.out, "registration:"), "slot 0, network libraries loaded");
    EXPECT_EQ(ValueOf(run.out, "  TransferTimeout "), "3600");
    EXPECT_EQ(ValueOf(run.out, "  ProxyEnable "), "1");
    EXPECT_EQ(ValueOf(run.out, "  HttpProxy "), "proxy:3128");
    EXPECT_EQ(ValueOf(run.out, "  ProxyAuthBase64 "), "(empty)");
    EXPECT_EQ(ValueOf(run.out, "  FTPDownload "), "2 (Once)");
    EXPECT_EQ(ValueOf(run.out, "  DNSLookupQueueSize "), "2");
    EXPECT_EQ(ValueOf(run.out, "  LogFileReloadSize "), "1000000");
    EXPECT_EQ(ValueOf(run.out, "  DateOrder "), "0");
}

// The limits differ from the web engine's: LogFileReloadSize 5 is kept here, where the web engine
// raises it to 1000000. The timeout of 0 and the queue size of 500000 also come through unchanged.
TEST(EnvCommand, StreamEngineUsesItsOwnFoldersAndLimits) {
    qvtest::TempDir app;
    std::filesystem::create_directories(app / "qvm_stream");
    qvtest::WriteFile(app / "qvm_stream/qvm_stream.ini",
                      "[Defaults]\r\nTransferTimeout=0\r\nDNSLookupQueueSize=500000\r\nLogFileReloadSize=5\r\n");
    auto run = qvtest::RunQuorvane({"env", "--stream", "--app", app.path()});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ(ValueOf(run.out, "main folder:"), app / "qvm_stream/");
    EXPECT_EQ(ValueOf(run.out, "reports folder:"), app / "reports/Stream Analysis/");
    EXPECT_EQ(ValueOf(run.out, "module INI:"), app / "qvm_stream/qvm_stream.ini");
    EXPECT_EQ(ValueOf(run.out, "template variables:"), "template.var");
    EXPECT_EQ(ValueOf(run.out, "  TransferTimeout "), "0");
    EXPECT_EQ(ValueOf(run.out, "  DNSLookupQueueSize "), "500000");
    EXPECT_EQ(ValueOf(run.out, "  LogFileReloadSize "), "5");
}

// No --data is given, so the session makes a scratch folder, and site.dir in the application's own
// datfiles folder must survive the run.
TEST(EnvCommand, LeavesTheDataFolderAloneUnlessNamed) {
    qvtest::TempDir app;
    std::filesystem::create_directories(app / "qvm_log/datfiles");
    qvtest::WriteFile(app / "qvm_log/qvm_log.ini", "[Defaults]\r\nFTPDownload=Once\r\n");
    qvtest::WriteFile(app / "qvm_log/datfiles/site.dir", "src\r\n");
    auto run = qvtest::RunQuorvane({"env", "--app", app.path()});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(ValueOf(run.out, "data folder:").find("(scratch)"), std::string::npos);
    EXPECT_TRUE(qvtest::FileExists(app / "qvm_log/datfiles/site.dir"));

    // An unknown option is refused while the command line is read, before an engine is opened,
    // with the usage status 2.
    EXPECT_EQ(2, qvtest::RunQuorvane({"env", "--bogus"}).status);
}

}  // namespace env_command_test
}  // namespace
