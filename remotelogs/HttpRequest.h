// The HTTP/1.0 GET requests the engine sends: a log download (whole, its
// head, or its resumption), a page title and the host's own GET
// (ZAN_HTTP_Get). The request is one text, built whole before it is sent;
// it grows with its URL and credentials (no fixed buffer to overflow).
//
// Lines, each ending in CR LF:
//   "GET <path> HTTP/1.0", or through a proxy "GET http://<host><path> HTTP/1.0"
//   "Host: <host>"                  (see hostLine)
//   "Proxy-Authorization: Basic <base64>"   through a proxy, when set
//   "Range: <range>"                when set
//   "User-Agent: <agent>"           when set
//   "Referrer: <referrer>"          when set (the header name as the system
//                                   has always spelled it)
//   "From: <address>"               when set
//   "Authorization: Basic <base64>" when credentials are set
//   "Accept: */*", "Accept: image/gif", "Accept: image/x-xbitmap",
//   "Accept: image/jpeg", and an empty line.
// <host> carries ":<port>" whenever the port is not 80, in the proxy's
// request line and in the Host line, so that a proxy or a server with
// virtual hosts on another port is asked for the right resource.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct HttpRequestParts {
    std::string host;
    int32_t port = 80;
    std::string path = "/";  // begins with "/"
    bool viaProxy = false;
    std::string proxyCredentials;  // Base64 of the proxy's "user:password", or empty
    // Without a proxy: whether the Host line is sent (log downloads and
    // titles send it; ZAN_HTTP_Get sends it through a proxy only).
    bool hostLine = true;
    std::string range;  // "bytes=..." or empty
    std::string userAgent;
    std::string referrer;
    std::string from;
    std::string credentials;  // Base64 of "user:password", or empty
};

// The request text of parts.
std::string BuildHttpRequest(const HttpRequestParts& parts);

// "host", or "host:port" when port is not 80.
std::string HostAndPort(const std::string& host, int32_t port);

// Base64 of "user:password", or empty when user is empty.
std::string BasicCredentials(const std::string& user, const std::string& password);

// The ranges of a log download, from the size of the local copy (which is
// at least 1024 bytes): its head "bytes=0-<localSize-1024>" and its
// resumption "bytes=<localSize-1024>-", 64-bit numbers.
std::string HeadRange(uint64_t localSize);
std::string ResumeRange(uint64_t localSize);

// The size of the tail that a resumption compares.
inline constexpr uint64_t kResumeOverlap = 1024;

ZAN_NAMESPACE_END
