// Every library exports its C interface and nothing else, and both engines
// can live in one process.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

// Starts outside programs and judges them by exit status and captured output: nm lists the dynamic
// symbols of the built libraries, and the quorvane program runs once for each ini, secret or
// version command. What one command hands to the next goes through files in a temporary directory
// or comes back as an argument, so set must come before get and enc before dec.
TEST(Exports, LibrariesExportNoCxxSymbols) {
    for (const char* name : {"Zanthor", "zanthor_stream", "Warehouse", "qvm_alrt"}) {
        std::string path = qvtest::LibraryDir() + "/lib" + name + ".so";
        if (!qvtest::FileExists(path)) continue;  // a library not built yet
        auto nm = qvtest::RunProgram({"/usr/bin/nm", "-D", "--defined-only", path});
        ASSERT_EQ(0, nm.status) << nm.err;
        size_t pos = 0;
        // Mangled C++ names begin with _Z, and nm puts a space before the name, so the space in
        // the pattern keeps a _Z in the middle of a C name from matching. If the last line has no
        // newline, end is npos and the next find ends the loop.
        while ((pos = nm.out.find(" _Z", pos)) != std::string::npos) {
            size_t end = nm.out.find('\n', pos);
            ADD_FAILURE() << name << " exports a C++ symbol:" << nm.out.substr(pos, end - pos);
            pos = end;
        }
    }
}

TEST(HostProgram, IniSetThenGetKeepsOtherLinesWithCrLf) {
    qvtest::TempDir dir;
    std::string file = dir / "a.ini";
    qvtest::WriteFile(file, "; settings\n[Other]\nx=1\n");
    auto set = qvtest::RunQuorvane({"ini", "set", file, "Defaults", "Key", "x y"});
    ASSERT_EQ(0, set.status) << set.err;
    auto get = qvtest::RunQuorvane({"ini", "get", file, "defaults", "key"});
    EXPECT_EQ(0, get.status);
    EXPECT_EQ("x y\n", get.out);
    // The file was written with bare LF, so this also shows that set rewrites the old lines with
    // CRLF and adds the new section after them.
    EXPECT_EQ("; settings\r\n[Other]\r\nx=1\r\n[Defaults]\r\nKey=x y\r\n", qvtest::ReadFile(file));
    EXPECT_EQ(1, qvtest::RunQuorvane({"ini", "get", file, "defaults", "missing"}).status);
}

TEST(HostProgram, SecretRoundTripAndTamperRefused) {
    qvtest::TempDir dir;
    std::vector<std::string> env{"QUORVANE_KEY_FILE=" + (dir / "secret.key")};
    auto enc = qvtest::RunQuorvane({"secret", "enc", "hunter2"}, env);
    ASSERT_EQ(0, enc.status) << enc.err;
    std::string stored = enc.out.substr(0, enc.out.find('\n'));
    ASSERT_EQ(0u, stored.find("qv1:"));
    auto dec = qvtest::RunQuorvane({"secret", "dec", stored}, env);
    EXPECT_EQ(0, dec.status);
    EXPECT_EQ("hunter2\n", dec.out);
    std::string changed = stored;
    // Index 8 lies past the four-character prefix, so the change hits the stored data, and the
    // choice of two letters makes sure the character really differs.
    changed[8] = changed[8] == 'x' ? 'y' : 'x';
    auto refused = qvtest::RunQuorvane({"secret", "dec", changed}, env);
    EXPECT_EQ(1, refused.status);
    EXPECT_EQ("", refused.out);
    EXPECT_NE(std::string::npos, refused.err.find("refused"));
}

TEST(HostProgram, VersionLoadsBothEngines) {
    auto version = qvtest::RunQuorvane({"version"});
    EXPECT_EQ(0, version.status) << version.out << version.err;
    EXPECT_NE(std::string::npos, version.out.find("Zanthor         loaded"));
    EXPECT_NE(std::string::npos, version.out.find("zanthor_stream  loaded"));
}
