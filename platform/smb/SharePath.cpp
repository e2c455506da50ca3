#include "platform/smb/SharePath.h"

#include <vector>

namespace qv::smb {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Serves both as the test for server names and as the set of bytes that AppendEscaped leaves bare,
// so a change here affects both.
bool IsNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// "name" or "name:port"; false with why.
bool SplitServer(std::string_view text, SharePath* path, std::string* why) {
    std::string_view name = text;
    uint16_t port = 0;
    // Cut at the first colon; a second one falls among the digits and makes the port invalid.
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        name = text.substr(0, colon);
        const std::string_view digits = text.substr(colon + 1);
        uint32_t value = 0;
        // At most five digits keep an accepted value at 99999 or less, well within 32 bits.
        bool ok = !digits.empty() && digits.size() <= 5;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                ok = false;
                break;
            }
            value = value * 10 + static_cast<uint32_t>(c - '0');
        }
        // Port 0 is refused because 0 in SharePath means that no port was given. "srv:445" passes,
        // "srv:", "srv:0" and "srv:70000" do not.
        if (!ok || value == 0 || value > 65535) {
            *why = "the server's port is not a port number";
            return false;
        }
        port = static_cast<uint16_t>(value);
    }
    if (name.empty()) {
        *why = "the path names no server";
        return false;
    }
    // ServerUrl puts the name into the URL unescaped and relies on this check.
    for (char c : name) {
        if (!IsNameByte(c)) {
            *why = "the server name holds a character a server name cannot hold";
            return false;
        }
    }
    // Needed on its own, since dots pass the check above.
    if (name == "." || name == "..") {
        *why = "the path names no server";
        return false;
    }
    path->server.assign(name);
    path->port = port;
    return true;
}

// The components between separators, without empty and "." ones.
std::vector<std::string_view> Components(std::string_view text) {
    // The parts are views into text and hold only as long as its characters do.
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSeparator(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !IsSeparator(text[i])) ++i;
        const std::string_view part = text.substr(start, i - start);
        // A trailing separator leads to one last empty part, dropped here: "\a\\.\b\" gives "a"
        // and "b".
        if (!part.empty() && part != ".") parts.push_back(part);
    }
    return parts;
}

void AppendEscaped(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    for (char c : text) {
        if (IsNameByte(c) || c == '~') {
            out += c;
        } else {
            // Made unsigned so that bytes from 0x80 up give an index of 0 to 15. A space, 0x20,
            // becomes "%20".
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
}

std::string ServerUrl(const SharePath& path) {
    std::string url = "smb://" + path.server;
    if (path.port != 0) url += ":" + std::to_string(path.port);
    url += '/';
    return url;
}

}  // namespace

bool IsSharePath(std::string_view text) { return text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1]); }

bool ParseSharePath(std::string_view text, SharePath* path, std::string* why) {
    std::string ignored;
    // Lets the code below write a reason without asking each time whether the caller wants one.
    if (!why) why = &ignored;
    if (!path) return false;
    *path = SharePath{};
    if (!IsSharePath(text)) {
        *why = "not a share path";
        return false;
    }
    if (text.find('\0') != std::string_view::npos) {
        *why = "the path holds a zero byte";
        return false;
    }
    text.remove_prefix(2);
    size_t end = 0;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    if (!SplitServer(text.substr(0, end), path, why)) return false;
    const std::vector<std::string_view> parts = Components(text.substr(end));
    // Only whole components are compared, so "a..b" is allowed. This runs before the share is
    // stored.
    for (std::string_view part : parts) {
        if (part == "..") {
            *why = "the path may not hold \"..\"";
            return false;
        }
    }
    if (parts.empty()) {
        *why = "the path names no share";
        return false;
    }
    path->share.assign(parts[0]);
    for (size_t i = 1; i < parts.size(); ++i) {
        if (i > 1) path->rest += '/';
        path->rest.append(parts[i]);
    }
    return true;
}

bool ParseServerName(std::string_view text, SharePath* path, std::string* why) {
    std::string ignored;
    if (!why) why = &ignored;
    if (!path) return false;
    *path = SharePath{};
    // The leading separators are optional and trailing ones are dropped, so "\\srv\" and "srv"
    // give the same server. Text of separators alone ends up empty, which SplitServer refuses.
    if (IsSharePath(text)) text.remove_prefix(2);
    while (!text.empty() && IsSeparator(text.back())) text.remove_suffix(1);
    for (char c : text) {
        if (IsSeparator(c)) {
            *why = "a server name cannot hold a separator";
            return false;
        }
    }
    return SplitServer(text, path, why);
}

std::string SmbUrl(const SharePath& path) {
    std::string url = ServerUrl(path);
    if (path.share.empty()) return url;
    AppendEscaped(url, path.share);
    size_t i = 0;
    // Escapes the rest piece by piece so that its slashes stay bare. For "a b/c", i = 0 finds the
    // slash at 3 and adds "/a%20b"; i = 4 finds none, takes the end at 5 and adds "/c"; i = 6 ends
    // the loop.
    while (i <= path.rest.size() && !path.rest.empty()) {
        size_t slash = path.rest.find('/', i);
        if (slash == std::string::npos) slash = path.rest.size();
        url += '/';
        AppendEscaped(url, std::string_view(path.rest).substr(i, slash - i));
        i = slash + 1;
    }
    return url;
}

// Appended as it is, because AppendEscaped would turn "$" into "%24". The share and rest of the
// argument are not used.
std::string IpcUrl(const SharePath& server) { return ServerUrl(server) + "IPC$"; }

}  // namespace qv::smb
