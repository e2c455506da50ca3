/*
 * Splits a web-log path into a protocol code and the text after its prefix, and joins the two
 * again, both by the table kSchemes. ComposeWebLogPath gets its prefix from WebLogPrefix.
 * ServerList_FromWebLogPath takes the split made by WebLogProtocol and adds a server entry from
 * it.
 */
#include "profile/WebLogSource.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "profile/ServerList.h"
#include "zanthor/LogSource.h"

ZAN_NAMESPACE_BEGIN

namespace {

struct WebLogScheme {
    const char* prefix;
    int32_t code;
};

// In the order they are tested.
constexpr WebLogScheme kSchemes[] = {
    {"http://", LOG_PROTOCOL_HTTP},
    {"ftp://", LOG_PROTOCOL_FTP},
    {"file:///", LOG_PROTOCOL_FILE},
    {"odbc://", LOG_PROTOCOL_ODBC},
};

}  // namespace

const char* WebLogPrefix(int32_t code) {
    for (const WebLogScheme& scheme : kSchemes)
        if (scheme.code == code) return scheme.prefix;
    return "file:///";
}

int32_t WebLogProtocol(const char* path, const char** rest) {
    if (!path) path = "";
    for (const WebLogScheme& scheme : kSchemes) {
        size_t length = std::strlen(scheme.prefix);
        if (strncasecmp(path, scheme.prefix, length) == 0) {
            if (rest) *rest = path + length;
            return scheme.code;
        }
    }
    if (rest) *rest = path;
    return LOG_PROTOCOL_FILE;
}

bool ComposeWebLogPath(int32_t code, const char* path, char* out, size_t size) {
    if (!path || !out || size == 0) return false;
    std::string text = std::string(WebLogPrefix(code)) + path;
    if (text.size() + 1 > size) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

bool ServerList_FromWebLogPath(ServerList* list, const char* webLogPath, const char* user, const char* password) {
    if (!list || !webLogPath || !*webLogPath) return true;
    const char* rest = nullptr;
    int32_t code = WebLogProtocol(webLogPath, &rest);
    if (const char* further = std::strstr(rest, "://")) {
        rest = further + 3;
        if (*rest == '/') ++rest;
    }
    uint32_t before = ServerList_Count(list);
    list->Protocol = code;
    // Success means that AddServer's result exceeds the count taken before the call. The list's
    // protocol has already changed by then, even if no entry is made.
    return ServerList_AddServer(list, kWebLogServerName, rest, user ? user : "", password ? password : "") > before;
}

ZAN_NAMESPACE_END
