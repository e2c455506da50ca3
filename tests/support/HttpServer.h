// A small HTTP/1.0 server for tests, on 127.0.0.1 and a free port, serving
// texts by path from memory on a thread of its own, one connection at a
// time. It records the lines of every request it read. Modes shape its
// answers:
//   kNormal       200 with Content-Length, or 206 with Content-Range for a
//                 "Range: bytes=S-" or "bytes=S-E" request (416 when S lies
//                 beyond the text)
//   kMultipart    206 answers as multipart/byteranges bodies of one part
//   kIgnoreRange  always 200 with the whole text
//   kSplitHeader  the header goes out in two writes, split inside its end
//   kEarlyClose   the header, then half the body, then the connection closes
// A path with a query is served by its path alone unless it has a text of
// its own. A path without a text answers 404; SetAnswer gives a path a fixed status
// with a body (a 302 with a page, a 500). Requests in the proxy's form
// ("GET http://host:port/path HTTP/1.0") are served from their path.
// It is stopped when the object goes.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

class HttpServer {
public:
    enum class Mode { kNormal, kMultipart, kIgnoreRange, kSplitHeader, kEarlyClose };

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by path (which starts with '/').
    std::string Url(const std::string& path) const;

    void SetText(const std::string& path, const std::string& text);
    void AppendText(const std::string& path, const std::string& text);
    void SetAnswer(const std::string& path, int status, const std::string& body);
    void SetMode(Mode mode);

    // The lines of every request read so far (CR LF stripped, the empty
    // last line left out), oldest first.
    std::vector<std::vector<std::string>> Requests() const;
    // The body of every request read so far (by its Content-Length; empty
    // when none), in the order of Requests().
    std::vector<std::string> Bodies() const;
    void ClearRequests();

private:
    void Run();
    void Serve(int client);

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> texts_;
    std::map<std::string, std::pair<int, std::string>> answers_;
    Mode mode_ = Mode::kNormal;
    std::vector<std::vector<std::string>> requests_;
    std::vector<std::string> bodies_;
};

// The value of header name (case ignored, "Name: value") in request lines,
// or empty.
std::string HeaderOf(const std::vector<std::string>& request, const std::string& name);

}  // namespace qvtest
