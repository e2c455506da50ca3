// Whether a URL names a page, by the document types of the run's context:
// the one rule both engines count pages by.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;

// 1 when the URL names a page: with an extension (the text after the dot,
// possibly followed by the query), when the context's DocumentTypes list
// has it for this method (FileType_MatchExtension); without one, when the
// URL holds no "?". A null context has no document types.
int IsPageURL(const AnalysisContext* context, const char* url, const char* extension, uint16_t method);

ZAN_NAMESPACE_END
