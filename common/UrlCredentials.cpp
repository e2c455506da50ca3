#include "common/UrlCredentials.h"

#include "platform/text/Ascii.h"

namespace qv {
namespace {

bool IsSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

using qv::text::HexValue;

// "%XX" escapes decoded; a '%' not followed by two hex digits stays.
std::string PercentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The '@' ending the credentials of a URL whose host part begins at
// hostStart, or npos when it has none.
size_t CredentialsEnd(std::string_view text, size_t hostStart) {
    size_t pathStart = text.find_first_of("/\\", hostStart);
    std::string_view authority =
        text.substr(hostStart, pathStart == std::string_view::npos ? std::string_view::npos : pathStart - hostStart);
    size_t at = authority.rfind('@');
    return at == std::string_view::npos ? at : hostStart + at;
}

// The start of the scheme ending at the "://" at sep, or npos when none.
size_t SchemeStart(std::string_view text, size_t sep) {
    size_t start = sep;
    while (start > 0 && IsSchemeChar(text[start - 1])) --start;
    return start < sep ? start : std::string_view::npos;
}

}  // namespace

UrlParts SplitUrlCredentials(std::string_view url) {
    UrlParts parts;
    size_t sep = url.find("://");
    if (sep == std::string_view::npos || SchemeStart(url, sep) != 0) {
        parts.url.assign(url);
        return parts;
    }
    size_t hostStart = sep + 3;
    size_t at = CredentialsEnd(url, hostStart);
    if (at == std::string_view::npos) {
        parts.url.assign(url);
        return parts;
    }
    std::string_view credentials = url.substr(hostStart, at - hostStart);
    size_t colon = credentials.find(':');
    parts.user = PercentDecoded(credentials.substr(0, colon));
    if (colon != std::string_view::npos) {
        parts.hasPassword = true;
        parts.password = PercentDecoded(credentials.substr(colon + 1));
    }
    parts.url.assign(url.substr(0, hostStart));
    parts.url.append(url.substr(at + 1));
    return parts;
}

std::string HideUrlPasswords(std::string_view text) {
    std::string out;
    size_t done = 0;
    for (size_t sep = text.find("://"); sep != std::string_view::npos; sep = text.find("://", sep + 3)) {
        if (SchemeStart(text, sep) == std::string_view::npos) continue;
        size_t hostStart = sep + 3;
        // The credentials of a URL end before any blank: a message may go on
        // after the URL.
        size_t end = text.find_first_of(" \t\r\n\"'<>", hostStart);
        std::string_view url = text.substr(0, end);
        size_t at = CredentialsEnd(url, hostStart);
        if (at == std::string_view::npos) continue;
        size_t colon = text.find(':', hostStart);
        if (colon == std::string_view::npos || colon > at) continue;
        out.append(text.substr(done, colon + 1 - done));
        out += "***";
        done = at;
    }
    out.append(text.substr(done));
    return out;
}

}  // namespace qv
