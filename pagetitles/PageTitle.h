// The page title of a URL, as the report shows it beside a page's name.
//
// GetHTMLTitle is the one door through which the engine asks for a title:
// it empties the out text and asks the engine's title fetcher
// (pagetitles/RunTitles.h's FetchReportTitle unless another is put in its
// place); without a fetcher every answer is "no title" (0). Whoever decides
// which URL to ask for, and whether the site's user name and password go
// with it, does so before calling here (pagetitles/PageTitles.h): this door
// passes what it is given.
//
// The stop flag belongs to the run: a fetcher sets it to 1 when the server
// cannot be reached, so that the run asks for no more titles.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Fetches the title of url into out (at most size - 1 characters and a
// terminating zero); user and password are empty when none go with the
// request. Answers non-zero when a title was found. status is the host's
// status callback (may be null), passed through.
using PageTitleFetchFn = int (*)(const char* url, const char* user, const char* password, char* out, size_t size,
                                 void* status, int32_t* stop);

// Puts fn in the place of the current engine's fetcher (null: none), for
// that engine's later requests: tests fetch no page so.
void SetPageTitleFetcher(PageTitleFetchFn fn);

// Empties out, then answers the engine's fetcher's answer; 0 ("no title")
// without a fetcher, for a null or empty URL, or when *stop is already set.
// user and password may be null (none).
int GetHTMLTitle(const char* url, const char* user, const char* password, char* out, size_t size, void* status,
                 int32_t* stop);

ZAN_NAMESPACE_END
