#include "logsource/LogFile.h"

#include <cstring>
#include <new>

#include "foundation/Engine.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/W3CReader.h"
#include "platform/trace/Trace.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr uint64_t kAllOnes64 = ~static_cast<uint64_t>(0);
constexpr uint32_t kAllOnes32 = ~static_cast<uint32_t>(0);

LogAccess AccessOf(uint32_t accessMode) {
    return accessMode == kLogAccessSequential ? LogAccess::kSequential : LogAccess::kRandom;
}

// The failed reads of the engine's readers.
struct ReadErrorCount {
    uint64_t count = 0;
};

// A read, seek or reopen of the source failed at offset: counted in the
// reader and the engine and traced. Answers false, for the fill that failed.
bool ReadFailed(LogFile* f, uint64_t offset, const char* what) {
    ++f->readErrors;
    ++TheEngine().State<ReadErrorCount>().count;
    qvTrace("LogFile: %s: %s at offset %llu; the log is not read to its end", f->path, what,
            static_cast<unsigned long long>(offset));
    return false;
}

void ForgetLineFeed(LogFile* f) { f->knownFrom = kNoKnownLineFeed; }

void MarkBufferEmpty(LogFile* f) {
    ForgetLineFeed(f);
    f->bufferOffset = kAllOnes64;
    f->bytesInBuffer = kAllOnes32;
    f->bytesLeft = -1;
    f->cursor = f->buffer;
}

bool BufferHolds(const LogFile* f, uint64_t offset) {
    return f->bytesInBuffer != kAllOnes32 && f->bufferOffset != kAllOnes64 && offset >= f->bufferOffset &&
           offset - f->bufferOffset < f->bytesInBuffer;
}

// Closes the source and opens the same path again, so that a log that grows
// or is replaced while it is read is seen as it stands. On failure the
// reader is closed.
bool Reopen(LogFile* f) {
    CloseLogSource(f->source);
    f->source = OpenLogSource(f->path, AccessOf(f->accessMode));
    if (!IsValidLogSource(f->source)) {
        LogFile_Close(f);
        return false;
    }
    f->bytesSinceOpen = 0;
    if (!LogFile_LoadW3CHeader(f)) {
        LogFile_Close(f);
        return false;
    }
    return true;
}

bool ReopenIfDue(LogFile* f) {
    if (f->bytesSinceOpen > f->reloadLimit) return Reopen(f);
    return true;
}

// Makes the buffer hold the byte at offset, with cursor on it.
bool FillBuffer(LogFile* f, uint64_t offset) {
    if (BufferHolds(f, offset)) {
        f->cursor = f->buffer + (offset - f->bufferOffset);
        f->bytesLeft = static_cast<int32_t>(f->bytesInBuffer - (offset - f->bufferOffset));
        return true;
    }
    if (offset >= f->size) return false;
    ForgetLineFeed(f);
    if (!ReopenIfDue(f)) return ReadFailed(f, offset, "the log could not be opened again");
    uint64_t reached = SeekLogSource(f->source, offset, kLogSeekBegin);
    if (reached != offset) {
        MarkBufferEmpty(f);
        return ReadFailed(f, offset, "seek failed");
    }
    f->bufferOffset = reached;
    uint32_t got = 0;
    if (!ReadLogSource(f->source, f->buffer, kLogBufferSize, &got)) {
        f->bytesInBuffer = 0;
        f->bytesLeft = 0;
        f->cursor = f->buffer;
        return ReadFailed(f, offset, "read failed");
    }
    f->bytesSinceOpen += got;
    f->cursor = f->buffer;
    f->bytesLeft = static_cast<int32_t>(got);
    f->bytesInBuffer = got;
    return got != 0;
}

// Moves the unread bytes to the front and fills the space freed behind them
// from the source. False when nothing can be added: no space was freed (a
// line longer than the buffer), the data ended, or the read failed.
bool Refill(LogFile* f) {
    uint32_t consumed = static_cast<uint32_t>(f->cursor - f->buffer);
    if (consumed == 0) return false;
    uint64_t end = f->bufferOffset + f->bytesInBuffer;
    if (end >= f->size) return false;
    uint32_t unread = static_cast<uint32_t>(f->bytesLeft);
    ForgetLineFeed(f);
    std::memmove(f->buffer, f->cursor, unread);
    f->bufferOffset += consumed;
    f->cursor = f->buffer;
    f->bytesInBuffer = unread;
    if (!ReopenIfDue(f)) return ReadFailed(f, end, "the log could not be opened again");
    if (SeekLogSource(f->source, end, kLogSeekBegin) != end) return ReadFailed(f, end, "seek failed");
    uint32_t got = 0;
    if (!ReadLogSource(f->source, f->buffer + unread, consumed, &got)) return ReadFailed(f, end, "read failed");
    f->bytesSinceOpen += got;
    f->bytesLeft = static_cast<int32_t>(unread + got);
    f->bytesInBuffer = unread + got;
    return got != 0;
}

