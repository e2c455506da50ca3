#include "pagetitles/PageTitle.h"

#include <atomic>

ZAN_NAMESPACE_BEGIN

namespace {

std::atomic<PageTitleFetchFn> gFetcher{nullptr};

}  // namespace

void SetPageTitleFetcher(PageTitleFetchFn fn) { gFetcher = fn; }

int GetHTMLTitle(const char* url, const char* user, const char* password, char* out, size_t size, void* status,
                 int32_t* stop) {
    if (out && size > 0) out[0] = '\0';
    if (!out || size == 0 || !url || !*url || (stop && *stop)) return 0;
    PageTitleFetchFn fetch = gFetcher;
    if (!fetch) return 0;
    return fetch(url, user ? user : "", password ? password : "", out, size, status, stop);
}

ZAN_NAMESPACE_END
