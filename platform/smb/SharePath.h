// Paths on network shares and the smb: URLs that name them.
//
// A share path begins with two separators and names a server, a share and a
// path inside the share: "\\server\share\rest", "//server/share/rest" or any
// mix of '\' and '/'. It becomes "smb://server/share/rest". The server may
// carry a port ("\\server:1445\share"); without one the client's default
// (445) is used.
//
// Checked before anything connects: a path without a server or a share name
// is refused, and so is any ".." component (a path may not climb out of its
// share). A server part that would read as something else in a URL (user
// information with '@' or ';', a query, an escape) is refused too, so
// credentials can never travel in a path. Bytes of the share and the rest
// other than letters, digits, "-._~" and the separators are percent-escaped
// in the URL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::smb {

// Whether text begins with two separators ('\' or '/', in any mix).
bool IsSharePath(std::string_view text);

struct SharePath {
    std::string server;  // name or IPv4 address, as written
    uint16_t port = 0;   // 0: the default port
    std::string share;   // empty only for a server alone (ParseServerName)
    std::string rest;    // components joined by '/', no leading or trailing separator
};

// Splits a share path. False, with why (a short English text that never
// holds more of the path than its server name), when the path is not a
// share path or is refused as above. Empty components ("\\s\sh\\a") are
// dropped, and so are "." components.
bool ParseSharePath(std::string_view text, SharePath* path, std::string* why);

// A server name as the network-server monitors give it: with or without two
// leading separators, optionally with ":port", nothing after it. False, with
// why, when it is empty or malformed.
bool ParseServerName(std::string_view text, SharePath* path, std::string* why);

// "smb://server[:port]/share/rest" (the share and rest escaped); for a path
// without a share, "smb://server[:port]/".
std::string SmbUrl(const SharePath& path);

// "smb://server[:port]/IPC$": where the connection test of a server goes.
std::string IpcUrl(const SharePath& server);

}  // namespace qv::smb
