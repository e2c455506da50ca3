#include "pagetitles/PageTitle.h"

#include "foundation/CurrentEngine.h"
#include "foundation/Engine.h"
#include "pagetitles/RunTitles.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The engine's title fetcher: the report's own, through the run's title
// cache, unless another was put in its place.
struct TitleFetcher {
    PageTitleFetchFn fetch = &FetchReportTitle;
};

}  // namespace

void SetPageTitleFetcher(PageTitleFetchFn fn) { TheEngine().State<TitleFetcher>().fetch = fn; }

int GetHTMLTitle(const char* url, const char* user, const char* password, char* out, size_t size, void* status,
                 int32_t* stop) {
    if (out && size > 0) out[0] = '\0';
    if (!out || size == 0 || !url || !*url || (stop && *stop)) return 0;
    PageTitleFetchFn fetch = TheEngine().State<TitleFetcher>().fetch;
    if (!fetch) return 0;
    return fetch(url, user ? user : "", password ? password : "", out, size, status, stop);
}

ZAN_NAMESPACE_END
