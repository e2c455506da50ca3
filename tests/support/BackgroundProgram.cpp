/*
 * Runs a child process with its standard output on a pipe and its standard error in a temporary
 * file, so a test drains one stream while the other collects on disk. ReadLine moves bytes from
 * the pipe into pending_ and hands them out a line at a time; out_ falls to -1 when the pipe ends.
 * Stop signals and reaps the child and sets pid_ back to -1, so a second Stop just answers -1.
 * RunQuorvaneUntil combines these steps for one whole run.
 */
#include "tests/support/BackgroundProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/RunProgram.h"

extern char** environ;

namespace qvtest {

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    char name[] = "/tmp/qv-background-XXXXXX";
    int err = ::mkstemp(name);
    if (err < 0) return;
    errFile_ = name;
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program; the dup2 copy on descriptor 1
    // does not carry the flag and stays open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::close(err);
        return;
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        // The compare covers the name and its '=': for "CI=1" the first 3 characters, so "CI=true"
        // is replaced and "CIX=2" kept. Each extra entry must hold an '='.
        for (const std::string& extra : extraEnv)
            if (entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    for (const std::string& extra : extraEnv) env.push_back(extra);
    // The pointer arrays are built before the fork, so the child need not allocate memory while
    // another thread's lock may be held. They point into argv and env, which must stay unchanged
    // until execve.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_ = ::fork();
    // execve does not search PATH, so argv[0] must be a path. If it fails, started() still holds
    // and Stop answers 127.
    if (pid_ == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(err, 2);
        // The test may block signals in its threads: the program starts with
        // none blocked.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    ::close(err);
    out_ = pipeFds[0];
}

BackgroundProgram::~BackgroundProgram() {
    if (pid_ > 0) Stop(SIGKILL, 5000);
    if (out_ >= 0) ::close(out_);
    if (!errFile_.empty()) ::unlink(errFile_.c_str());
}

std::optional<std::string> BackgroundProgram::ReadLine(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Buffered lines go first, even after the pipe ended or the time ran out: with "a\nb"
        // pending this answers "a" and keeps "b" for the next read.
        size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        if (out_ < 0) return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[4096];
        ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(out_);
            out_ = -1;
            continue;
        }
        pending_.append(buffer, static_cast<size_t>(n));
    }
}

int BackgroundProgram::Stop(int signal, int timeoutMs) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        // SIGKILL cannot be ignored, so the blocking waitpid gets its result and no zombie stays.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string BackgroundProgram::Errors() const {
    std::ifstream in(errFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::unique_ptr<BackgroundProgram> StartQuorvane(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> argv = {QuorvanePath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<BackgroundProgram>(argv, extraEnv);
}

ProgramResult RunQuorvaneUntil(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                               const std::function<bool(const std::string& out)>& done, int afterMs, int boundMs) {
    ProgramResult result;
    auto program = StartQuorvane(args, extraEnv);
    if (!program->started()) return result;
    // Waiting in 200 ms slices lets the time bound be checked even when no line comes.
    const auto read = [&](std::chrono::steady_clock::time_point until, bool untilDone) {
        while (!(untilDone && done(result.out)) && !program->OutputEnded() && std::chrono::steady_clock::now() < until) {
            if (auto line = program->ReadLine(200)) result.out += *line + "\n";
        }
    };
    read(std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs), true);
    if (afterMs > 0) read(std::chrono::steady_clock::now() + std::chrono::milliseconds(afterMs), false);
    // Output still in the pipe outlives the process, so the rest can be read after Stop.
    result.status = program->Stop(SIGINT, 120000);
    while (auto line = program->ReadLine(1000)) result.out += *line + "\n";
    result.err = program->Errors();
    return result;
}

}  // namespace qvtest
