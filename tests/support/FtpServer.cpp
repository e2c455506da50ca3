/*
 * Starts a Python FTP server as a background program and learns its port from the first line it
 * prints. A failed start leaves port_ without a positive value and a text in error_, so ok() must
 * be checked before Url is used.
 */
#include "tests/support/FtpServer.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "tests/support/BackgroundProgram.h"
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
    // The first line is the port, written once the server listens.
    server_ = std::make_unique<BackgroundProgram>(argv);
    if (!server_->started()) {
        error_ = "cannot start the server";
        return;
    }
    // No line within the wait, or one that is no number, gives 0 through atoi and so counts as a
    // failed start.
    port_ = std::atoi(server_->ReadLine(kStateWaitMs).value_or("").c_str());
    if (port_ <= 0) error_ = "the FTP server did not start (is python3-pyftpdlib installed?)";
}

FtpServer::~FtpServer() {
    // server_ is empty when Python was missing, as the constructor returned before making it.
    if (server_) server_->Stop(SIGTERM);
}

std::string FtpServer::Url(const std::string& path) const {
    return "ftp://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace qvtest
