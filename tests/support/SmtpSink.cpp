/*
 * Runs a Python SMTP server as a background program and reads back the mail it stored. The
 * constructor starts the script and takes the port from its first output line; a port above 0 is
 * what ok() goes by. Messages reads the folder afresh at each call, so it needs no running server
 * and also works after Stop.
 */
#include "tests/support/SmtpSink.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "tests/support/BackgroundProgram.h"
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
    // The first line is the port, written once the sink listens.
    server_ = std::make_unique<BackgroundProgram>(argv);
    if (!server_->started()) {
        error_ = "cannot start the sink";
        return;
    }
    // No line in time, or one that is not a number, becomes 0 and is reported as a failed start.
    port_ = std::atoi(server_->ReadLine(kStateWaitMs).value_or("").c_str());
    if (port_ <= 0) error_ = "the SMTP sink did not start (is python3-aiosmtpd installed?)";
}

SmtpSink::~SmtpSink() { Stop(); }

void SmtpSink::Stop() {
    // Dropping the object afterwards makes a second call, such as the destructor's, do nothing.
    // The port number is kept, so ok() stays true.
    if (server_) server_->Stop(SIGTERM);
    server_.reset();
}

std::string SmtpSink::Server() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<SmtpSink::Mail> SmtpSink::Messages() const {
    std::vector<std::pair<int, std::string>> names;
    if (DIR* dir = ::opendir(options_.folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            // The leading number of the file name is the sort key: by name alone "10.eml" would
            // come before "9.eml".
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
