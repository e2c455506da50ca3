#include "tests/support/SmtpSink.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "tests/support/TempDir.h"

namespace qvtest {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

}  // namespace

SmtpSink::SmtpSink(const Options& options) : options_(options) {
    if (::access(kPython, X_OK) != 0) {
        error_ = std::string(kPython) + " is missing (scripts/setup installs python3-aiosmtpd)";
        return;
    }
    std::vector<std::string> argv = {kPython, SourceDir() + "/tests/support/smtp_sink.py", "--out", options.folder};
    for (const std::string& r : options.refuse) {
        argv.push_back("--refuse");
        argv.push_back(r);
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
        int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 2);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid_ < 0) {
        ::close(out[0]);
        error_ = "cannot start the sink";
        return;
    }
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
    if (port_ <= 0) error_ = "the SMTP sink did not start (is python3-aiosmtpd installed?)";
}

SmtpSink::~SmtpSink() { Stop(); }

void SmtpSink::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string SmtpSink::Server() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<SmtpSink::Mail> SmtpSink::Messages() const {
    std::vector<std::pair<int, std::string>> names;
    if (DIR* dir = ::opendir(options_.folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".eml") == 0)
                names.emplace_back(std::atoi(name.c_str()), name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::vector<Mail> mails;
    for (const auto& [number, name] : names) {
        Mail mail;
        std::string text = ReadFile(options_.folder + "/" + name);
        const std::string prefix = "X-Envelope-To: ";
        while (text.compare(0, prefix.size(), prefix) == 0) {
            const size_t end = text.find("\r\n");
            mail.to.push_back(text.substr(prefix.size(), end - prefix.size()));
            text.erase(0, end + 2);
        }
        mail.text = std::move(text);
        mails.push_back(std::move(mail));
    }
    return mails;
}

}  // namespace qvtest
