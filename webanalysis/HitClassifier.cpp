// The web engine's hit classification; the streaming-media engine keeps its
// own.
#include "webanalysis/HitClassifier.h"

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "analysis/AnalysisContext.h"
#include "foundation/FileType.h"
#include "foundation/StringHelpers.h"
#include "logsource/QueryParamMap.h"
#include "logsource/TranslationPlugin.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"
#include "profile/URLReplacement.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Appends to a fixed text buffer, cutting what does not fit and keeping it
// terminated.
class BoundedText {
public:
    BoundedText(char* out, size_t size) : out_(out), size_(size) { out_[0] = '\0'; }

    void Put(std::string_view text) {
        size_t room = size_ - 1 - length_;
        size_t n = text.size() < room ? text.size() : room;
        if (n == 0) return;  // an empty text may have no data pointer at all
        std::memcpy(out_ + length_, text.data(), n);
        length_ += n;
        out_[length_] = '\0';
    }
    void Put(char c) { Put(std::string_view(&c, 1)); }
    size_t length() const { return length_; }
    // Where the next character goes; null once the buffer is full.
    char* next() const { return length_ + 1 < size_ ? out_ + length_ : nullptr; }
    char last() const { return length_ ? out_[length_ - 1] : '\0'; }

private:
    char* out_;
    size_t size_;
    size_t length_ = 0;
};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The characters that end the last part of a URL path when read backwards:
// an extension's dot, a separator, a drive's colon or a pipe.
bool EndsLastPart(char c) { return c == '.' || c == '\\' || c == '/' || c == ':' || c == '|'; }

// The site of a hit that names none: "http://" and the host of an http home
// page URL, else the home page URL as it stands. Made once per context.
const std::string& HomePageSite(AnalysisContext* context) {
    if (!context->homePageSiteKnown) {
        char scheme[QVUI_MAX_SCHEME];
        char host[QVUI_MAX_PATH];
        QVUI_ParseURL(context->homePageURL.c_str(), scheme, host, nullptr, nullptr);
        if (strcasecmp(scheme, "http") == 0 && host[0])
            context->homePageSite = std::string("http://") + host;
        else
            context->homePageSite = context->homePageURL;
        context->homePageSiteKnown = true;
    }
    return context->homePageSite;
}

// name "." extension is one of the default pages (any case).
bool IsDefaultPage(const AnalysisContext* context, std::string_view name, std::string_view extension) {
    if (!context) return false;
    size_t length = name.size() + 1 + extension.size();
    for (const FilterString* page = context->defaultPages.get(); page; page = page->Next) {
        const char* text = page->Text;
        if (!text || std::strlen(text) != length) continue;
        if (strncasecmp(text, name.data(), name.size()) == 0 && text[name.size()] == '.' &&
            strncasecmp(text + name.size() + 1, extension.data(), extension.size()) == 0)
            return true;
    }
    return false;
}

using qv::text::AsciiLower;
using qv::text::AsciiLower8;

// Copies n bytes from in to out with ASCII letters in lower case, eight at a
// time.
void LowerCopy(char* out, const char* in, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, in + i, 8);
        word = AsciiLower8(word);
        std::memcpy(out + i, &word, 8);
    }
    for (; i < n; ++i) out[i] = AsciiLower(in[i]);
}

}  // namespace