// Reads n lines from offset: the number of line feeds found (the text then
// runs through the n-th), or -1 with a null text when the buffer cannot be
// filled. *firstLine: the bytes through the first line feed, 0 without one.
int ReadLines(LogFile* f, uint64_t offset, int n, char** text, uint32_t* length, uint32_t* firstLine) {
    *firstLine = 0;
    if (!FillBuffer(f, offset)) {
        *text = nullptr;
        *length = kAllOnes32;
        return -1;
    }
    int found = 0;
    uint32_t searched = 0;  // bytes from cursor already searched
    uint32_t lastLine = 0;  // where the line of the last line feed found starts
    // The line that the last read found the end of (its second line, when
    // reading on line by line) needs no search.
    if (offset >= f->knownFrom && offset <= f->knownLineFeed) {
        searched = *firstLine = static_cast<uint32_t>(f->knownLineFeed - offset + 1);
        found = 1;
    }
    for (;;) {
        const char* p = f->cursor + searched;
        const char* end = f->cursor + f->bytesLeft;
        while (found < n && p < end) {
            const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
            if (!lf) {
                p = end;
                break;
            }
            lastLine = static_cast<uint32_t>(p - f->cursor);
            p = static_cast<const char*>(lf) + 1;
            // Offsets from the cursor survive a refill, which moves the
            // unread bytes to the buffer's front.
            if (++found == 1) *firstLine = static_cast<uint32_t>(p - f->cursor);
        }
        if (found == n) {
            *text = f->cursor;
            *length = static_cast<uint32_t>(p - f->cursor);
            if (*length > lastLine) {
                f->knownFrom = offset + lastLine;
                f->knownLineFeed = offset + *length - 1;
            }
            return found;
        }
        searched = static_cast<uint32_t>(f->bytesLeft);
        if (!Refill(f) || !IsValidLogSource(f->source)) break;
    }
    *text = f->cursor;
    *length = f->bytesLeft < 0 ? 0 : static_cast<uint32_t>(f->bytesLeft);
    return found;
}

}  // namespace

LogFile* LogFile_New() {
    auto* logFile = new (std::nothrow) LogFile;
    if (logFile) LogFile_Init(logFile);
    return logFile;
}

void LogFile_Free(LogFile* logFile) {
    if (!logFile) return;
    LogFile_Close(logFile);
    delete logFile;
}

void LogFile_Init(LogFile* logFile) {
    if (!logFile) return;
    logFile->source = InvalidLogSource();
    logFile->path[0] = '\0';
    logFile->size = 0;
    logFile->bufferOffset = 0;
    logFile->cursor = nullptr;
    logFile->bytesLeft = 0;
    logFile->bytesInBuffer = 0;
    logFile->bufferCapacity = 0;
    logFile->bytesSinceOpen = 0;
    logFile->reloadLimit = 0;
    logFile->logFormat = 0;
    logFile->lineFormat = 0;
    logFile->accessMode = 0;
    logFile->readErrors = 0;
    logFile->w3cFieldMap = nullptr;
    logFile->w3cDirectives = nullptr;
    logFile->w3cReadOn = 0;
    logFile->linesUnreadable = 0;
    ForgetLineFeed(logFile);
}

int LogFile_Open(LogFile* logFile, const char* path, uint32_t logFormat, uint32_t accessMode) {
    if (!logFile || !path || std::strlen(path) >= kLogFilePathSize) return 0;
    LogSourceHandle* source = OpenLogSource(path, AccessOf(accessMode));
    if (!IsValidLogSource(source)) return 0;
    logFile->source = source;
    std::memcpy(logFile->path, path, std::strlen(path) + 1);
    logFile->size = GetLogSourceSize(source);
    MarkBufferEmpty(logFile);
    logFile->bufferCapacity = kLogBufferSize;
    logFile->bytesSinceOpen = 0;
    logFile->lineFormat = 0;
    logFile->reloadLimit = TheEngine().Settings().LogFileReloadSize;
    logFile->logFormat = logFormat;
    logFile->accessMode = accessMode;
    logFile->readErrors = 0;
    logFile->w3cFieldMap = nullptr;
    logFile->w3cDirectives = nullptr;
    logFile->w3cReadOn = 0;
    logFile->linesUnreadable = 0;
    // The machine's zone may have changed since the last log was read.
    ResetLogTimeZone();
    if (!LogFile_LoadW3CHeader(logFile)) {
        LogFile_Close(logFile);
        return 0;
    }
    return 1;
}

