// Finding a page's title (include/zanthor/HtmlTitle.h): the page is fetched
// into a temporary file of the data folder (made with mkstemp, removed after
// use) and scanned for the title element.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Flavor.h"
#include "zanthor/HtmlTitle.h"

ZAN_NAMESPACE_BEGIN

inline constexpr size_t kTitleChars = 80;
inline constexpr size_t kTitleWindowBytes = 10240;

// The title in the open file fd: windows of 10240 bytes, each overlapping
// the one before by 7 bytes, are searched for the opening tag (case
// ignored); the title is what follows it, leading line ends skipped, up to
// a line end or the closing tag, other tags left out, cut to 80 characters.
// Nothing when the file has at most 15 bytes or holds no opening tag.
std::optional<std::string> ScanTitle(int fd, int32_t mode);

struct TitleRequest {
    int32_t mode = 0;
    std::string url;
    std::string user;
    std::string password;
    ZAN_TitleStatusFn status = nullptr;
    void* statusArgument = nullptr;  // status's first argument
    // When not empty, a local file must lie inside this folder once its path
    // is normalised (links resolved); any other is not read.
    std::string siteFolder;
};

// Fetches and scans the page (the cache is not asked); *failed becomes 1
// when the server could not be reached.
std::optional<std::string> FetchTitle(const TitleRequest& request, int32_t* failed);

// The whole of ZAN_GetHTML_Title: the switch, the cache, the fetch.
// Answers 1 with *title set when a title was found.
int32_t GetPageTitle(const TitleRequest& request, std::string* title, int32_t* failed);

// The local-file root of the report run's titles (the home page's base
// folder when it is a folder), used by the report's title fetches; empty:
// none.
void SetTitleSiteFolder(const std::string& folder);
const std::string& TitleSiteFolder();

ZAN_NAMESPACE_END
