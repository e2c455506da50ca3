// The classification of a hit, made as soon as its log line is parsed and
// before it enters the run's reorder window: the URL is rebuilt into the
// form every table counts it under, and the hit-class bits say whether the
// hit is a page, a form request or an upload.
//
// The normalised URL (ZanRecord::szURL) is the site, the folder, and then
// either the file name with its extension and query, or nothing at all when
// the file is one of the profile's default pages (the folder stands for it):
//
//   raw URL            site                   szURL
//   /a/b.htm?x=1       www.example.com        http://www.example.com/a/b.htm?x=1
//   /a/index.html?x=1  (default page)         http://www.example.com/a/
//   /a/b               (no extension)         http://www.example.com/a/b/
//
// Before that the raw URL goes through the run's URL-replacement rules
// (which may cut a session text into szSessionId) and the run's translation
// plug-in. The record's path, extension and query pointers and its
// lower-case copy follow the rebuilt URL; the query is also parsed into the
// record's query parameters.
//
// A raw URL of a hit on the context's own site that was rebuilt lately is
// written again as it was then, from a memo the context keeps (neither a
// replaced nor a translated URL is kept).
//
// Everything here runs once per hit on the thread that drives the run; it
// writes only into the record and the context's memo (and, once per run,
// the context's site text), and allocates nothing once the memo is made and
// the record's query map is warm.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/PageURL.h"
#include "foundation/Flavor.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct ReportRun;

// The longest query kept apart while the URL is rebuilt (its "?" not
// counted).
inline constexpr size_t kQueryTextLimit = 1023;

// Normalises the record's URL with the run's context (NormalizeURL) and
// sets its hit-class bits: REC_HIT always; REC_PAGE for a page
// (IsPageURL), else REC_FORM for a form request; REC_UPLOAD on top for a
// PUT. A run without a context normalises without URL replacement, default
// pages, document types or home page. Null arguments do nothing.
void ClassifyHit(ReportRun* run, ZanRecord* record);

// Rebuilds szURL and its pointers from the raw URL (lpszURL); ftp selects
// "ftp://" for a record that names its site. context may be null (see
// ClassifyHit); run may be null (no translation, no OverrideMultiHome).
void NormalizeURL(ReportRun* run, AnalysisContext* context, ZanRecord* record, bool ftp);

// IsPageURL: analysis/PageURL.h.

// 1 for a POST, or a GET with a query string (lpszURLQuery set).
int IsFormRequest(const ZanRecord* record);
// 1 for a PUT.
int IsUpload(const ZanRecord* record);

ZAN_NAMESPACE_END
