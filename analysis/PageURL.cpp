#include "analysis/PageURL.h"

#include <cstring>

#include "analysis/AnalysisContext.h"
#include "foundation/FileType.h"

ZAN_NAMESPACE_BEGIN

int IsPageURL(const AnalysisContext* context, const char* url, const char* extension, uint16_t method) {
    if (extension && *extension) {
        if (!context) return 0;
        return FileType_MatchExtension(extension, context->documentTypes.size(), context->documentTypes.data(), method);
    }
    return url && std::strchr(url, '?') ? 0 : 1;
}

ZAN_NAMESPACE_END
