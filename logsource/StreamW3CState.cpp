// The streaming-media engine's names of the W3C reader's positioning and
// release steps (logsource/W3CReader.h). The reader is shared: these steps
// are the web engine's, over the stream field map, and a log that the
// profile names as a media W3C log (format 13) is positioned like any W3C
// log (IsW3CLogFormat).
// Streaming-media engine only.
#if ZAN_FLAVOR_STREAM
#include "logsource/W3CDirectiveIndex.h"
#include "logsource/W3CReader.h"

ZAN_NAMESPACE_BEGIN

int W3C_ReparseRecord(LogFile* logFile, uint64_t startOffset, uint64_t endOffset, int* cancelOut, int (*poll)()) {
    return LogFile_W3CSyncAtOffset(logFile, startOffset, endOffset, cancelOut, poll);
}

int W3C_ScanDateHeader(LogFile* logFile, uint64_t low, uint64_t high, int* cancelOut, int (*poll)()) {
    return W3C_FindDirectivesBefore(logFile, low, high, cancelOut, poll);
}

void LogFile_ReleaseW3CState(LogFile* logFile) {
    // Whatever made the map (the header probe, or the first W3C line of a
    // log of another format) it goes with the log.
    LogFile_FreeW3CMap(logFile);
    W3C_FreeDirectiveIndex(logFile);
}

ZAN_NAMESPACE_END

#endif  // ZAN_FLAVOR_STREAM
