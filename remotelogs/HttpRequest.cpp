/*
 * Turns plain values into the text of a GET request, without I/O or shared state. A caller makes
 * the range with HeadRange or ResumeRange and the credentials with BasicCredentials, puts them
 * into HttpRequestParts, and BuildHttpRequest writes the lines in their fixed order.
 */
#include "remotelogs/HttpRequest.h"

#include "common/Base64.h"

ZAN_NAMESPACE_BEGIN

std::string HostAndPort(const std::string& host, int32_t port) {
    // A port of 0 or less counts as not given and is left out like 80.
    if (port == 80 || port <= 0) return host;
    return host + ":" + std::to_string(port);
}

std::string BasicCredentials(const std::string& user, const std::string& password) {
    if (user.empty()) return {};
    return qv::Base64Encode(user + ":" + password);
}

std::string HeadRange(uint64_t localSize) {
    // Below 1024 the subtraction would wrap around, so the bound stays 0. A size of 5000 gives
    // 3976, which is also where ResumeRange starts: the two ranges share that byte.
    uint64_t end = localSize >= kResumeOverlap ? localSize - kResumeOverlap : 0;
    return "bytes=0-" + std::to_string(end);
}

std::string ResumeRange(uint64_t localSize) {
    uint64_t start = localSize >= kResumeOverlap ? localSize - kResumeOverlap : 0;
    return "bytes=" + std::to_string(start) + "-";
}

std::string BuildHttpRequest(const HttpRequestParts& parts) {
    std::string host = HostAndPort(parts.host, parts.port);
    std::string text;
    text.reserve(256 + parts.path.size() + parts.credentials.size());
    auto line = [&text](const std::string& name, const std::string& value) {
        text += name;
        text += value;
        text += "\r\n";
    };
    // A proxy needs the absolute address in the request line; its Host line is sent whatever
    // hostLine says.
    if (parts.viaProxy) {
        line("GET http://" + host, parts.path + " HTTP/1.0");
        line("Host: ", host);
        if (!parts.proxyCredentials.empty()) line("Proxy-Authorization: Basic ", parts.proxyCredentials);
    } else {
        line("GET ", parts.path + " HTTP/1.0");
        if (parts.hostLine) line("Host: ", host);
    }
    if (!parts.range.empty()) line("Range: ", parts.range);
    if (!parts.userAgent.empty()) line("User-Agent: ", parts.userAgent);
    if (!parts.referrer.empty()) line("Referrer: ", parts.referrer);
    if (!parts.from.empty()) line("From: ", parts.from);
    if (!parts.credentials.empty()) line("Authorization: Basic ", parts.credentials);
    text += "Accept: */*\r\nAccept: image/gif\r\nAccept: image/x-xbitmap\r\nAccept: image/jpeg\r\n\r\n";
    return text;
}

ZAN_NAMESPACE_END
