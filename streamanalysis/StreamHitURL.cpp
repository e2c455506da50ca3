#include "streamanalysis/StreamHitURL.h"

#include <strings.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <string_view>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/ReportRun.h"
#include "foundation/Engine.h"
#include "platform/qvui/SuiteLibrary.h"

ZAN_NAMESPACE_BEGIN

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The characters that end a URL's last part when read from its end (the
// zero too, as a search of ".\\/:|" finds it), tested without a call for
// each character.
bool EndsLastPart(char c) { return c == '.' || c == '\\' || c == '/' || c == ':' || c == '|' || c == '\0'; }

// The bytes of the sixteen at p that EndsLastPart or IsSeparator holds
// for, one bit each, the first byte's lowest (the zero is left out: a path
// taken from a text holds none).
#if defined(__SSE2__)
unsigned EndsLastPartMask(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i a = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')), _mm_cmpeq_epi8(v, _mm_set1_epi8('/')));
    const __m128i b = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(v, _mm_set1_epi8(':')));
    const __m128i c = _mm_cmpeq_epi8(v, _mm_set1_epi8('|'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), c)));
}
unsigned SeparatorMask(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('/')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')))));
}
#else
template <bool (*Test)(char)>
unsigned BytesMask(const char* p) {
    unsigned mask = 0;
    for (unsigned i = 0; i < 16; ++i) mask |= static_cast<unsigned>(Test(p[i])) << i;
    return mask;
}
unsigned EndsLastPartMask(const char* p) { return BytesMask<EndsLastPart>(p); }
unsigned SeparatorMask(const char* p) { return BytesMask<IsSeparator>(p); }
#endif

// The end (index + 1) of the last byte of text[0, i) that Test holds for,
// or 0 when none does. A text of sixteen bytes or more is read sixteen
// bytes at a time from i down, never outside the text.
template <bool (*Test)(char), unsigned (*Mask)(const char*)>
size_t FindBack(std::string_view text, size_t i) {
    if (text.size() >= 16) {
        while (i > 0) {
            const size_t start = i >= 16 ? i - 16 : 0;
            const unsigned found = Mask(text.data() + start) & ((1u << (i - start)) - 1);
            if (found) return start + 32 - static_cast<size_t>(__builtin_clz(found));
            i = start;
        }
        return 0;
    }
    while (i > 0 && !Test(text[i - 1])) --i;
    return i;
}

// Where the last part of path begins: after the last byte that ends it.
size_t LastPartStart(std::string_view path) { return FindBack<EndsLastPart, EndsLastPartMask>(path, path.size()); }
// Where the folder of path[0, i) ends: after its last separator.
size_t FolderEnd(std::string_view path, size_t i) { return FindBack<IsSeparator, SeparatorMask>(path, i); }

// Appends to a HitURL, dropping what passes its limit.
class Appender {
public:
    explicit Appender(HitURL* url) : url_(url) {}
    void Put(std::string_view text) {
        size_t room = kHitURLLimit - url_->length;
        size_t n = std::min(room, text.size());
        if (n == 0) return;
        std::memcpy(url_->text + url_->length, text.data(), n);
        url_->length += n;
        url_->text[url_->length] = '\0';
    }
    void Put(char c) { Put(std::string_view(&c, 1)); }
    char last() const { return url_->length ? url_->text[url_->length - 1] : '\0'; }
    bool full() const { return url_->length == kHitURLLimit; }

private:
    HitURL* url_;
};

// The site of the home page, kept for the last home page asked about: a
// record compares two short texts instead of parsing the URL again.
struct HomePageSiteCache {
    std::string homePage;
    std::string site;
    bool known = false;
};

const std::string& HomePageSite(const AnalysisContext* context) {
    HomePageSiteCache& cache = TheEngine().State<HomePageSiteCache>();
    if (!cache.known || cache.homePage != context->homePageURL) {
        char scheme[QVUI_MAX_SCHEME] = "";
        char host[QVUI_MAX_PATH] = "";
        QVUI_ParseURL(context->homePageURL.c_str(), scheme, host, nullptr, nullptr);
        cache.homePage = context->homePageURL;
        if (strcasecmp(scheme, "http") == 0 && host[0])
            cache.site = std::string("http://") + host;
        else
            cache.site = context->homePageURL;
        cache.known = true;
    }
    return cache.site;
}

