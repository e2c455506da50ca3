/*
 * Builds HTTP requests as text, sends them over a fresh loopback connection and splits the answer
 * into status, headers and body. Get and PostForm go through Request, which adds defaults the
 * caller did not name, and then through SendRaw, which takes any bytes, malformed ones too. The
 * answer ends when the server closes, so its Content-Length is not consulted.
 */
#include "tests/support/HttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace qvtest {

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// lowerName must be in lower case already, as only the line's side is lowered. The colon is part
// of the comparison, so "Hostile: x" does not count as "host".
bool Names(const std::vector<std::string>& extra, const std::string& lowerName) {
    for (const std::string& line : extra)
        if (Lower(line.substr(0, lowerName.size() + 1)) == lowerName + ":") return true;
    return false;
}

std::string Request(uint16_t port, const std::string& method, const std::string& path, const std::vector<std::string>& extra,
                    const std::string& body, bool form) {
    std::string out = method + " " + path + " HTTP/1.1\r\n";
    if (!Names(extra, "host")) out += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (form && !Names(extra, "origin")) out += "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\n";
    if (form && !Names(extra, "content-type")) out += "Content-Type: application/x-www-form-urlencoded\r\n";
    if (form && !Names(extra, "content-length")) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    for (const std::string& line : extra) {
        // "Name: " with nothing after it leaves the header out.
        const size_t colon = line.find(':');
        // "Origin: " thus does two things: Names finds it, so no default is added above, and here
        // the line itself is dropped.
        if (colon != std::string::npos && line.find_first_not_of(' ', colon + 1) == std::string::npos) continue;
        out += line + "\r\n";
    }
    // Connection: close asks the server to end the connection, which is how SendRaw sees the end
    // of the answer.
    out += "Connection: close\r\n\r\n" + body;
    return out;
}

}  // namespace

std::string HttpAnswer::Header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

HttpAnswer SendRaw(uint16_t port, const std::string& request, bool shutdownWrite) {
    HttpAnswer answer;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return answer;
    // The 20 s bound holds for each recv, not for the whole answer; when it passes, recv fails and
    // what came so far is parsed.
    timeval timeout{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return answer;
    }
    size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test process.
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may refuse before it read everything
        sent += static_cast<size_t>(n);
    }
    if (shutdownWrite) ::shutdown(fd, SHUT_WR);
    std::string raw;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        raw.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    const size_t headEnd = raw.find("\r\n\r\n");
    if (raw.compare(0, 5, "HTTP/") != 0 || headEnd == std::string::npos) return answer;
    // For "HTTP/1.1 404 Not Found" atoi starts after the first space and stops at the next: 404.
    answer.status = std::atoi(raw.c_str() + raw.find(' ') + 1);
    size_t line = raw.find("\r\n") + 2;
    while (line < headEnd) {
        size_t end = raw.find("\r\n", line);
        std::string header = raw.substr(line, end - line);
        size_t colon = header.find(':');
        if (colon != std::string::npos) {
            std::string value = header.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            // A header that comes twice keeps its last value.
            answer.headers[Lower(header.substr(0, colon))] = value;
        }
        line = end + 2;
    }
    answer.body = raw.substr(headEnd + 4);
    return answer;
}

HttpAnswer Get(uint16_t port, const std::string& path, const std::vector<std::string>& extra) {
    return SendRaw(port, Request(port, "GET", path, extra, {}, false));
}

HttpAnswer PostForm(uint16_t port, const std::string& path, const std::string& body, const std::vector<std::string>& extra) {
    return SendRaw(port, Request(port, "POST", path, extra, body, true));
}

std::string FormEscape(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // unsigned char keeps bytes above 127 valid for isalnum and as table indexes; a space, 0x20,
    // becomes "%20".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

}  // namespace qvtest
