/*
 * Splits, cuts, trims and compares short C strings, working in buffers the caller owns, and hands
 * case folding, HTML escaping, trimming and file lookup to the platform layer. SplitURLPath
 * measures the three parts of a URL before it stores them through PutPart, which leaves a part
 * empty instead of cutting it; FormatURLReferrerLabel does cut. The two exported functions do
 * their work inside qv::Guarded, and nothing is kept between calls.
 */
#include "foundation/StringHelpers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/fs/Path.h"
#include "platform/text/Html.h"
#include "qv/ExportGuard.h"

ZAN_NAMESPACE_BEGIN

namespace {

void PutPart(char* out, size_t size, const char* from, size_t length) {
    if (!out || size == 0) return;
    // Strictly less, because the terminating zero needs a byte too: a part of 4 characters fits a
    // size of 5 but not of 4.
    if (length < size) {
        std::memcpy(out, from, length);
        out[length] = '\0';
    } else {
        out[0] = '\0';
    }
}

}  // namespace

int AsciiCompareNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = qv::text::AsciiLower(static_cast<unsigned char>(a[i]));
        unsigned char y = qv::text::AsciiLower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
        // Both bytes are equal here, so a zero means both texts end. This also stops the overload
        // without a length, which passes the largest size_t as n.
        if (!x) return 0;
    }
    return 0;
}

int AsciiCompareNoCase(const char* a, const char* b) { return AsciiCompareNoCase(a, b, static_cast<size_t>(-1)); }

void FormatURLReferrerLabel(const char* url, const char* referrer, char* out, size_t size) {
    if (!out || size == 0) return;
    // Written in place, each piece cut to the room left (no text is built
    // on the heap: a missing page's hits are counted through here).
    size_t length = 0;
    auto put = [&](std::string_view text) {
        // length never exceeds size - 1, so the subtraction cannot wrap and a byte stays free for
        // the zero; once the room is used up, later pieces copy 0 bytes.
        size_t n = std::min(text.size(), size - 1 - length);
        std::memcpy(out + length, text.data(), n);
        length += n;
    };
    put(url && *url ? std::string_view(url) : std::string_view("(no URL)"));
    put("\t");
    put(referrer && *referrer ? std::string_view(referrer) : std::string_view("(no referrer)"));
    out[length] = '\0';
}

int FileExists(const char* path) {
    if (!path || !*path) return 0;
    return qv::fs::Exists(qv::fs::ResolvePath(path)) ? 1 : 0;
}

char* StripExtension(char* path) {
    if (!path) return nullptr;
    char* dot = std::strrchr(path, '.');
    if (!dot) return nullptr;
    for (const char* p = dot; *p; ++p)
        if (*p == '/' || *p == '\\') return nullptr;  // the dot belongs to a folder
    *dot = '\0';
    return dot;
}

std::string HtmlEscaped(std::string_view text) { return qv::text::HtmlEscaped(text); }

ZAN_NAMESPACE_END

// --- Exports -----------------------------------------------------------------

using namespace zan;

void SplitURLPath(const char* url, char* dir, size_t dirSize, char* name, size_t nameSize, char* ext,
                  size_t extSize) {
    qv::Guarded([&] {
        if (!url || !*url) {
            if (dir && dirSize) dir[0] = '\0';
            if (name && nameSize) name[0] = '\0';
            if (ext && extSize) ext[0] = '\0';
            return;
        }
        size_t length = std::strlen(url);
        const char* slash = std::strrchr(url, '/');
        const char* last = slash ? slash + 1 : url;
        const char* dot = std::strrchr(last, '.');

        size_t dirLength = length;
        const char* nameStart = nullptr;
        size_t nameLength = 0, extLength = 0;
        const char* extStart = nullptr;
        if (dot) {
            // Only a dot in the last component makes it a file name. In "/a/b/c.html" that
            // component starts at 5, so the folder is 5 long here, the name "c" and the extension
            // "html".
            dirLength = static_cast<size_t>(last - url);
            nameStart = last;
            nameLength = static_cast<size_t>(dot - last);
            extStart = dot + 1;
            extLength = std::strlen(extStart);
        }
        // Drops the closing slash but keeps the root: "/a/b/" goes from 5 to 4, while "/" stays at
        // 1.
        if (dirLength > 1 && url[dirLength - 1] == '/') --dirLength;

        PutPart(name, nameSize, nameStart ? nameStart : "", nameLength);
        PutPart(ext, extSize, extStart ? extStart : "", extLength);
        PutPart(dir, dirSize, url, dirLength);
    });
}

void TrimWhiteSpace(char* text) {
    if (!text) return;
    qv::Guarded([&] {
        std::string_view kept = qv::text::Trim(text, " ");
        // The kept text lies inside the same buffer, so source and target can overlap, which
        // memcpy does not allow.
        std::memmove(text, kept.data(), kept.size());
        text[kept.size()] = '\0';
    });
}
