// A plain HTTP/1.1 client for tests of the program's own web pages: it
// writes a request exactly as given (any Host, Origin or length, or none)
// to 127.0.0.1 and reads the answer until the server closes. No name is
// looked up and nothing but the loopback address is reached.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qvtest {

struct HttpAnswer {
    int status = 0;  // 0: no answer (connection refused or closed early)
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string Header(const std::string& lowerName) const;
};

// Sends raw bytes (a whole request, or only its head) to 127.0.0.1:port and
// reads the answer; shutdownWrite closes the sending side first.
HttpAnswer SendRaw(uint16_t port, const std::string& request, bool shutdownWrite = true);

// A request with "Host: 127.0.0.1:PORT" unless extra headers give another
// Host ("Host: " with an empty value leaves it out), and Connection: close.
// extra: whole header lines without the line end.
HttpAnswer Get(uint16_t port, const std::string& path, const std::vector<std::string>& extra = {});
// A form post (application/x-www-form-urlencoded) with "Origin:
// http://127.0.0.1:PORT" unless the extra headers give one ("Origin: "
// with an empty value leaves it out).
HttpAnswer PostForm(uint16_t port, const std::string& path, const std::string& body, const std::vector<std::string>& extra = {});

// Percent-escapes a form value.
std::string FormEscape(const std::string& text);

}  // namespace qvtest
