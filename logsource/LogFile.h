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
#include <memory>

#include "foundation/Flavor.h"
#include "logsource/LogSourceHandle.h"

struct ZanRecord;

ZAN_NAMESPACE_BEGIN

struct W3CFieldMap;
struct W3CDirectiveIndex;

inline constexpr uint32_t kLogBufferSize = 16384;
inline constexpr uint32_t kLogFilePathSize = 520;
// No known line feed (LogFile::knownFrom).
inline constexpr uint64_t kNoKnownLineFeed = ~uint64_t{0};

// accessMode values.
inline constexpr uint32_t kLogAccessSequential = 1;
inline constexpr uint32_t kLogAccessRandom = 2;

// Answers of the record readers.
inline constexpr int kRecordReady = 3;
inline constexpr int kNoMoreRecords = 1;
// The log could not be read on (a read, seek or reopen of its source
// failed): it ends there, but not because it is complete.
inline constexpr int kLogReadFailed = 0;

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
    uint32_t readErrors = 0;          // failed reads of the source since open
    W3CFieldMap* w3cFieldMap = nullptr;
    // The streaming-media engine's index of the W3C directives
    // (logsource/W3CDirectiveIndex.h), and where the last line it parsed
    // ended: a line read anywhere else is read with the directives in force
    // at it.
    W3CDirectiveIndex* w3cDirectives = nullptr;
    uint64_t w3cReadOn = 0;
    // The streaming-media engine's count of the lines the parser could not
    // read (no format, a parser's failure, a line longer than the buffer);
    // whoever reads it takes it and sets it back to 0.
    uint64_t linesUnreadable = 0;
    // A line feed that the last read found in the buffer: the source holds
    // none in [knownFrom, knownLineFeed) and one at knownLineFeed. The next
    // line's read starts at knownFrom and finds its end without a search.
    // Forgotten whenever the buffer changes.
    uint64_t knownFrom = kNoKnownLineFeed;
    uint64_t knownLineFeed = 0;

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
// mode; answers 1, or 0 when the source cannot be opened (the reader is
// then closed). The reader must be closed before. The buffer starts empty;
// the reload limit is the engine's LogFileReloadSize.
int LogFile_Open(LogFile* logFile, const char* path, uint32_t logFormat, uint32_t accessMode);
// Closes the source (the reader stays reusable) and frees a W3C field map.
void LogFile_Close(LogFile* logFile);

// The text from offset through the end of the second line (two lines, so
// that a parser can look past the first), or all buffered bytes when the
// second line end is not within reach (also a line longer than the buffer:
// the whole buffer). Answers 3 with *text in the reader's buffer (valid
// until the next read) and *length its byte count; 1 with null and 0 when
// offset is at or beyond the size (or the reader is closed); 0
// (kLogReadFailed) with null and 0 when the source failed to read, seek or
// reopen, now or earlier since the reader was opened. Every failure counts
// in readErrors and LogFile_ReadErrorCount and goes to the trace.
int LogFile_ReadLine(LogFile* logFile, uint64_t offset, char** text, uint32_t* length);
// LogFile_ReadLine that also tells where the first line ends: *firstLine is
// the byte count of text through its first line feed, 0 when text holds
// none (or nothing was read).
int LogFile_ReadLines(LogFile* logFile, uint64_t offset, char** text, uint32_t* length, uint32_t* firstLine);
// The bytes the buffer holds from offset on, without a read of the source:
// true with *text in the reader's buffer (valid until the next read) and
// *available their count (at least 1); false when the buffer does not hold
// the byte at offset or the reader is closed. A line read so may end
// anywhere in those bytes, or behind them.
inline bool LogFile_Buffered(LogFile* logFile, uint64_t offset, const char** text, uint32_t* available) {
    // An empty buffer has both its offset and its count all ones; a row of
    // an ODBC table leaves it empty.
    const uint64_t at = offset - logFile->bufferOffset;
    if (offset < logFile->bufferOffset || at >= logFile->bytesInBuffer || logFile->bytesInBuffer == ~uint32_t{0} ||
        logFile->bufferOffset == ~uint64_t{0} || !IsValidLogSource(logFile->source))
        return false;
    *text = logFile->buffer + at;
    *available = static_cast<uint32_t>(logFile->bytesInBuffer - at);
    return true;
}
// The failed reads of every reader of the library's engine, since the
// engine was made.
uint64_t LogFile_ReadErrorCount();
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

// Owners for the engine's own code; the exports and the records that embed
// a reader keep the open/close pairs above.
//
// A reader that is closed however its scope ends.
class ScopedLogFile {
public:
    ScopedLogFile() { LogFile_Init(&file_); }
    ~ScopedLogFile() { LogFile_Close(&file_); }
    ScopedLogFile(const ScopedLogFile&) = delete;
    ScopedLogFile& operator=(const ScopedLogFile&) = delete;

