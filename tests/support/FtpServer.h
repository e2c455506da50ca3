// A throw-away FTP server for tests: Debian's Python (/usr/bin/python3 with
// python3-pyftpdlib, never the first python3 on PATH) serving a folder to one
// user with a password, on 127.0.0.1 and a free port. It is stopped when the
// object goes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace qvtest {

class BackgroundProgram;

class FtpServer {
public:
    struct Options {
        std::string root;                // the folder served; must exist
        std::string user = "logs";
        std::string password = "pw-4-tests";
        size_t stallAfter = 0;           // >0: a download sends this many bytes at most, then hangs
    };

    explicit FtpServer(const Options& options);
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    // True once the server listens; error() says why it does not.
    bool ok() const { return port_ > 0; }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    const Options& options() const { return options_; }
    // "ftp://127.0.0.1:PORT" followed by path (which starts with '/').
    std::string Url(const std::string& path) const;

private:
    Options options_;
    std::unique_ptr<BackgroundProgram> server_;
    int port_ = 0;
    std::string error_;
};

}  // namespace qvtest
