/*
 * Serves canned answers on a loopback port from one thread, with modes that ignore ranges, split
 * the header or cut the transfer short. Run accepts a connection and Serve handles it to its end
 * before the next is accepted. The texts, answers, mode and recorded requests are shared with the
 * test's thread and guarded by mutex_; Serve copies what it needs under the lock and talks to the
 * client outside it. A byte in the wake_ pipe ends the thread, which the destructor joins before
 * it closes the descriptors.
 */
#include "tests/support/HttpServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace qvtest {

namespace {

void WriteAll(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

std::string Reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    default: return "Error";
    }
}

}  // namespace

// The name matches whatever its case and must be followed at once by ':', so "Range" does not find
// "Range-Unit: x". The first match wins; a missing header and an empty one both give an empty
// string.
std::string HeaderOf(const std::vector<std::string>& request, const std::string& name) {
    for (const std::string& line : request)
        if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
            line[name.size()] == ':')
            return line.substr(line.find_first_not_of(' ', name.size() + 1) == std::string::npos
                                   ? line.size()
                                   : line.find_first_not_of(' ', name.size() + 1));
    return {};
}

HttpServer::HttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::pipe(wake_) != 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname writes the choice back into address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    // The thread starts last, when listener_, wake_ and port_ are set; after an early return it is
    // not joinable and the destructor skips the wake-up.
    thread_ = std::thread([this] { Run(); });
}

HttpServer::~HttpServer() {
    if (thread_.joinable()) {
        char byte = 1;
        // poll in Run waits without a time limit, so join could hang without this byte. A request
        // being served is finished first.
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &byte, 1);
        thread_.join();
    }
    if (listener_ >= 0) ::close(listener_);
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

std::string HttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpServer::SetText(const std::string& path, const std::string& text) {
    std::lock_guard lock(mutex_);
    texts_[path] = text;
}

void HttpServer::AppendText(const std::string& path, const std::string& text) {
    std::lock_guard lock(mutex_);
    texts_[path] += text;
}

void HttpServer::SetAnswer(const std::string& path, int status, const std::string& body) {
    std::lock_guard lock(mutex_);
    answers_[path] = {status, body};
}

void HttpServer::SetMode(Mode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

std::vector<std::vector<std::string>> HttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> HttpServer::Bodies() const {
    std::lock_guard lock(mutex_);
    return bodies_;
}

// Both lists are emptied under one lock, as entry i of one belongs to entry i of the other.
void HttpServer::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    bodies_.clear();
}

void HttpServer::Run() {
    for (;;) {
        pollfd polls[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(polls, 2, -1) < 0) continue;
        if (polls[1].revents) return;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Serve(client);
        ::close(client);
    }
}

