// A throw-away SMTP sink for tests: Debian's Python (/usr/bin/python3 with
// python3-aiosmtpd, never the first python3 on PATH) on 127.0.0.1 and a free
// port, writing each message it takes into a folder; chosen recipients can be
// refused. It is stopped when the object goes (or with Stop).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qvtest {

class BackgroundProgram;

class SmtpSink {
public:
    struct Options {
        std::string folder;               // where messages go; must exist
        std::vector<std::string> refuse;  // recipients answered "550 refused"
    };
    // One message taken: its envelope recipients and its text as received.
    struct Mail {
        std::vector<std::string> to;
        std::string text;
    };

    explicit SmtpSink(const Options& options);
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    bool ok() const { return port_ > 0; }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    // "127.0.0.1:PORT".
    std::string Server() const;
    // Ends the server (the port then refuses connections).
    void Stop();
    // The messages taken so far, in arrival order.
    std::vector<Mail> Messages() const;

private:
    Options options_;
    std::unique_ptr<BackgroundProgram> server_;
    int port_ = 0;
    std::string error_;
};

}  // namespace qvtest
