/*
 * Starts programs without a shell, feeds them an empty standard input and collects their two
 * output streams until both close. The Chromium and quorvane runners only build an argument vector
 * and environment entries, then hand over to RunProgram, which merges the environment, forks,
 * drains the pipes and reaps the child. The call blocks until the program has ended, so it sets no
 * time limit of its own.
 */
#include "tests/support/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace qvtest {

std::string QuorvanePath() { return std::string(QV_BIN_DIR) + "/quorvane"; }
std::string LibraryDir() { return QV_LIB_DIR; }
std::string TestEngineDir() { return QV_TEST_ENGINE_DIR; }

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    ProgramResult result;
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the original pipe ends out of the new program; the copies dup2 makes on
    // 1 and 2 do not carry the flag and stay open.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return result;

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // An extra entry replaces the process's entry of that name (the program
    // would read the first of two).
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        size_t equals = entry.find('=');
        // The '=' is kept in the name, so "HOME=" matches "HOME=/x" but not "HOMEDIR=/x". An entry
        // without '=' gives an empty name, which would match every extra, hence the npos test
        // below.
        std::string name = entry.substr(0, equals + 1);
        bool replaced = false;
        for (const auto& extra : extraEnv)
            replaced = replaced || (equals != std::string::npos && extra.rfind(name, 0) == 0);
        if (!replaced) envStore.push_back(std::move(entry));
    }
    for (const auto& e : extraEnv) envStore.push_back(e);
    std::vector<char*> env;
    for (auto& e : envStore) env.push_back(e.data());
    env.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        execve(args[0], args.data(), env.data());
        // Reached only when execve failed; 127 is also what a shell answers for a program it
        // cannot find.
        _exit(127);
    }
    // The parent must drop its write ends, or the reads below would never see the end of the
    // streams.
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // Both pipes are watched together: a child blocked on a full error pipe would never finish its
    // output if that were read to its end first.
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips a negative descriptor, so the other stream goes on alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    // A child ended by a signal, or a failed fork, leaves the status at -1.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

ProgramResult DumpDomInChromium(const std::string& url, const std::string& profileDir,
                                const std::vector<std::string>& extraFlags) {
    // When the time runs out, timeout itself exits with 124, so a hang shows as that status and
    // not as -1.
    std::vector<std::string> argv = {"/usr/bin/timeout", "600", "/usr/bin/chromium", "--headless", "--no-sandbox",
                                     "--disable-gpu", "--user-data-dir=" + profileDir,
                                     "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--disable-default-apps", "--disable-extensions",
                                     "--no-first-run", "--no-default-browser-check", "--metrics-recording-only",
                                     "--disable-features=Translate,MediaRouter,OptimizationHints"};
    argv.insert(argv.end(), extraFlags.begin(), extraFlags.end());
    argv.push_back("--dump-dom");
    argv.push_back(url);
    ::mkdir(profileDir.c_str(), 0700);
    return RunProgram(argv, {"HOME=" + profileDir});
}

ProgramResult RunQuorvane(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> argv{QuorvanePath()};
    argv.insert(argv.end(), args.begin(), args.end());
    // The built libraries, unless the caller names a folder of its own.
    std::vector<std::string> env;
    bool ownFolder = false;
    for (const std::string& entry : extraEnv) ownFolder = ownFolder || entry.rfind("QUORVANE_LIB_DIR=", 0) == 0;
    // Passing both entries would not work: RunProgram replaces entries of the process but not one
    // extra by another, and the first of two would be read.
    if (!ownFolder) env.push_back("QUORVANE_LIB_DIR=" + LibraryDir());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return RunProgram(argv, env);
}

}  // namespace qvtest
