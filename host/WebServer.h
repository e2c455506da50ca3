// The host's local web server: pages for a person on this machine, served
// on 127.0.0.1 only (libmicrohttpd), on the given port or a free one.
//
// The rules every request passes before a page handler sees it (a local
// interface that can change monitoring must not be reachable from another
// machine or from another site open in the same browser):
//   - the Host header names the loopback address and the port
//     ("127.0.0.1:PORT" or "localhost:PORT"), else 403 (no DNS rebinding);
//   - the path starts with /s/TOKEN/, where TOKEN is 32 random bytes made
//     at start (64 hexadecimal digits), else 404; the token is compared in
//     constant time and never written to any log;
//   - a POST comes from a page of this server (its Origin, or without one
//     its Referer, names this address) and returns the server's CSRF token
//     in its form field "csrf" (compared in constant time), else 403; only
//     application/x-www-form-urlencoded bodies are read, and a body larger
//     than the limit is refused with 413 before it is read whole.
// Every answer carries the security headers (a content security policy
// without scripts, no framing, no caching, same-origin referrers).
//
// The page handler runs on the server's connection threads (one per
// connection), so it may wait; it must be safe to call from several threads
// at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

namespace quorvane {

using FormFields = std::vector<std::pair<std::string, std::string>>;

struct WebRequest {
    std::string method;  // GET, HEAD or POST
    std::string path;    // after the token, starting with "/"
    FormFields query;    // the URL's arguments
    FormFields form;     // a POST's fields, in order (the CSRF field included)
    std::string base;    // "/s/TOKEN": what every link of a page starts with
    std::string csrf;    // the value each form returns in its "csrf" field

    // The first value of a field ("" when none).
    std::string Query(const std::string& name) const;
    std::string Form(const std::string& name) const;
};

struct WebResponse {
    int status = 200;
    std::string body;
    std::string contentType = "text/html; charset=utf-8";
    // For a redirect (303): a path under the token ("/w/3"), or empty.
    std::string location;

    static WebResponse Redirect(std::string path);
    // A small page saying what went wrong, with a link to the main page; a
    // 503 (busy) page goes to the main page by itself after two seconds.
    static WebResponse Error(int status, const std::string& base, const std::string& message);
};

class WebServer {
public:
    using Handler = std::function<WebResponse(const WebRequest&)>;

    // The largest POST body read (bytes).
    static constexpr size_t kBodyLimit = 64 * 1024;

    explicit WebServer(Handler handler);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Listens on 127.0.0.1 at the port (0: a free one). False with the
    // reason in *error when the port is taken or the random source fails.
    bool Start(uint16_t port, std::string* error);
    // Ends every connection; the handler is not called after it returns.
    void Stop();

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT/s/TOKEN/", the address to open.
    std::string Address() const;
    const std::string& token() const { return token_; }
    const std::string& csrf() const { return csrf_; }

    // The answer to a request as the connection thread gives it; public so
    // that the rules can be read in one place.
    struct Incoming;
    WebResponse Answer(const Incoming& request) const;

private:
    static int Access(void* self, MHD_Connection* connection, const char* url, const char* method,
                      const char* version, const char* uploadData, size_t* uploadSize, void** state);
    static void Completed(void* self, MHD_Connection* connection, void** state, int reason);
    int Send(MHD_Connection* connection, const WebResponse& response) const;

    Handler handler_;
    MHD_Daemon* daemon_ = nullptr;
    uint16_t port_ = 0;
    std::string token_;
    std::string csrf_;
};

// Text for HTML, with & < > " ' written as entities.
std::string HtmlEscape(const std::string& text);
// Two texts compared in a time that depends only on their lengths.
bool SameSecret(const std::string& a, const std::string& b);
// An application/x-www-form-urlencoded body (or a query) as fields; false
// for a bad %-escape.
bool ParseFormBody(const std::string& body, FormFields* fields);
// A text as a value of a URL's query: letters, digits and - . _ / as they
// stand, every other byte as %XX (so no text can end the value, add an
// argument or break a header line).
std::string PercentEncoded(const std::string& text);

}  // namespace quorvane