void LogFile_Close(LogFile* logFile) {
    if (!logFile) return;
    if (IsValidLogSource(logFile->source)) CloseLogSource(logFile->source);
    logFile->source = InvalidLogSource();
    // A field map is freed whatever made it: the header probe (a W3C log)
    // or the first W3C line of a log detected line by line.
    if constexpr (Flavor::kStream)
        LogFile_ReleaseW3CState(logFile);
    else
        LogFile_FreeW3CMap(logFile);
}

int LogFile_ReadLine(LogFile* logFile, uint64_t offset, char** text, uint32_t* length) {
    return LogFile_ReadLines(logFile, offset, text, length, nullptr);
}

int LogFile_ReadLines(LogFile* logFile, uint64_t offset, char** text, uint32_t* length, uint32_t* firstLine) {
    char* ignoredText;
    uint32_t ignoredLength, ignoredFirst;
    if (!text) text = &ignoredText;
    if (!length) length = &ignoredLength;
    if (!firstLine) firstLine = &ignoredFirst;
    *text = nullptr;
    *length = 0;
    *firstLine = 0;
    if (!logFile) return kNoMoreRecords;
    // A reader that a failure closed stays failed.
    if (!IsValidLogSource(logFile->source)) return logFile->readErrors ? kLogReadFailed : kNoMoreRecords;
    // A row of an ODBC table comes formatted as one log line from the ODBC
    // log source; the buffer then no longer holds source bytes.
    if (logFile->source->kind == kLogSourceOdbc) {
        int result = ReadLogSourceRow(logFile->source, offset, logFile->buffer, kLogBufferSize, length, nullptr);
        MarkBufferEmpty(logFile);
        if (result != kRecordReady) {
            *length = 0;
            return kNoMoreRecords;
        }
        *text = logFile->buffer;
        return kRecordReady;
    }
    uint32_t errorsBefore = logFile->readErrors;
    if (ReadLines(logFile, offset, 2, text, length, firstLine) < 0 || !*text) {
        *text = nullptr;
        *length = 0;
        *firstLine = 0;
        return logFile->readErrors != errorsBefore ? kLogReadFailed : kNoMoreRecords;
    }
    return kRecordReady;
}

uint64_t LogFile_ReadErrorCount() { return TheEngine().State<ReadErrorCount>().count; }

int LogFile_ReadAt(LogFile* logFile, uint64_t offset, char* buffer, uint32_t count, uint32_t* bytesRead) {
    if (bytesRead) *bytesRead = 0;
    if (!logFile || !IsValidLogSource(logFile->source)) return 0;
    if (SeekLogSource(logFile->source, offset, kLogSeekBegin) != offset) return 0;
    return ReadLogSource(logFile->source, buffer, count, bytesRead);
}

int64_t LogFile_Seek(LogFile* logFile, uint64_t offset, int method) {
    if (!logFile) return -1;
    return static_cast<int64_t>(SeekLogSource(logFile->source, offset, method));
}

int64_t LogFile_GetSize(const LogFile* logFile) {
    if (!logFile) return -1;
    return IsValidLogSource(logFile->source) ? static_cast<int64_t>(logFile->size) : 0;
}

int LogFile_IsOpen(const LogFile* logFile) { return logFile && IsValidLogSource(logFile->source) ? 1 : 0; }

const char* LogFile_GetPath(const LogFile* logFile) { return logFile ? logFile->path : nullptr; }

int LogFile_GetSourceKind(const LogFile* logFile) { return logFile ? GetLogSourceKind(logFile->source) : -1; }

uint32_t LogFile_GetFormat(const LogFile* logFile) { return logFile ? logFile->logFormat : 0; }

void LogFile_SetFormat(LogFile* logFile, uint32_t format) {
    if (logFile) logFile->logFormat = format;
}

uint32_t LogFile_GetLineFormat(const LogFile* logFile) { return logFile ? logFile->lineFormat : 0; }

void LogFile_SetLineFormat(LogFile* logFile, uint32_t format) {
    if (logFile) logFile->lineFormat = format;
}

W3CFieldMap* LogFile_GetW3CFieldMap(const LogFile* logFile) { return logFile ? logFile->w3cFieldMap : nullptr; }

void LogFile_SetW3CFieldMap(LogFile* logFile, W3CFieldMap* map) {
    if (logFile) logFile->w3cFieldMap = map;
}

ZAN_NAMESPACE_END
