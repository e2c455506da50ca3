// Runs a program with an argument vector (no shell) and captures its output.
#pragma once

#include <string>
#include <vector>

namespace qvtest {

struct ProgramResult {
    int status = -1;     // exit status, or -1 when it did not exit normally
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs argv[0] with the given arguments and extra "NAME=value" environment
// entries added to this process's environment (replacing its entries of
// those names).
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});

// Loads a page in headless Chromium and answers what --dump-dom printed:
// the browser gets its own profile in profileDir, no network but
// 127.0.0.1 (no name is looked up) and no background services, and is
// stopped after ten minutes if it hangs. extraFlags come before the URL.
ProgramResult DumpDomInChromium(const std::string& url, const std::string& profileDir,
                                const std::vector<std::string>& extraFlags = {});

// Runs the built quorvane program with the given arguments.
ProgramResult RunQuorvane(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {});

// The built quorvane program, and the folder holding the built libraries.
std::string QuorvanePath();
std::string LibraryDir();
// The folder of the test engine: the web engine with the exports that fix
// its clock (tests/engine/TestClock.h). A test that runs the program with a
// fixed time passes "QUORVANE_LIB_DIR=" + TestEngineDir().
std::string TestEngineDir();

}  // namespace qvtest
