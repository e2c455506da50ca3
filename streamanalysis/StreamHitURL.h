// The full URL a streaming-media record is counted under (its site, folder,
// file and query), and the kinds of request the per-record analysis tells
// apart: forms, uploads and pages.
//
// The full URL is returned by value in a fixed buffer of its own, cut to
// 1,300 characters, so that a long path with a long query never runs past
// it and a second record's URL never overwrites the first's. Nothing here
// allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Flavor.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct ReportRun;

// Longest full URL, and longest query kept of the record's URL.
inline constexpr size_t kHitURLLimit = 1300;
inline constexpr size_t kHitURLQueryLimit = 1024;

struct HitURL {
    // Only the text's first length bytes and its zero are ever written or
    // read: a record's URL is built in place, without clearing 1,301 bytes.
    HitURL() { text[0] = '\0'; }

    char text[kHitURLLimit + 1];
    size_t length = 0;
    size_t pathPosition = 0;  // where the folder begins (after the site)
    // Where the extension begins (after its dot); -1 when none was appended.
    int64_t extensionPosition = -1;
    bool hasQuery = false;  // the logged URL holds a '?'

    const char* extension() const { return extensionPosition < 0 ? nullptr : text + extensionPosition; }
};

// The full URL of record (BuildHitURL):
//   1. the record's URL as logged; its query split off at '?' (kept up to
//      1,024 characters); without a query, a URL whose last part holds no
//      '.' after its last separator ('/', '\\', ':' or '|') names a folder;
//   2. its folder, file name and extension;
//   3. the site: with mediaProtocol, a record without site, or a run that
//      reports under its home page (OverrideMultiHome), "http://" and the
//      host of an http home page (else the home page as given); otherwise
//      "ftp://" (ftp) or "http://" and the record's site;
//   4. the folder; the file name, '.' and the extension unless the URL has
//      no query and the file is one of the default documents (any case);
//      the query; a URL without query, name or extension ends with '/'.
// The whole is cut to 1,300 characters. run and context may be null (no
// home page, no default documents).
HitURL BuildHitURL(const ReportRun* run, const AnalysisContext* context, const ZanRecord* record, bool ftp,
                   bool mediaProtocol);
// The same built into *url (made empty first), without a copy.
void BuildHitURL(const ReportRun* run, const AnalysisContext* context, const ZanRecord* record, bool ftp,
                 bool mediaProtocol, HitURL* url);

// A POST, or a GET whose URL holds '?'.
bool IsFormHit(const ZanRecord* record);
// A PUT.
bool IsUploadHit(const ZanRecord* record);

ZAN_NAMESPACE_END
