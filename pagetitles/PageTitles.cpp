/*
 * Decides which URL is asked for a row's title and whether the home page's credentials go along;
 * the asking itself is left to GetHTMLTitle. FetchTitleOfRow turns the row's name into a URL,
 * FetchRowTitle checks it against the home page and picks the form to ask, and TitleRequest
 * carries out the asks. The context's stopFetchingTitles links them: its address goes down with an
 * ask, and it is read before further ones. Running out of memory counts as no title.
 */
#include "pagetitles/PageTitles.h"

#include <cstring>
#include <string_view>

#include "analysis/PageURL.h"
#include "foundation/Engine.h"
#include "pagetitles/PageTitle.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

using qv::text::EqualsNoCase;

// A URL cut into the parts the decision reads. The path is taken from the
// URL itself (never cut to a buffer), from the first separator after the
// authority; a URL without "://" is all path.
struct URLParts {
    std::string scheme;
    std::string host;
    std::string port;
    std::string path;
    bool local = false;  // a file: URL or a plain path
};

URLParts Split(const char* url) {
    URLParts parts;
    char scheme[QVUI_MAX_SCHEME] = "";
    char host[QVUI_MAX_PATH] = "";
    char port[QVUI_MAX_PATH] = "";
    QVUI_ParseURL(url, scheme, host, nullptr, port);
    parts.scheme = scheme;
    parts.host = host;
    parts.port = port;
    std::string_view text = url ? url : "";
    size_t colon = text.find("://");
    if (colon != std::string_view::npos && text.find_first_of("/\\") > colon) {
        size_t end = text.find_first_of("/\\", colon + 3);
        parts.path = end == std::string_view::npos ? std::string() : std::string(text.substr(end));
    } else {
        parts.path = std::string(text);
    }
    parts.local = parts.scheme.empty() || EqualsNoCase(parts.scheme, "file");
    return parts;
}

// The port a URL reaches: its own, else its scheme's default.
std::string EffectivePort(const URLParts& parts) {
    // A port written out and the same port left out compare equal this way, such as 443 and none
    // for https. A portless URL of another scheme gives the empty text, which matches only another
    // empty one.
    if (!parts.port.empty()) return parts.port;
    if (EqualsNoCase(parts.scheme, "http")) return "80";
    if (EqualsNoCase(parts.scheme, "https")) return "443";
    if (EqualsNoCase(parts.scheme, "ftp")) return "21";
    return "";
}

// A path with a ".." segment.
bool Climbs(std::string_view path) {
    size_t at = 0;
    while ((at = path.find("..", at)) != std::string_view::npos) {
        bool startsSegment = at == 0 || path[at - 1] == '/' || path[at - 1] == '\\';
        bool endsSegment = at + 2 == path.size() || path[at + 2] == '/' || path[at + 2] == '\\';
        if (startsSegment && endsSegment) return true;
        // Stepping past both dots skips no match, since a matching pair has a separator or the
        // start of the path before it, not a dot. Neither "a..b" nor "..." climbs.
        at += 2;
    }
    return false;
}

const char* FirstDefaultPage(const AnalysisContextBase* context) {
    for (const FilterString* page = context->defaultPages.get(); page; page = page->Next)
        if (page->Text && page->Text[0]) return page->Text;
    return nullptr;
}

// url with a separator and name appended (the separator only when url
// lacks one).
std::string Appended(const char* url, const char* name) {
    std::string result = url;
    if (!result.empty() && result.back() != '/' && result.back() != '\\') result += '/';
    return result + name;
}

class TitleRequest {
public:
    TitleRequest(AnalysisContextBase* context, const TitleSite& site, char* out, size_t size, void* status)
        : context_(context), site_(site), out_(out), size_(size), status_(status) {}

    // Asks for the title of url; non-zero when one was found.
    int Ask(const char* url) {
        const char* user = site_.credentials ? context_->homePageUser.c_str() : "";
        const char* password = site_.credentials ? context_->homePagePassword.c_str() : "";
        // The flag goes by address, so that a fetcher which sets it also stops the later asks of
        // this run.
        return GetHTMLTitle(url, user, password, out_, size_, status_, &context_->stopFetchingTitles);
    }

    // Asks when url names a page whose extension is a title type.
    int AskPage(const char* url) {
        char extension[QVUI_MAX_PATH] = "";
        // The extension comes from the path alone, so that a dot in the host name is not taken for
        // the start of one.
        QVUI_ParsePath(Split(url).path.c_str(), nullptr, nullptr, nullptr, extension);
        if (!IsFetchTitleType(context_, extension) || !IsPageURL(context_, url, extension, 0)) return 0;
        return Ask(url);
    }

    bool Stopped() const { return context_->stopFetchingTitles != 0; }

private:
    AnalysisContextBase* context_;
    TitleSite site_;
    char* out_;
    size_t size_;
    void* status_;
};

}  // namespace

