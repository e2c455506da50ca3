// Page titles of the report's URL rows (both engines): which rows may have a
// title, which URL is asked for it, and whether the site's user name and
// password go with the request. The title itself comes through
// pagetitles/PageTitle.h.
//
// Titles are asked only for the profile's own site, the host of its home
// page (context->homePageURL); a row naming any other server gets no title,
// so that a log cannot make the report fetch from wherever it names. The
// home page's user name and password go only to the home page's own scheme,
// host and port (default ports filled in: http 80, https 443, ftp 21):
// another port or another scheme of the same host is asked without them, so
// they never go in the clear where the home page does not send them. A home
// page that is a local folder (or a file: URL) makes local files (file: URLs
// and paths) its own site; a local path that climbs with ".." is refused.
//
// The run's stop flag (context->stopFetchingTitles) is set by the fetch when
// the server cannot be reached; once set, no more titles are asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/AnalysisContextBase.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// 1 when a title may be fetched for a file of this extension: always while
// the module INI's [defaults] UseHTMLTitleExtensions is 0; otherwise the
// extension must be non-empty and one of the context's FetchTitleTypes (any
// case).
int IsFetchTitleType(const AnalysisContextBase* context, const char* extension);
// The same with the setting given.
int IsFetchTitleTypeWith(bool useTitleExtensions, const AnalysisContextBase* context, const char* extension);

// What a URL is to the profile: on its own site (a title may be asked), and
// on the home page's own scheme, host and port (the credentials may go).
struct TitleSite {
    bool own = false;
    bool credentials = false;
};
TitleSite TitleSiteOf(const AnalysisContextBase* context, const char* url);

// Finds the page title of url into out (at most size - 1 characters and a
// terminating zero; the empty text when none). Non-zero when a title was
// found. A URL with a file name or extension is asked when its extension is
// a title type and the URL is a page; a folder URL is asked as it stands,
// except that an ftp folder is asked with the first default page appended
// and a local folder with each default page in turn until one has a title.
// Nothing is asked for a URL off the profile's own site, or once the run's
// stop flag is set. status is the host's status callback, passed through.
int FetchRowTitle(AnalysisContextBase* context, const char* url, char* out, size_t size, void* status);

// The URL whose title stands for a page row named rowName: the name as it
// stands when its scheme is the home page's; else the home page's scheme
// and host with the row's path (a local home page: its folder in front of
// the row's path, as a file: URL). Empty for an empty name.
std::string PageTitleURLOfRow(const AnalysisContextBase* context, const char* rowName);

// The title of a page row (the report's title fetcher for the paths texts,
// webanalysis/PathsAnalysis.h): PageTitleURLOfRow, then FetchRowTitle. Answers
// the title's length.
size_t FetchTitleOfRow(AnalysisContextBase* context, uint16_t table, const NameTableItem* row, void* status, char* out,
                       size_t size);

ZAN_NAMESPACE_END
