// quorvane warehouse version, and a translated run, as a user sees them: the
// engine copied into a library folder of the test's own, beside which it
// finds (or misses) the warehouse library and the translation plug-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/plugins/WarehouseFake.h"
#include "tests/plugins/ZanXltTestPlugin.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A library folder holding a copy of the web engine (the engine finds its
// own folder from its real file, so a link would lead back to the build).
class OwnLibraryFolder : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(qvtest::LibraryDir() + "/libZanthor.so", lib / "libZanthor.so");
    }
    void Beside(const std::string& target, const std::string& name) {
        fs::create_symlink(target, lib / name);
    }
    qvtest::ProgramResult Run(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        std::vector<std::string> argv{qvtest::QuorvanePath()};
        argv.insert(argv.end(), args.begin(), args.end());
        env.insert(env.begin(), "QUORVANE_LIB_DIR=" + lib.path());
        return qvtest::RunProgram(argv, env);
    }
    qvtest::TempDir lib;
};

using WarehouseCommand = OwnLibraryFolder;

TEST_F(WarehouseCommand, WithoutTheLibraryTheForwarderAnswersMinusOneAndTracesOnce) {
    auto r = Run({"warehouse", "version"}, {"QUORVANE_TRACE=stderr"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("warehouse version: -1 (no " + lib.path() + "libWarehouse.so with Warehouse_GetVersion)\n", r.out);
    EXPECT_EQ(1u, Count(r.err, "Failed to Load " + lib.path() + "libWarehouse.so:Warehouse_GetVersion\n")) << r.err;
}

TEST_F(WarehouseCommand, TheLibraryBesideTheEngineAnswersThroughTheForwarder) {
    Beside(std::string(QV_TEST_PLUGIN_DIR) + "/" WAREHOUSE_FAKE_FOLDER "/libWarehouse.so", "libWarehouse.so");
    auto r = Run({"warehouse", "version", "7"}, {"QUORVANE_TRACE=stderr"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("warehouse version: 7 (" + lib.path() + "libWarehouse.so)\n", r.out);
    EXPECT_EQ(std::string::npos, r.err.find("Failed to Load")) << r.err;
}

TEST_F(WarehouseCommand, UsageErrors) {
    for (std::vector<std::string> args : {std::vector<std::string>{"warehouse"}, {"warehouse", "import"},
                                          {"warehouse", "version", "x"}, {"warehouse", "version", "1", "2"},
                                          {"warehouse", "version", "99999999999"}}) {
        SCOPED_TRACE(args.back());
        EXPECT_EQ(2, Run(args).status);
    }
}

// A profile naming a translation profile, run by quorvane analyze with the
// test plug-in beside the engine: the tables show the URLs as the plug-in
// rewrote them ("/dyn?id=N" becomes "/item/N").
class TranslatedRun : public OwnLibraryFolder {
protected:
    void SetUp() override {
        OwnLibraryFolder::SetUp();
        fs::create_directories(app / "qvm_log/datfiles");
        qvtest::WriteFile(logs / "access.log",
                          "10.0.0.1 - - [01/Mar/2024:10:00:00 +0000] \"GET /dyn?id=7 HTTP/1.0\" 200 100 \"-\" \"M\"\n"
                          "10.0.0.2 - - [01/Mar/2024:10:00:10 +0000] \"GET /dyn?id=7 HTTP/1.0\" 200 100 \"-\" \"M\"\n"
                          "10.0.0.1 - - [01/Mar/2024:10:00:20 +0000] \"GET /dyn?id=8 HTTP/1.0\" 200 100 \"-\" \"M\"\n"
                          "10.0.0.1 - - [01/Mar/2024:10:00:30 +0000] \"GET /plain.html HTTP/1.0\" 200 100 \"-\" \"M\"\n");
    }
    void WriteProfile(const std::string& translation) {
        qvtest::WriteFile(app / "qvm_log/datfiles/00000001.wlp",
                          "[Profile]\r\nVersion=5\r\nDescription=Catalogue site\r\nIsServerCluster=0\r\n"
                          "ServerName=shop\r\nLogFilePath=" +
                              logs / "access.log" +
                              "\r\nHomePageBaseDir=http://www.shop.example/\r\nHomePageDefaults=index.html\r\n"
                              "TranslationProfile=" +
                              translation + "\r\n");
    }
    qvtest::ProgramResult Analyze() {
        return Run({"analyze", "--app", app.path(), "--data", data.path(), "00000001", "--from", "2024-03-01", "--to",
                    "2024-03-01 23:59:59", "--tables", "TopDocuments,TopForms"},
                   {"TZ=UTC"});
    }
    qvtest::TempDir app;
    qvtest::TempDir data;
    qvtest::TempDir logs;
};

TEST_F(TranslatedRun, TheTablesShowTheUrlsThePluginRewrote) {
    Beside(std::string(QV_TEST_PLUGIN_DIR) + "/" ZAN_XLT_TEST_PLUGIN, "libzan_xlt.so");
    WriteProfile("Catalogue");
    auto r = Analyze();
    ASSERT_EQ(0, r.status) << r.err << r.out;
    // The rewritten URLs have no query: they are counted as pages.
    EXPECT_NE(std::string::npos, r.out.find("  http://www.shop.example/item/7/\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("  http://www.shop.example/item/8/\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("  http://www.shop.example/plain.html\n")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("/dyn")) << r.out;
}

TEST_F(TranslatedRun, WithoutATranslationProfileOrWithoutThePluginTheUrlsStayAsLogged) {
    Beside(std::string(QV_TEST_PLUGIN_DIR) + "/" ZAN_XLT_TEST_PLUGIN, "libzan_xlt.so");
    WriteProfile("");
    auto plain = Analyze();
    ASSERT_EQ(0, plain.status) << plain.err << plain.out;
    EXPECT_NE(std::string::npos, plain.out.find("/dyn")) << plain.out;
    EXPECT_EQ(std::string::npos, plain.out.find("/item/")) << plain.out;

    fs::remove(lib / "libzan_xlt.so");
    WriteProfile("Catalogue");
    auto missing = Analyze();
    ASSERT_EQ(0, missing.status) << missing.err << missing.out;
    EXPECT_NE(std::string::npos, missing.out.find("/dyn")) << missing.out;
    EXPECT_EQ(std::string::npos, missing.out.find("/item/")) << missing.out;
}

}  // namespace