    LogFile* get() { return &file_; }
    LogFile* operator->() { return &file_; }
    LogFile& operator*() { return file_; }

private:
    LogFile file_;
};

// A reader of LogFile_New, freed (and closed) with its owner.
struct LogFileDeleter {
    void operator()(LogFile* logFile) const { LogFile_Free(logFile); }
};
using LogFilePtr = std::unique_ptr<LogFile, LogFileDeleter>;

// The W3C header probe run at every open (logsource/W3CReader.cpp): a
// "#Fields: " directive at a line start in the first 4096 bytes gives the
// log its field map and makes it W3C (logFormat 11); other directives
// ("#Version: ", "#Date: ") alone make it W3C read with the default list.
// An unusable first list is treated like a later one: it is reported, and
// the next usable list within those bytes gives the map; without one the
// map reads no line until a later list. Answers 0 only when memory is
// short (the open then fails), else 1. At a reopen behind the scenes the
// map read so far is kept.
// LogFile_FreeW3CMap frees the field map (whatever made it) and detaches it.
int LogFile_LoadW3CHeader(LogFile* logFile);
void LogFile_FreeW3CMap(LogFile* logFile);
// Establishes the W3C field map valid at startOffset (the directives in
// force there) before a log is read from the start of a time range that
// ends at endOffset: the last "#Fields: " and "#Date: " lines within 1 MB
// before the offset, else a bisection for the end of the lines the current
// map reads and the directives found there. Answers 1 when a record then
// parses at (or within 100000 bytes after) the offset, 0 when none does or
// on cancel (the poll's answer is stored in *cancelOut). Logs that are not
// W3C answer 1 and are left alone.
int LogFile_W3CSyncAtOffset(LogFile* logFile, uint64_t startOffset, uint64_t endOffset, int* cancelOut,
                            int (*poll)());

// Positioning (logsource/LogFilePosition.cpp).

// The start of the line that precedes offset: for a file, a backward scan
// through 8192-byte blocks that looks no further back than the allocation
// granularity plus 4096 bytes; line ends followed only by blanks, NULs and
// further line ends do not end a line, nor does the line end within the
// last three bytes before offset. 0 when the line starts at the beginning
// of the source or no line start lies within reach. For an ODBC table, the
// row before the offset's row (times 100).
uint64_t LogFile_FindLineStart(LogFile* logFile, uint64_t offset);
// The same, telling apart the two meanings of 0: *found is false when no
// line start lies within reach.
uint64_t LogFile_FindLineStartEx(LogFile* logFile, uint64_t offset, bool* found);

// The first and the last record of the log: 1 with *record a record from
// the pool (give it back with ZanRecord_Free) and *offset behind the first
// record's line, or at the start of the last record's line; 0 with a null
// record.
int LogFile_ReadFirstRecord(LogFile* logFile, ZanRecord** record, uint64_t* offset);
int LogFile_ReadLastRecord(LogFile* logFile, ZanRecord** record, uint64_t* offset);
// The last record that begins within reach bytes of the end (0: anywhere),
// parsed into record (a pool record holding no line) as ParseNextLogRecord
// does with `positioned`: 1 with *offset at the start of its line, or 0.
// Junk at the end is read once, not once per line.
int LogFile_FindLastRecord(LogFile* logFile, ZanRecord* record, uint64_t reach, int positioned, uint64_t* offset);

// Asked during time searches; non-zero cancels.
using LogFilePoll = int (*)();

// Mode 1: the offset of the first record at or after time; mode 0: of the
// last record at or before time, both between the byte offsets low and
// high (bisection, then a linear scan of at most about 1024 bytes plus a
// line). The scratch record (from the pool) holds the answer's record on
// success. Answers 1, or 0 (also on cancel: poll's answer is stored in
// *cancelOut; poll is asked only when both are given).
int LogFile_FindTimeOffset(LogFile* logFile, int mode, ZanRecord* scratch, uint32_t time, uint64_t* offset,
                           uint64_t low, uint64_t high, int* cancelOut, LogFilePoll poll);
// The byte range holding the records of [startTime, endTime]: *rangeStart
// at or before the first such record, *rangeEnd at the start of the last
// one's line, and their times. Answers 1, or 0 when no record of the log
// lies in the range, the log is empty, or the search was cancelled.
int LogFile_FindTimeRange(LogFile* logFile, uint32_t startTime, uint32_t endTime, uint64_t* rangeStart,
                          uint64_t* rangeEnd, uint32_t* firstTime, uint32_t* lastTime, int* cancelOut,
                          LogFilePoll poll);

ZAN_NAMESPACE_END
