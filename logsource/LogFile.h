// The buffered log reader: one log source read line by line at arbitrary
// 64-bit offsets through a 16384-byte buffer. The record parser
// (ParseNextLogRecord, logsource/LogFormat.h) reads its lines through
// LogFile_ReadLine; the W3C reader keeps its field map here.
//
// The buffer is a cache of the source at bufferOffset: every fill seeks
// first, so positioned reads between line reads are harmless. While open,
// the source is closed and reopened behind the scenes every reloadLimit
// bytes read (a log that is being written grows under the reader).
//
// A LogFile holds pointers into itself: it is never copied. Used on one
// thread.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"
#include "logsource/LogSourceHandle.h"

ZAN_NAMESPACE_BEGIN

struct W3CFieldMap;

inline constexpr uint32_t kLogBufferSize = 16384;
inline constexpr uint32_t kLogFilePathSize = 520;

// accessMode values.
inline constexpr uint32_t kLogAccessSequential = 1;
inline constexpr uint32_t kLogAccessRandom = 2;

// Answers of the record readers.
inline constexpr int kRecordReady = 3;
inline constexpr int kNoMoreRecords = 1;

struct LogFile {
    LogSourceHandle* source = InvalidLogSource();
    char path[kLogFilePathSize] = {};
    uint64_t size = 0;                // source size read at open
    uint64_t bufferOffset = 0;        // source offset of buffer[0]; all ones when empty
    char* cursor = nullptr;           // current position in buffer
    char buffer[kLogBufferSize];
    int32_t bytesLeft = 0;            // valid bytes from cursor on (-1 after open)
    uint32_t bytesInBuffer = 0;       // valid bytes in buffer (all ones after open)
    uint32_t bufferCapacity = 0;      // kLogBufferSize once opened
    uint32_t bytesSinceOpen = 0;      // bytes read since the source was last opened
    uint32_t reloadLimit = 0;         // reopen after this many bytes
    uint32_t logFormat = 0;           // LogFileFormat given at open (11 once a W3C header is seen)
    uint32_t lineFormat = 0;          // LogFileFormat of the last line parsed
    uint32_t accessMode = 0;          // kLogAccessSequential or random
    W3CFieldMap* w3cFieldMap = nullptr;

    LogFile() = default;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
};

// A new closed reader (null when out of memory); LogFile_Free closes and
// frees it.
LogFile* LogFile_New();
void LogFile_Free(LogFile* logFile);
// Closed state: invalid source, empty path, numbers 0, no cursor or map.
void LogFile_Init(LogFile* logFile);

// Opens path (see OpenLogSource) with the given LogFileFormat and access
// mode; answers 1, or 0 when the source cannot be opened or its W3C header
// is unusable (the reader is then closed). The reader must be closed
// before. The buffer starts empty; the reload limit is the engine's
// LogFileReloadSize.
int LogFile_Open(LogFile* logFile, const char* path, uint32_t logFormat, uint32_t accessMode);
// Closes the source (the reader stays reusable) and frees a W3C field map.
void LogFile_Close(LogFile* logFile);

// The text from offset through the end of the second line (two lines, so
// that a parser can look past the first), or all buffered bytes when the
// second line end is not within reach (also a line longer than the buffer:
// the whole buffer). Answers 3 with *text in the reader's buffer (valid
// until the next read) and *length its byte count; 1 with null and 0 when
// offset is at or beyond the size or the source cannot be read.
int LogFile_ReadLine(LogFile* logFile, uint64_t offset, char** text, uint32_t* length);
// Seeks and reads directly, bypassing the buffer. Answers 1, or 0.
int LogFile_ReadAt(LogFile* logFile, uint64_t offset, char* buffer, uint32_t count, uint32_t* bytesRead);
// The source position after the seek; -1 for a null reader.
int64_t LogFile_Seek(LogFile* logFile, uint64_t offset, int method);

// Accessors; a null reader answers -1 (size, kind), 0 or null.
int64_t LogFile_GetSize(const LogFile* logFile);  // 0 while closed
int LogFile_IsOpen(const LogFile* logFile);
const char* LogFile_GetPath(const LogFile* logFile);
int LogFile_GetSourceKind(const LogFile* logFile);
uint32_t LogFile_GetFormat(const LogFile* logFile);
void LogFile_SetFormat(LogFile* logFile, uint32_t format);
uint32_t LogFile_GetLineFormat(const LogFile* logFile);
void LogFile_SetLineFormat(LogFile* logFile, uint32_t format);
W3CFieldMap* LogFile_GetW3CFieldMap(const LogFile* logFile);
void LogFile_SetW3CFieldMap(LogFile* logFile, W3CFieldMap* map);

// The W3C header probe run at every open: looks for a "#Fields: "
// directive at a line start in the first 4096 bytes and then takes the log
// as W3C (logFormat 11). Answers 0 when the directive's field list is
// unusable (the open then fails), else 1. LogFile_FreeW3CMap frees the
// field map of a W3C log.
int LogFile_LoadW3CHeader(LogFile* logFile);
void LogFile_FreeW3CMap(LogFile* logFile);

ZAN_NAMESPACE_END