void HttpServer::Serve(int client) {
    // The request: up to its empty line (5 s at most).
    std::string text;
    // One deadline covers head and body together; the 100 ms polls let it be checked while nothing
    // comes.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (text.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos || end == at) break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    // The body, when the request announces one.
    std::string received;
    if (size_t end = text.find("\r\n\r\n"); end != std::string::npos) {
        received = text.substr(end + 4);
        // Without the header strtoul gets an empty string and gives 0: nothing more is read, and
        // resize drops any bytes that came after the head.
        const size_t length = std::strtoul(HeaderOf(lines, "Content-Length").c_str(), nullptr, 10);
        while (received.size() < length && std::chrono::steady_clock::now() < deadline) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[4096];
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received.append(buffer, static_cast<size_t>(n));
        }
        received.resize(std::min(received.size(), length));
    }
    Mode mode;
    std::string path, body;
    int status = 200;
    bool found = false;
    {
        // The request is recorded before the answer goes out, so a test that has its answer finds
        // the request in Requests().
        std::lock_guard lock(mutex_);
        requests_.push_back(lines);
        bodies_.push_back(received);
        mode = mode_;
        if (!lines.empty()) {
            // "GET /a?x=1 HTTP/1.1" leaves "/a?x=1". A client that uses a proxy sends the full URL
            // instead, which is cut to its path below.
            std::string target = lines[0].substr(lines[0].find(' ') + 1);
            target = target.substr(0, target.find(' '));
            if (target.rfind("http://", 0) == 0) {
                size_t slash = target.find('/', 7);
                target = slash == std::string::npos ? "/" : target.substr(slash);
            }
            path = target;
        }
        // A path with a query that has no text of its own is served by its
        // path alone.
        if (!answers_.count(path) && !texts_.count(path) && path.find('?') != std::string::npos)
            path.resize(path.find('?'));
        // An entry from SetAnswer wins over a text set for the same path.
        if (auto answer = answers_.find(path); answer != answers_.end()) {
            status = answer->second.first;
            body = answer->second.second;
            found = true;
        } else if (auto file = texts_.find(path); file != texts_.end()) {
            body = file->second;
            found = true;
        }
    }
    std::string header;
    if (!found) {
        status = 404;
        body = "<html><title>Not here</title></html>\n";
    }
    std::string range = HeaderOf(lines, "Range");
    std::string extra;
    if (found && status == 200 && !range.empty() && mode != Mode::kIgnoreRange && range.rfind("bytes=", 0) == 0) {
        uint64_t size = body.size();
        char* end = nullptr;
        uint64_t first = std::strtoull(range.c_str() + 6, &end, 10);
        uint64_t last = size ? size - 1 : 0;
        // With 10 bytes, "bytes=2-4" gives first 2 and last 4, so 3 bytes as 2-4/10; "bytes=5-"
        // keeps last at 9, and "bytes=2-99" is cut to 9.
        if (*end == '-' && end[1]) last = std::min<uint64_t>(std::strtoull(end + 1, nullptr, 10), last);
        // An empty body has size 0, so a byte range on it is answered with 416, as is "bytes=10-"
        // on 10 bytes.
        if (first >= size || last < first) {
            status = 416;
            extra = "Content-Range: bytes */" + std::to_string(size) + "\r\n";
            body.clear();
        } else {
            status = 206;
            std::string contentRange =
                "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size);
            std::string part = body.substr(first, last - first + 1);
            // The range moves into the part's own head here; Content-Length is worked out later
            // and so counts the boundaries as well.
            if (mode == Mode::kMultipart) {
                extra = "Content-Type: multipart/byteranges; boundary=QVPART\r\n";
                body = "\r\n--QVPART\r\nContent-Type: text/plain\r\n" + contentRange + "\r\n\r\n" + part +
                       "\r\n--QVPART--\r\n";
            } else {
                extra = contentRange + "\r\n";
                body = part;
            }
        }
    }
    header = "HTTP/1.0 " + std::to_string(status) + " " + Reason(status) + "\r\nServer: qvtest\r\n" + extra +
             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    if (mode == Mode::kSplitHeader) {
        // The header ends in "\r\n\r\n"; holding back 3 bytes ends the first piece after the first
        // "\r", so the client may meet the end mark in two reads.
        WriteAll(client, header.substr(0, header.size() - 3));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        WriteAll(client, header.substr(header.size() - 3) + body);
    } else if (mode == Mode::kEarlyClose) {
        // Content-Length still names the full size: for a body of 11 bytes the client is promised
        // 11 and gets 5.
        WriteAll(client, header + body.substr(0, body.size() / 2));
    } else {
        WriteAll(client, header + body);
    }
    ::shutdown(client, SHUT_WR);
    // Let the client read everything before the socket goes.
    char sink[256];
    // Closing a socket with unread input can reset the connection and lose the answer. The loop
    // ends when the client closes or stays silent for 1 s.
    pollfd p{client, POLLIN, 0};
    while (::poll(&p, 1, 1000) > 0 && ::recv(client, sink, sizeof sink, 0) > 0) {
    }
}

}  // namespace qvtest
