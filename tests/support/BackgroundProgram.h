// A program run in the background for a test: started with an argument
// vector (no shell) and extra environment entries, its standard output read
// line by line as it comes, stopped with a signal and waited for. The
// program is killed when the object goes, if it still runs.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

namespace qvtest {

// How long a test waits for the line or the exit that shows the state it
// expects: far beyond what a loaded machine needs, as it only bounds how
// long a failing test takes to fail.
constexpr int kStateWaitMs = 120000;

class BackgroundProgram {
public:
    BackgroundProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // The next line of its standard output (without the line end), or
    // nothing when none came within timeoutMs or the output ended.
    std::optional<std::string> ReadLine(int timeoutMs);
    // True once its standard output has ended and every line was read.
    bool OutputEnded() const { return out_ < 0 && pending_.empty(); }
    // Sends the signal and waits at most timeoutMs for the end (then kills
    // it); answers the exit status, or -1 when it did not exit normally.
    int Stop(int signal, int timeoutMs = kStateWaitMs);
    // Its standard error so far (kept in a file).
    std::string Errors() const;

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    std::string errFile_;
};

// The built quorvane program in the background.
std::unique_ptr<BackgroundProgram> StartQuorvane(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {});

// Runs quorvane in the background until done(its standard output so far)
// holds, then stops it with SIGINT as Ctrl-C would, and answers what it
// wrote and its exit status. With afterMs the run goes on that long once
// done holds, for a check that nothing more comes. A run whose output never
// satisfies done is stopped after boundMs all the same (the test's checks
// then fail).
ProgramResult RunQuorvaneUntil(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                               const std::function<bool(const std::string& out)>& done, int afterMs = 0,
                               int boundMs = 120000);

}  // namespace qvtest
