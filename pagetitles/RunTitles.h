// Page titles in a report run: the local folder a run may read page titles
// from, and the title fetch the report's rows go through.
//
// A site whose home page is a local folder has its page titles read from
// the files under that folder; the URL paths of those rows come from the
// logs, so a path is normalised and refused when it leaves the folder
// (pagetitles/HtmlTitle.h). A site without a local home page reads no local
// file at all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Takes the run's home-page folder as the root of its local titles (none
// when the home page is a URL, or not set).
void PrepareRunTitles(const ReportRun* run);

// The title of url for a report row (mode <TITLE>), through the run's title
// cache; user and password go with a remote request when user is not empty.
// Answers 1 with out filled (at most size - 1 characters) when a title was
// found; *stop becomes 1 when the server could not be reached. status is
// the report's status callback (the run's statusCallback), or null.
int FetchReportTitle(const char* url, const char* user, const char* password, char* out, size_t size, void* status,
                     int32_t* stop);

ZAN_NAMESPACE_END