int IsFetchTitleTypeWith(bool useTitleExtensions, const AnalysisContextBase* context, const char* extension) {
    if (!useTitleExtensions) return 1;
    if (!context || !extension || !*extension) return 0;
    for (const std::string& type : context->fetchTitleTypes)
        if (EqualsNoCase(type, extension)) return 1;
    return 0;
}

int IsFetchTitleType(const AnalysisContextBase* context, const char* extension) {
    return IsFetchTitleTypeWith(TheEngine().Settings().UseHTMLTitleExtensions != 0, context, extension);
}

TitleSite TitleSiteOf(const AnalysisContextBase* context, const char* url) {
    TitleSite site;
    if (!context || !url || !*url || context->homePageURL.empty()) return site;
    URLParts home = Split(context->homePageURL.c_str());
    URLParts target = Split(url);
    if (home.local || target.local) {
        // Local files belong to a local home page only, and never above it.
        site.own = home.local && target.local && target.host.empty() && !Climbs(target.path);
        site.credentials = site.own;
        return site;
    }
    // An empty home host must not count, or it would match a target without a host. Scheme and
    // port bear on the credentials only: with a home page on http port 80, the same host on port
    // 8080 is still its own site but is asked without them.
    site.own = !home.host.empty() && EqualsNoCase(home.host, target.host);
    site.credentials = site.own && EqualsNoCase(home.scheme, target.scheme) && EffectivePort(home) == EffectivePort(target);
    return site;
}

int FetchRowTitle(AnalysisContextBase* context, const char* url, char* out, size_t size, void* status) {
    if (out && size > 0) out[0] = '\0';
    if (!context || !url || !*url || !out || size == 0 || context->stopFetchingTitles) return 0;
    TitleSite site = TitleSiteOf(context, url);
    if (!site.own) return 0;
    TitleRequest request(context, site, out, size, status);
    try {
        URLParts parts = Split(url);
        char name[QVUI_MAX_PATH] = "";
        char extension[QVUI_MAX_PATH] = "";
        QVUI_ParsePath(parts.path.c_str(), nullptr, nullptr, name, extension);
        if (name[0] || extension[0]) return request.AskPage(url);
        // A web server picks the page for a folder itself, so the folder is asked without the
        // extension test; the other schemes need a page name first.
        if (!parts.local && !EqualsNoCase(parts.scheme, "ftp")) return request.Ask(url);
        if (!parts.local) {
            const char* page = FirstDefaultPage(context);
            return page ? request.AskPage(Appended(url, page).c_str()) : 0;
        }
        for (const FilterString* page = context->defaultPages.get(); page && !request.Stopped(); page = page->Next) {
            if (!page->Text || !page->Text[0]) continue;
            if (request.AskPage(Appended(url, page->Text).c_str())) return 1;
        }
        out[0] = '\0';
        return 0;
    } catch (const std::bad_alloc&) {
        out[0] = '\0';
        return 0;
    }
}

std::string PageTitleURLOfRow(const AnalysisContextBase* context, const char* rowName) {
    if (!context || !rowName || !*rowName) return {};
    // The scheme is compared with that of homePagePath, while TitleSiteOf later judges the
    // resulting URL by homePageURL.
    URLParts row = Split(rowName);
    URLParts home = Split(context->homePagePath.c_str());
    if (EqualsNoCase(row.scheme, home.scheme)) return rowName;
    if (home.local) {
        // The folder loses its trailing separators and a non-empty path gains a leading one if it
        // lacks it, so that the two meet at a separator. A file: home page with the path
        // "/srv/site/" and the row "/docs/a.html" give "/srv/site/docs/a.html" behind the file
        // prefix.
        std::string folder = home.scheme.empty() ? context->homePagePath : home.path;
        while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
        std::string path = row.path;
        if (!path.empty() && path.front() != '/' && path.front() != '\\') path.insert(path.begin(), '/');
        return "file://" + (folder.empty() || folder.front() == '/' ? folder : "/" + folder) + path;
    }
    // Only the path of the row is kept: a host it names is dropped, and the home page's own path
    // is not put in front.
    std::string url = home.scheme + "://" + home.host;
    if (!home.port.empty()) url += ":" + home.port;
    if (row.path.empty() || (row.path.front() != '/' && row.path.front() != '\\')) url += '/';
    return url + row.path;
}

size_t FetchTitleOfRow(AnalysisContextBase* context, uint16_t, const NameTableItem* row, void* status, char* out,
                       size_t size) {
    if (!out || size == 0) return 0;
    out[0] = '\0';
    if (!context || !row || !row->name || !row->name[0] || context->stopFetchingTitles) return 0;
    try {
        // FetchRowTitle catches its own bad_alloc; this block covers the building of the URL.
        std::string url = PageTitleURLOfRow(context, row->name);
        if (url.empty() || !FetchRowTitle(context, url.c_str(), out, size, status)) return 0;
        return std::strlen(out);
    } catch (const std::bad_alloc&) {
        out[0] = '\0';
        return 0;
    }
}

ZAN_NAMESPACE_END

