// Bounded copies, path and URL splitting, separators and memory blocks of the
// suite library.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"

namespace {

// Both kinds count on any platform, so Windows and Unix paths can be mixed.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Copies at most size - 1 bytes and terminates: with size 4, "abcdef" gives n = 3. A null output
// is skipped, which lets callers of the parsers leave out parts.
void Put(char* out, size_t size, std::string_view text) {
    if (!out || size == 0) return;
    size_t n = std::min(text.size(), size - 1);
    if (n > 0) std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

void QVUI_BufCopy(char* destination, const char* source, size_t size) {
    Put(destination, size, source ? std::string_view(source) : std::string_view());
}

// Cuts drive, folder, name and extension as views into path and copies them at the end, so the
// outputs must not overlap the input. A non-null output needs QVUI_MAX_PATH bytes.
void QVUI_ParsePath(const char* path, char* drive, char* folder, char* name, char* extension) {
    std::string_view rest = path ? path : "";
    std::string_view driveText;
    if (rest.size() >= 2 && rest[1] == ':' && IsAsciiLetter(rest[0])) {
        driveText = rest.substr(0, 2);
        rest.remove_prefix(2);
    }
    size_t lastSeparator = rest.find_last_of("/\\");
    std::string_view folderText = lastSeparator == std::string_view::npos ? "" : rest.substr(0, lastSeparator + 1);
    std::string_view file = rest.substr(folderText.size());
    // Searching only the file part keeps folder dots out. The last dot counts: access.log.1 gives
    // "access.log" and "1", while .profile gives an empty name.
    size_t dot = file.rfind('.');
    std::string_view nameText = dot == std::string_view::npos ? file : file.substr(0, dot);
    std::string_view extensionText = dot == std::string_view::npos ? "" : file.substr(dot + 1);
    Put(drive, QVUI_MAX_PATH, driveText);
    Put(folder, QVUI_MAX_PATH, folderText);
    Put(name, QVUI_MAX_PATH, nameText);
    Put(extension, QVUI_MAX_PATH, extensionText);
}

void QVUI_ParseURL(const char* url, char* scheme, char* host, char* path, char* port) {
    std::string_view rest = url ? url : "";
    std::string_view schemeText, hostText, portText;
    size_t colon = rest.find("://");
    if (colon != std::string_view::npos && rest.find_first_of("/\\") > colon) {
        schemeText = rest.substr(0, colon);
        rest.remove_prefix(colon + 3);
        size_t end = rest.find_first_of("/\\");
        std::string_view authority = rest.substr(0, end);
        rest.remove_prefix(authority.size());
        // This must precede the port search: in user:pw@host the last colon would otherwise split
        // off "pw@host" as the port.
        size_t at = authority.rfind('@');  // user:password@host
        if (at != std::string_view::npos) authority.remove_prefix(at + 1);
        size_t portColon = authority.rfind(':');
        hostText = authority.substr(0, portColon);
        if (portColon != std::string_view::npos) portText = authority.substr(portColon + 1);
    }
    Put(scheme, QVUI_MAX_SCHEME, schemeText);
    Put(host, QVUI_MAX_PATH, hostText);
    Put(path, QVUI_MAX_PATH, rest);
    Put(port, QVUI_MAX_PATH, portText);
}

void QVUI_BuildURL(char* out, size_t size, const char* scheme, const char* host, const char* path) {
    std::string url = std::string(scheme ? scheme : "") + "://" + (host ? host : "");
    std::string_view tail = path ? path : "";
    if (!tail.empty() && !IsSeparator(tail.front())) url += '/';
    url += tail;
    Put(out, size, url);
}

namespace {

void EnsureEnd(char* path, char separator) {
    if (!path) return;
    size_t length = std::strlen(path);
    if (length > 0 && IsSeparator(path[length - 1])) return;
    // The separator and terminator need two bytes, so a path of QVUI_MAX_PATH - 1 characters stays
    // unchanged.
    if (length + 1 >= QVUI_MAX_PATH) return;
    path[length] = separator;
    path[length + 1] = '\0';
}

}  // namespace

void QVUI_EnsureEndSlash(char* path) { EnsureEnd(path, '/'); }
void QVUI_EnsureEndBackslash(char* path) { EnsureEnd(path, '\\'); }

// Removes one separator at most: "a//" becomes "a/", and "/" becomes empty.
void QVUI_StripEndSlash(char* path) {
    if (!path) return;
    size_t length = std::strlen(path);
    if (length > 0 && IsSeparator(path[length - 1])) path[length - 1] = '\0';
}

// Compares without regard to ASCII case or separator kind; null sorts before any string.
int QVUI_stricmpf(const char* a, const char* b) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    for (;; ++a, ++b) {
        int ca = IsSeparator(*a) ? '/' : qv::text::AsciiLower(static_cast<unsigned char>(*a));
        int cb = IsSeparator(*b) ? '/' : qv::text::AsciiLower(static_cast<unsigned char>(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

// The block is zero-filled, and a size of 0 still asks for one byte.
void* QVUI_MyAlloc(size_t size) { return std::calloc(1, size ? size : 1); }

// Added bytes are not zeroed. On failure the result is null and the old block stays allocated.
void* QVUI_MyRealloc(void* block, size_t size) { return std::realloc(block, size ? size : 1); }

void QVUI_MyFree(void* block) { std::free(block); }
