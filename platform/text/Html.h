// Text for an HTML page: the five characters that could end a text or an
// attribute ('&', '<', '>', '"' and '\'') written as entities. Every page
// writer of the host and the engines escapes through this.
#pragma once

#include <string>
#include <string_view>

namespace qv::text {

inline void AppendHtmlEscaped(std::string* out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': *out += "&amp;"; break;
            case '<': *out += "&lt;"; break;
            case '>': *out += "&gt;"; break;
            case '"': *out += "&quot;"; break;
            case '\'': *out += "&#39;"; break;
            default: *out += c;
        }
    }
}

inline std::string HtmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    AppendHtmlEscaped(&out, text);
    return out;
}

}  // namespace qv::text