bool IsDefaultDocument(const AnalysisContext* context, std::string_view name, std::string_view extension) {
    if (!context) return false;
    size_t length = name.size() + 1 + extension.size();
    for (const FilterString* page = context->defaultPages.get(); page; page = page->Next) {
        const char* text = page->Text;
        if (!text || std::strlen(text) != length) continue;
        // The dot in its place first: a page of another name seldom has it.
        if (text[name.size()] == '.' && strncasecmp(text, name.data(), name.size()) == 0 &&
            strncasecmp(text + name.size() + 1, extension.data(), extension.size()) == 0)
            return true;
    }
    return false;
}

}  // namespace

HitURL BuildHitURL(const ReportRun* run, const AnalysisContext* context, const ZanRecord* record, bool ftp,
                   bool mediaProtocol) {
    HitURL url;
    BuildHitURL(run, context, record, ftp, mediaProtocol, &url);
    return url;
}

void BuildHitURL(const ReportRun* run, const AnalysisContext* context, const ZanRecord* record, bool ftp,
                 bool mediaProtocol, HitURL* built) {
    HitURL& url = *built;
    url.text[0] = '\0';
    url.length = 0;
    url.pathPosition = 0;
    url.extensionPosition = -1;
    url.hasQuery = false;
    if (!record) return;
    std::string_view logged = record->lpszURL ? record->lpszURL : "";

    // 1. The query apart; a last part without a dot names a folder.
    std::string_view path = logged;
    std::string_view query;
    bool hasQuery = false;
    if (size_t mark = logged.find('?'); mark != std::string_view::npos) {
        path = logged.substr(0, mark);
        query = logged.substr(mark + 1, kHitURLQueryLimit);
        hasQuery = true;
    }
    url.hasQuery = hasQuery;
    bool folderOnly = false;
    // What follows the last part's end holds no separator either: the
    // search for the folder's end starts there.
    size_t afterSeparator = path.size();
    if (!hasQuery) {
        const size_t i = LastPartStart(path);
        folderOnly = (i == 0 || path[i - 1] != '.') && !(path.size() && IsSeparator(path.back()));
        afterSeparator = i;
    }

    // 2. Folder, file name and extension.
    afterSeparator = FolderEnd(path, afterSeparator);
    std::string_view folder = path.substr(0, afterSeparator);
    std::string_view file = path.substr(folder.size());
    if (folderOnly) {
        // The file part is a folder of its own: it goes with the folder.
        folder = path;
        file = {};
    }
    size_t dot = file.rfind('.');
    std::string_view name = dot == std::string_view::npos ? file : file.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view() : file.substr(dot + 1);

    // 3. The site.
    Appender out(&url);
    bool override = run && run->profile && run->profile->OverrideMultiHome;
    if (mediaProtocol || record->szSite[0] == '\0' || override) {
        if (context) out.Put(HomePageSite(context));
    } else {
        out.Put(ftp ? "ftp://" : "http://");
        out.Put(record->szSite);
    }
    url.pathPosition = url.length;

    // 4. Folder, file, query.
    if (folder.empty() || !IsSeparator(folder.front())) out.Put('/');
    out.Put(folder);
    if (folderOnly && !IsSeparator(out.last())) out.Put('/');
    if (hasQuery || !IsDefaultDocument(context, name, extension)) {
        out.Put(name);
        if (!extension.empty()) {
            out.Put('.');
            if (!out.full()) url.extensionPosition = static_cast<int64_t>(url.length);
            out.Put(extension);
        }
    }
    if (hasQuery) {
        out.Put('?');
        out.Put(query);
    }
    if (!hasQuery && name.empty() && extension.empty() && !IsSeparator(out.last())) out.Put('/');
}

bool IsFormHit(const ZanRecord* record) {
    if (!record) return false;
    if (record->wMethod == REC_METHOD_POST) return true;
    return record->wMethod == REC_METHOD_GET && record->lpszURL && std::strchr(record->lpszURL, '?');
}

bool IsUploadHit(const ZanRecord* record) { return record && record->wMethod == REC_METHOD_PUT; }

ZAN_NAMESPACE_END
