// The web client of the monitor's URL, File and Log File probes, on libcurl:
// one transfer per call on an easy handle of its own, so that any number of
// threads fetch at once.
//
// Every transfer has a connect and a total time-out, follows no redirect,
// sends the credentials it is given only to the URL's own host (Basic over
// http:, USER and PASS over ftp:), never traces them (libcurl's verbose
// output stays off), and watches a stop flag. https: peers are verified
// against the system's store, or against the CA file named by the
// environment variable QUORVANE_CA_FILE.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qv::http {

// The process's one libcurl start (shared with the FTP client); true when
// libcurl is usable.
bool GlobalInit();

struct Request {
    std::string Url;  // http:, https: or ftp: (the scheme in any case)
    std::string User;  // sent only when not empty
    std::string Password;
    std::string Agent;  // the User-Agent of http: requests
    // http: HEAD; ftp: only the size and time of the file.
    bool HeadOnly = false;
    uint32_t ConnectTimeoutMs = 20000;
    uint32_t TotalTimeoutMs = 60000;
    const std::atomic<bool>* Stop = nullptr;
};

struct Response {
    // The transfer ran to its end (for http: whatever the status).
    bool Done = false;
    // The server answered at all (a status line or an FTP reply).
    bool Answered = false;
    long Status = 0;  // HTTP status, or the last FTP reply code
    bool HasTime = false;
    int64_t Time = 0;  // seconds since 1970 (Last-Modified, or the FTP file time)
    bool HasLength = false;
    uint64_t Length = 0;  // Content-Length, or the FTP file size
    std::string Error;  // libcurl's text of a failed transfer
};

// Body bytes as they arrive; answer false to end the transfer early (the
// response then counts as done).
using BodySink = std::function<bool(const char* bytes, size_t length)>;

Response Fetch(const Request& request, const BodySink& sink);

}  // namespace qv::http
