// The advertising views file: ADVIEWS.TXT in the application folder names
// the advertising campaigns of a site by the URLs that show an advert (views)
// and the URLs that follow a click on it (clicks). One campaign per line,
// three double-quoted fields:
//
//   "/ads/banner1.gif /ads/banner1b.gif" "/go/campaign1" "Spring campaign"
//
// the view URLs (separated by blanks), the click URLs (the same) and the
// campaign's name. A line without any double quote (a blank line, a note)
// is passed over. A line whose quotes do not pair up is bad: the reader
// tells the user and stops there.
//
// The same reader serves the analysis context and the three exports
// (ZAN_OpenAdViewsDataFile, ZAN_GetAdViewsEntry, ZAN_CloseAdViewsDataFile,
// include/zanthor/AdViews.h); whoever opens the file closes it, also after a
// bad line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Field sizes of the reader's outputs, terminating zero included.
inline constexpr size_t kAdNameSize = 100;
inline constexpr size_t kAdURLListSize = 256;
// The longest line looked at.
inline constexpr size_t kAdViewsLineLength = 1023;

// The texts of one campaign line, each cut to its field size less one.
struct AdViewsLine {
    std::string name;
    std::string views;
    std::string clicks;
};

enum AdViewsRead : int { kAdViewsBadLine = -1, kAdViewsEnd = 0, kAdViewsEntry = 1 };

// Reads the next campaign line of the stream into *out: kAdViewsEntry,
// kAdViewsEnd at the end of the file, or kAdViewsBadLine for a line whose
// double quotes do not make three fields (after "Bad file format in
// advertising views and clicks file." titled "Temporary Message" went to the
// user). Lines without a double quote are passed over. The stream stays
// open in every case.
int ReadAdViewsLine(std::FILE* stream, AdViewsLine* out);

// One campaign as the analysis keeps it.
struct AdViewsEntry {
    std::string name;
    std::vector<std::string> viewURLs;   // empty tokens left out
    std::vector<std::string> clickURLs;

    bool operator==(const AdViewsEntry&) const = default;
};

// The path of ADVIEWS.TXT in the application folder (ending with a
// separator), taken without regard to case.
std::string AdViewsFilePath(const std::string& applicationFolder);

// Every campaign of the file at path: reading stops at the end or at the
// first bad line (the campaigns before it are kept). A missing file gives
// none.
std::vector<AdViewsEntry> LoadAdViewsFile(const std::string& path);

ZAN_NAMESPACE_END
