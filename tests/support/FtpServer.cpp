#include "tests/support/FtpServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "tests/support/TempDir.h"

namespace qvtest {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

}  // namespace

FtpServer::FtpServer(const Options& options) : options_(options) {
    if (::access(kPython, X_OK) != 0) {
        error_ = std::string(kPython) + " is missing (scripts/setup installs python3-pyftpdlib)";
        return;
    }
    std::vector<std::string> argv = {kPython, SourceDir() + "/tests/support/ftp_server.py", "--root", options.root,
                                     "--user", options.user, "--password", options.password};
    if (options.stallAfter > 0) {
        argv.push_back("--stall-after");
        argv.push_back(std::to_string(options.stallAfter));
    }
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error_ = "no pipe";
        return;
    }
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, 0);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid_ < 0) {
        ::close(out[0]);
        error_ = "cannot start the server";
        return;
    }
    // The first line is the port, written once the server listens.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char buffer[64];
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) error_ = "the FTP server did not start (is python3-pyftpdlib installed?)";
}

FtpServer::~FtpServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

std::string FtpServer::Url(const std::string& path) const {
    return "ftp://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace qvtest
