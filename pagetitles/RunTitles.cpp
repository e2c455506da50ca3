#include "pagetitles/RunTitles.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "analysis/AnalysisContextBase.h"
#include "pagetitles/HtmlTitle.h"

ZAN_NAMESPACE_BEGIN

namespace {

bool IsUrl(const std::string& text) { return text.find("://") != std::string::npos; }

// A report hands its own status callback (the run's statusCallback) down to
// the title fetch, which reports through a callback of the title functions'
// form: this one, given the report's as its first argument, passes each text
// on to it as a plain status text.
using ReportStatusFn = int32_t (*)(int32_t kind, const char* text, int32_t flag);

int ForwardToReportStatus(void* report, const char* text, void*) {
    return report ? reinterpret_cast<ReportStatusFn>(report)(0, text, 0) : 0;
}

}  // namespace

void PrepareRunTitles(const ReportRun* run) {
    std::string folder;
    const AnalysisContextBase* context = run ? run->analysis.shared() : nullptr;
    if (context && !context->homePageURL.empty()) {
        const std::string& home = context->homePagePath;
        if (::strncasecmp(home.c_str(), "file://", 7) == 0)
            folder = home.substr(7);
        else if (!IsUrl(home))
            folder = home;
    }
    SetTitleSiteFolder(folder);
}

int FetchReportTitle(const char* url, const char* user, const char* password, char* out, size_t size, void* status,
                     int32_t* stop) {
    if (out && size > 0) out[0] = '\0';
    if (!url || !*url || !out || size == 0) return 0;
    TitleRequest request;
    request.mode = 0;
    request.url = url;
    request.user = user ? user : "";
    request.password = password ? password : "";
    if (status) {
        request.status = &ForwardToReportStatus;
        request.statusArgument = status;
    }
    bool local = ::strncasecmp(url, "file://", 7) == 0 || !IsUrl(url);
    if (local) {
        if (TitleSiteFolder().empty()) return 0;
        request.siteFolder = TitleSiteFolder();
    }
    std::string title;
    if (!GetPageTitle(request, &title, stop)) return 0;
    size_t n = std::min(title.size(), size - 1);
    std::memcpy(out, title.data(), n);
    out[n] = '\0';
    return 1;
}

ZAN_NAMESPACE_END
