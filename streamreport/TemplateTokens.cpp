/*
 * Turns one template token into report output. EvaluateTemplateToken has GetReportTokenValue ask
 * the token families for the value and then gives it to PlaceTokenValue, which either writes it to
 * the file or, when the marker flag is raised, translates it into a marker code for the caller.
 * The value passes between the two steps in a buffer on the stack, so nothing is kept from one
 * token to the next.
 */
#include "streamreport/TemplateTokens.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/StringHelpers.h"
#include "platform/fs/Path.h"
#include "platform/text/Ascii.h"
#include "streamreport/GeneralTokens.h"
#include "streamreport/StyleTokens.h"
#include "streamreport/TableTokens.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The index of a text is its code, so the order must stay that of the TemplateMarker enum.
constexpr const char* kMarkerTexts[] = {
    "%%Keep%%",        "%%BookMark%%",       "%%Remove%%",          "%%BookMarkLine%%",   "%%RemoveLine%%",
    "%%BookMarkColumn%%", "%%RemoveColumn%%", "%%BookMarkChapter%%", "%%RemoveChapter%%", "%%TopOfFile%%",
};

}  // namespace

int TemplateMarkerCode(const char* value) {
    if (!value) return -1;
    for (int code = 0; code < static_cast<int>(std::size(kMarkerTexts)); ++code)
        if (AsciiCompareNoCase(value, kMarkerTexts[code]) == 0) return code;
    return -1;
}

uint32_t WriteTextToFile(int fd, const char* text) {
    size_t length = text ? std::strlen(text) : 0;
    if (length == 0) return 0;
    if (!qv::fs::WriteAll(fd, text, length)) return kShortWrite;
    return static_cast<uint32_t>(length) & 0xFFFF;
}

uint32_t EvaluateTemplateToken(ReportRun* run, int outputFd, const char* token, AnalysisContext* context,
                               int* markerFlag, int* markerCode, void* statusCallback) {
    // Only the start is cleared: the families write their value (an empty
    // one at least) in every case, and a report evaluates thousands of
    // tokens.
    char value[kTokenValueSize];
    value[0] = '\0';
    value[kTokenValueSize - 1] = '\0';
    int flag = 0;
    // The flag is needed to place the value, so a local one stands in when the caller passes none.
    // A caller's flag is not cleared here.
    int* raised = markerFlag ? markerFlag : &flag;
    GetReportTokenValue(run, context, token, value, kTokenValueSize, raised, statusCallback);
    // Set again because the families have written to the buffer since, and placing the value
    // relies on a terminating zero.
    value[kTokenValueSize - 1] = '\0';
    return PlaceTokenValue(outputFd, value, *raised, markerCode);
}

uint32_t PlaceTokenValue(int fd, const char* value, int markerFlag, int* markerCode) {
    if (markerFlag != 1) return WriteTextToFile(fd, value);
    int code = TemplateMarkerCode(value);
    if (code >= 0 && markerCode) *markerCode = code;
    return 0;
}

int GetReportTokenValue(ReportRun* run, AnalysisContext* context, const char* token, char* value, uint32_t size,
                        int* markerFlag, void* statusCallback) {
    if (!context) return 0;
    // The token families, in the order they are asked; the first that
    // knows the token answers it.
    using Family = int (*)(ReportRun*, AnalysisContext*, const char*, char*, uint32_t, int*, void*);
    static constexpr Family kFamilies[] = {GetGeneralTokenValue, GetTableTokenValue, GetStyleTokenValue};
    // The order decides when two families would know the same token: the first nonzero answer ends
    // the search.
    for (Family family : kFamilies)
        if (int answered = family(run, context, token, value, size, markerFlag, statusCallback)) return answered;
    return 0;
}

ZAN_NAMESPACE_END
