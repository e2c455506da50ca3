/*
 * Splits command lines into arguments, joins them again for logs, and starts programs without a
 * shell. StartProgram turns an argument vector into a child process and keeps its pid in a list
 * under a lock; failures go through LaunchOfError, whose result LaunchResultText puts into words.
 * ReapStartedPrograms walks that list without blocking and drops the children that have ended.
 * Each start calls it first, so the list stays short even if nobody else does.
 */
#include "platform/process/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/text/Ascii.h"

extern char** environ;

namespace qv::process {
namespace {

std::mutex g_childrenLock;
// Only these pids are waited for, so children started elsewhere in the process keep their exit
// status for their own parent code. Guarded by g_childrenLock.
std::vector<pid_t> g_children;

using qv::text::IsBlankOrLineEnd;

}  // namespace

std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line) {
    std::vector<std::string> args;
    size_t i = 0;
    while (true) {
        while (i < line.size() && IsBlankOrLineEnd(line[i])) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        // An argument ends at a blank outside quotes. Quotes may open in the middle of a word: a"b
        // c"d gives the one argument ab cd. A pair with nothing inside still enters this loop and
        // so yields an empty argument.
        while (i < line.size() && (quoted || !IsBlankOrLineEnd(line[i]))) {
            const char c = line[i];
            // Must come before the test for a plain quote, or the quote would switch the grouping
            // instead of being copied.
            if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
                arg += '"';
                i += 2;
            } else if (c == '"') {
                quoted = !quoted;
                ++i;
            } else {
                arg += c;
                ++i;
            }
        }
        if (quoted) return std::nullopt;
        args.push_back(std::move(arg));
    }
    return args;
}

std::string JoinCommandLine(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty()) line += ' ';
        // An empty argument needs quotes too, or it would vanish from the line.
        bool plain = !arg.empty();
        for (char c : arg)
            if (IsBlankOrLineEnd(c) || c == '"') plain = false;
        if (plain) {
            line += arg;
            continue;
        }
        line += '"';
        for (char c : arg) {
            if (c == '"') line += '\\';
            line += c;
        }
        line += '"';
    }
    return line;
}

Launch LaunchOfError(int error) {
    // Exhausted resources share the number 0 with a successful start, so callers must tell them
    // apart by status, not by number.
    Launch launch;
    launch.error = error;
    switch (error) {
    case ENOENT:
        launch.status = LaunchStatus::kNotFound;
        launch.number = 2;
        break;
    case ENOTDIR:
        launch.status = LaunchStatus::kPathNotFound;
        launch.number = 3;
        break;
    case ENOEXEC:
        launch.status = LaunchStatus::kInvalidFormat;
        launch.number = 11;
        break;
    case EAGAIN:
    case ENOMEM:
        launch.status = LaunchStatus::kResourcesExhausted;
        launch.number = 0;
        break;
    default:
        launch.status = LaunchStatus::kUnknown;
        launch.number = error;
        break;
    }
    return launch;
}

std::string LaunchResultText(const Launch& launch) {
    const char* text = "Unknown Error Launching Executable";
    switch (launch.status) {
    // A started program does not use launch.number; its text is fixed.
    case LaunchStatus::kStarted: return "0 Successfully Launched Executable";
    case LaunchStatus::kResourcesExhausted: text = "System Resources Exhausted"; break;
    case LaunchStatus::kNotFound: text = "Executable Not Found"; break;
    case LaunchStatus::kPathNotFound: text = "Executable Path Not Found"; break;
    case LaunchStatus::kInvalidFormat: text = "Invalid Executable Format"; break;
    case LaunchStatus::kUnknown: break;
    }
    return std::to_string(launch.number) + " " + text;
}

Launch StartProgram(const std::vector<std::string>& args) {
    // Must run before the lock below is taken, as it locks the same mutex, which cannot be locked
    // twice by one thread.
    ReapStartedPrograms();
    if (args.empty() || args[0].empty()) return LaunchOfError(EINVAL);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // The pointers lead into args, which stays alive through the call. posix_spawnp wants
    // non-const pointers but does not write through them.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    // From here each way out must destroy what was set up so far.
    if (posix_spawn_file_actions_init(&actions) != 0) return LaunchOfError(ENOMEM);
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return LaunchOfError(ENOMEM);
    }
    // These opens happen in the child only; the caller's own descriptors stay as they are.
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // The program starts in a process group of its own, with the default
    // signal mask: a stop of the monitor does not reach it.
    sigset_t none;
    // Without this the child would inherit the signals blocked in the calling thread.
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // Group 0 means a new group with the child's own pid as its number.
    posix_spawnattr_setpgroup(&attr, 0);
    // The mask and the group set above take effect only with these flags.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    // The error comes back as the result, not in errno.
    const int error = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (error != 0) return LaunchOfError(error);
    {
        std::lock_guard<std::mutex> lock(g_childrenLock);
        g_children.push_back(pid);
    }
    Launch launch;
    launch.status = LaunchStatus::kStarted;
    launch.pid = pid;
    return launch;
}

size_t ReapStartedPrograms() {
    std::lock_guard<std::mutex> lock(g_childrenLock);
    std::vector<pid_t> running;
    for (pid_t pid : g_children) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // 0 means still running, and an interrupted call is tried again next time. Every other pid
        // is dropped: either it was just reaped or there is no such child to wait for.
        if (done == 0 || (done < 0 && errno == EINTR)) running.push_back(pid);
    }
    g_children.swap(running);
    return g_children.size();
}

}  // namespace qv::process
