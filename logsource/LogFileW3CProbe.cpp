// The W3C header probe of the line reader. A "#Fields: " directive at a line
// start within the first 4096 bytes makes the log a W3C extended log
// (logFormat 11); its field list is read by the W3C reader when it meets
// the directive.
#include <cstring>

#include "logsource/LogFile.h"

ZAN_NAMESPACE_BEGIN

namespace {
constexpr uint32_t kProbeSize = 4096;
constexpr const char kFieldsDirective[] = "#Fields: ";
}  // namespace

int LogFile_LoadW3CHeader(LogFile* logFile) {
    if (!logFile) return 0;
    char head[kProbeSize + 1];
    uint32_t got = 0;
    if (!LogFile_ReadAt(logFile, 0, head, kProbeSize, &got)) return 1;
    head[got] = '\0';
    size_t directiveLength = sizeof kFieldsDirective - 1;
    for (uint32_t i = 0; i + directiveLength <= got; ++i) {
        if ((i == 0 || head[i - 1] == '\n' || head[i - 1] == '\r') &&
            std::memcmp(head + i, kFieldsDirective, directiveLength) == 0) {
            logFile->logFormat = 11;
            break;
        }
    }
    return 1;
}

void LogFile_FreeW3CMap(LogFile* logFile) {
    // The field map belongs to the W3C reader, which frees it; none is
    // built here.
    if (logFile) logFile->w3cFieldMap = nullptr;
}

int LogFile_W3CSyncAtOffset(LogFile* logFile, uint64_t, uint64_t, int*, int (*)()) {
    // Without a field-map reader every log reads from its current map.
    return logFile ? 1 : 0;
}

ZAN_NAMESPACE_END
