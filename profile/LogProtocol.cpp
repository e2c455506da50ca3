/*
 * Recognises log source texts by their prefix and cuts them into parts, without keeping any state.
 * Naming, detecting, skipping and splitting share one set of prefix constants, so they agree on
 * the spelling. SplitLogURL deals with local paths and ODBC texts first; only http and ftp texts
 * reach the scan for host and port at its end.
 */
#include "profile/LogProtocol.h"

#include <cstring>

#include "foundation/StringHelpers.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kFilePrefix = "file:///";
constexpr const char* kFtpPrefix = "ftp://";
constexpr const char* kHttpPrefix = "http://";
constexpr const char* kOdbcPrefix = "odbc:";
constexpr const char* kUnknownPrefix = "unkProtocol://";

// The port behind a ":" of a URL: its leading digits, 0 when there are none
// or they do not make a port number.
int32_t ReadPort(std::string_view text) {
    int32_t port = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        port = port * 10 + (text[i] - '0');
        // Tested after each digit, so port is at most 65535 before the next step and the product
        // cannot overflow. "99999" passes 9999, reaches 99999 and gives 0.
        if (port > 65535) return 0;
    }
    return port;
}

}  // namespace

// The results are constants that live as long as the program; the caller must not free them.
const char* GetProtocolPrefix(int32_t code) {
    switch (code) {
    case LOG_PROTOCOL_FILE: return kFilePrefix;
    case LOG_PROTOCOL_FTP: return kFtpPrefix;
    case LOG_PROTOCOL_HTTP: return kHttpPrefix;
    case LOG_PROTOCOL_ODBC: return kOdbcPrefix;
    default: return kUnknownPrefix;
    }
}

int32_t DetectProtocol(const char* text) {
    if (!text) return LOG_PROTOCOL_FILE;
    // Built only after the null test, as a string_view must not be made from a null pointer.
    std::string_view view = text;
    if (qv::text::StartsWithNoCase(view, kOdbcPrefix)) return LOG_PROTOCOL_ODBC;
    if (qv::text::StartsWithNoCase(view, kFilePrefix)) return LOG_PROTOCOL_FILE;
    if (qv::text::StartsWithNoCase(view, kHttpPrefix)) return LOG_PROTOCOL_HTTP;
    if (qv::text::StartsWithNoCase(view, kFtpPrefix)) return LOG_PROTOCOL_FTP;
    return LOG_PROTOCOL_FILE;
}

// The result points into the caller's text and lives only as long as that does. At most one prefix
// is skipped.
const char* SkipProtocolPrefix(const char* text) {
    if (!text) return nullptr;
    std::string_view view = text;
    for (const char* prefix : {kOdbcPrefix, kFilePrefix, kHttpPrefix, kFtpPrefix})
        if (qv::text::StartsWithNoCase(view, prefix)) return text + std::strlen(prefix);
    return text;
}

int32_t SplitLogURL(std::string& path, const char* url, std::string* host, int32_t* port) {
    if (host) host->clear();
    if (port) *port = 0;
    std::string_view text = url ? url : "";

    // Can come before the prefix tests because no prefix has a colon or backslash as its second
    // character. "c:\a.log" is caught by its colon, "\\server\a" by its second backslash.
    if ((text.size() >= 2 && (text[1] == ':' || text[1] == '\\')) || text.starts_with("..")) {
        path.assign(text);
        return LOG_PROTOCOL_FILE;
    }
    if (qv::text::StartsWithNoCase(text, kOdbcPrefix)) {
        path.assign(text);
        return LOG_PROTOCOL_ODBC;
    }
    if (qv::text::StartsWithNoCase(text, kFilePrefix)) {
        path.assign(text.substr(std::strlen(kFilePrefix)));
        // Only a drive bar turns the slashes: "d|/a/b" becomes "d:\a\b", while "logs/a.log" stays
        // as it is.
        if (path.size() >= 2 && path[1] == '|') {
            path[1] = ':';
            for (char& c : path)
                if (c == '/') c = '\\';
        }
        return LOG_PROTOCOL_FILE;
    }

    int32_t code;
    int32_t defaultPort;
    if (qv::text::StartsWithNoCase(text, kHttpPrefix)) {
        code = LOG_PROTOCOL_HTTP;
        defaultPort = 80;
        text.remove_prefix(std::strlen(kHttpPrefix));
    } else if (qv::text::StartsWithNoCase(text, kFtpPrefix)) {
        code = LOG_PROTOCOL_FTP;
        defaultPort = 21;
        text.remove_prefix(std::strlen(kFtpPrefix));
    } else {
        // No host to split off: a local path as it stands (an absolute path
        // keeps its leading separator, a relative one its first folder).
        path.assign(text);
        return LOG_PROTOCOL_FILE;
    }

    int32_t portNumber = defaultPort;
    std::string_view hostText = text;
    // Stands for URLs that end after the host or the port; a separator found below replaces it.
    path = "/";
    size_t stop = text.find_first_of(":/\\");
    if (stop != std::string_view::npos) {
        hostText = text.substr(0, stop);
        if (text[stop] == ':') {
            // A colon gives up the default port even without digits, so "h:/a" gives 0, not 80.
            // For "h:8080/logs" the scan stops at index 1, reads 8080, then finds the separator at
            // index 6 and takes "/logs" as the path.
            portNumber = ReadPort(text.substr(stop + 1));
            size_t separator = text.find_first_of("/\\", stop + 1);
            if (separator != std::string_view::npos) path.assign(text.substr(separator));
        } else {
            path.assign(text.substr(stop));
        }
    }
    if (host) host->assign(hostText);
    if (port) *port = portNumber;
    return code;
}

ZAN_NAMESPACE_END