void NormalizeURL(ReportRun* run, AnalysisContext* context, ZanRecord* record, bool ftp) {
    if (!record) return;
    record->lpszURLExt = nullptr;
    record->lpszURLQuery = nullptr;
    record->lpszURLLowerExt = nullptr;
    record->lpszURLLowerQuery = nullptr;
    record->szURL[0] = '\0';
    record->szSessionId[0] = '\0';

    // 1. URL replacement, else the raw URL; 2. the translation plug-in.
    const char* raw = record->lpszURL ? record->lpszURL : "";
    bool replaced = false;
    if (context && context->urlReplacements && !context->urlReplacements->empty())
        replaced = URLReplacement_Apply(context->urlReplacements.get(), raw, record->szURL, REC_URL_SIZE,
                                        record->szSessionId, REC_SESSIONID_SIZE) == 1;
    if (!replaced) CopyCut(record->szURL, REC_URL_SIZE, raw);
    if (run) TranslateRecord(run->translation, record);

    // 3. The query is kept apart; a last part without an extension names a
    // folder.
    char url[REC_URL_SIZE + 1];
    CopyCut(url, REC_URL_SIZE, record->szURL);
    char query[kQueryTextLimit + 1];
    bool hasQuery = false;
    if (char* mark = std::strchr(url, '?')) {
        CopyCut(query, sizeof query, mark + 1);
        *mark = '\0';
        hasQuery = true;
    } else {
        size_t length = std::strlen(url);
        if (length == 0 || !IsSeparator(url[length - 1])) {
            size_t i = length;
            while (i > 0 && !EndsLastPart(url[i - 1])) --i;
            if (i == 0 || url[i - 1] != '.') {
                url[length] = '/';  // url has a byte of room beyond szURL's
                url[length + 1] = '\0';
            }
        }
    }

    // 4. Folder, file name and extension (a drive letter is dropped).
    std::string_view path(url);
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')))
        path.remove_prefix(2);
    size_t lastSeparator = std::string_view::npos;
    for (size_t i = path.size(); i-- > 0;)
        if (IsSeparator(path[i])) {
            lastSeparator = i;
            break;
        }
    std::string_view folder = lastSeparator == std::string_view::npos ? std::string_view() : path.substr(0, lastSeparator + 1);
    std::string_view file = path.substr(folder.size());
    size_t dot = file.rfind('.');
    std::string_view name = dot == std::string_view::npos ? file : file.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view() : file.substr(dot + 1);

    // 5. The site.
    BoundedText out(record->szURL, REC_URL_SIZE);
    bool override = run && run->profile && run->profile->OverrideMultiHome;
    if (record->szSite[0] == '\0' || override) {
        if (context) out.Put(HomePageSite(context));
    } else {
        out.Put(ftp ? "ftp://" : "http://");
        out.Put(record->szSite);
    }
    record->lpszURLPath = record->szURL + out.length();

    // 6. The folder; 7. the file, unless it is a default page.
    if (folder.empty() || !IsSeparator(folder.front())) out.Put('/');
    out.Put(folder);
    if (!IsDefaultPage(context, name, extension)) {
        out.Put(name);
        if (!extension.empty()) {
            out.Put('.');
            record->lpszURLExt = out.next();
            out.Put(extension);
        }
        if (hasQuery) {
            out.Put('?');
            record->lpszURLQuery = out.next();
            out.Put(query);
        }
    }
    // 8. The query, even a dropped one, into the query parameters.
    if (hasQuery) {
        QueryParamMap_Parse(query, &record->lpQueryParams);
    } else if (record->lpQueryParams) {
        QueryParams_Free(record->lpQueryParams);
        record->lpQueryParams = nullptr;
    }
    // 9. A URL naming a folder ends with a slash.
    if (!record->lpszURLExt && !record->lpszURLQuery && !IsSeparator(out.last())) out.Put('/');

    // 10. The lower-case copy, its pointers at the same places.
    LowerCopy(record->szURLLower, record->szURL, out.length() + 1);
    record->lpszURLLowerPath = record->szURLLower + (record->lpszURLPath - record->szURL);
    if (record->lpszURLExt) record->lpszURLLowerExt = record->szURLLower + (record->lpszURLExt - record->szURL);
    if (record->lpszURLQuery) record->lpszURLLowerQuery = record->szURLLower + (record->lpszURLQuery - record->szURL);
}

int IsFormRequest(const ZanRecord* record) {
    return record->wMethod == REC_METHOD_POST || (record->wMethod == REC_METHOD_GET && record->lpszURLQuery);
}

int IsUpload(const ZanRecord* record) { return record->wMethod == REC_METHOD_PUT; }

void ClassifyHit(ReportRun* run, ZanRecord* record) {
    if (!record) return;
    AnalysisContext* context = run ? run->analysis : nullptr;
    bool ftp = record->lpszProtocol && strncasecmp(record->lpszProtocol, "FTP", 3) == 0;
    NormalizeURL(run, context, record, ftp);
    uint32_t hitClass = REC_HIT;
    if (IsPageURL(context, record->szURL, record->lpszURLExt, record->wMethod))
        hitClass |= REC_PAGE;
    else if (IsFormRequest(record))
        hitClass |= REC_FORM;
    if (IsUpload(record)) hitClass |= REC_UPLOAD;
    record->dwHitClass = hitClass;
}

ZAN_NAMESPACE_END
