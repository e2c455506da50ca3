// One open log source under the line reader (LogFile): a plain file, a
// member of a ZIP archive read in place, or a table of an ODBC data source.
// Every operation takes the invalid handle (InvalidLogSource(), all bits
// set; null is treated the same) and then does nothing and answers 0
// (GetLogSourceKind: -1).
//
// For an ODBC table every offset is a row number times 100, so that the
// reader's offset arithmetic works unchanged.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

enum LogSourceKind : uint16_t {
    kLogSourceFile = 0,     // a plain file
    kLogSourceZipMember = 1, // a member read in place from a ZIP archive (never opened: members are extracted)
    kLogSourceOdbc = 2,     // an ODBC table ("odbc:" path)
};

// Prefix of the path of an archive member extracted to a plain file.
inline constexpr const char* kArchiveMemberMarker = "<<e.g.ZIP>>";
// Prefix of the path of an ODBC table.
inline constexpr const char* kOdbcPathPrefix = "odbc:";

inline constexpr uint32_t kLogPathSize = 1025;
inline constexpr uint32_t kOdbcConnectionTextSize = 1024;
// fileHandle of an open ODBC table.
inline constexpr int kOdbcOpenMarker = -3;

// The read-ahead of a sequential reader of a file: `length` bytes of the
// file from `offset` (fewer than a block where the file ended at the time; a
// read behind them reads the file again). A copied handle starts without.
struct ReadAheadBlock {
    std::unique_ptr<char[]> bytes;
    uint64_t offset = 0;
    uint32_t length = 0;

    ReadAheadBlock() = default;
    ReadAheadBlock(const ReadAheadBlock&) {}
    ReadAheadBlock& operator=(const ReadAheadBlock&) {
        bytes.reset();
        length = 0;
        return *this;
    }
    ReadAheadBlock(ReadAheadBlock&&) = default;
    ReadAheadBlock& operator=(ReadAheadBlock&&) = default;
};

struct LogSourceHandle {
    uint16_t kind = kLogSourceFile;
    int fileHandle = -1;            // kind 0: the descriptor; kind 2: kOdbcOpenMarker while open
    char path[kLogPathSize] = {};   // kind 0: the file; kind 1: the archive
    int16_t memberIndex = 0;        // kind 1
    uint32_t size = 0;              // kind 1: member size; kind 2: rows times 100
    uint32_t position = 0;          // kind 1: byte position; kind 2: row times 100
    // Kind 2 (logsource/OdbcLogSource.h): the connection and statement
    // (shared by every handle of the loaded table), the connection text
    // (may hold a password: never shown), the row count and current row.
    void* connection = nullptr;
    void* statement = nullptr;
    char connectionText[kOdbcConnectionTextSize] = {};
    uint32_t rowCount = 0;
    int32_t currentRow = 0;
    // Kind 0: where the next read starts, and where the descriptor stands
    // (all ones while not known): a seek moves only the first, and the
    // descriptor follows when a read needs it elsewhere. A sequential reader
    // reads ahead in blocks of kLogReadAheadSize for its small reads.
    uint64_t readPosition = 0;
    uint64_t filePosition = ~static_cast<uint64_t>(0);
    bool readAhead = false;
    ReadAheadBlock ahead;
};

// The read-ahead block of a sequential reader of a file.
inline constexpr uint32_t kLogReadAheadSize = 128 * 1024;
// A request of at least this size is read straight into the caller's
// buffer: the block saves calls for small reads, but for a large one the
// copy out of it costs more than the call it saves.
inline constexpr uint32_t kLogDirectReadSize = 4 * 1024;

// How a source will be read: sequentially (read-ahead helps) or at random
// offsets.
enum class LogAccess { kSequential, kRandom };

// Seek methods.
inline constexpr int kLogSeekBegin = 0;
inline constexpr int kLogSeekCurrent = 1;
inline constexpr int kLogSeekEnd = 2;

// The invalid handle value (all bits set). Inline: the reader asks for it
// on every line.
inline LogSourceHandle* InvalidLogSource() {
    return reinterpret_cast<LogSourceHandle*>(~static_cast<uintptr_t>(0));
}
inline bool IsValidLogSource(const LogSourceHandle* handle) {
    return handle && handle != InvalidLogSource();
}

// Opens path for reading (shared with writers). A path beginning with
// kArchiveMemberMarker is opened without it; a path beginning with "odbc:"
// is an ODBC table (OpenODBCLogSource: the loaded table when one is loaded).
// Any other path must name a regular file: a folder, a FIFO, a device or a
// socket is refused without waiting. Answers the handle, freed by
// CloseLogSource, or the invalid handle.
LogSourceHandle* OpenLogSource(const char* path, LogAccess access);
// The kind, or -1.
int GetLogSourceKind(const LogSourceHandle* handle);
// The size in bytes (kind 2: rows times 100, the rows counted on first use);
// 0 for the invalid handle or a file whose size cannot be read.
uint64_t GetLogSourceSize(LogSourceHandle* handle);
// Moves to offset from the start, the current position or the end. Answers
// the new position; all ones when a file seek fails, 0 for the invalid
// handle.
uint64_t SeekLogSource(LogSourceHandle* handle, uint64_t offset, int method);
// Reads up to count bytes at the current position into buffer; *bytesRead
// gets the number read (fewer only at the end). A file opened for
// sequential reading is read a block at a time, and a read within the
// block's bytes is answered from them. Answers 1, or 0 when the
// read failed: the user is shown "Error [<system text>] reading log file
// <path>." (kind 1: "... reading ZIPped log file ..."). Kind 2 reads
// nothing and answers 0 (rows are read through the reader).
int ReadLogSource(LogSourceHandle* handle, char* buffer, uint32_t count, uint32_t* bytesRead);
// Kind 2: the row at offset (row times 100) formatted as an IIS log line
// into buffer (capacity bytes, zero-terminated), *length its length and
// *nextOffset the offset of the next row. Answers 3, or 1 at the end, for
// any other kind and for the invalid handle.
int ReadLogSourceRow(LogSourceHandle* handle, uint64_t offset, char* buffer, uint32_t capacity, uint32_t* length,
                     uint64_t* nextOffset);
// Closes and frees the handle (kind 2 leaves the shared connection open:
// ZAN_CloseODBC closes it). Answers 1, or 0 when closing the file failed
// ("Error closing log file <path>." is shown) or for the invalid handle.
int CloseLogSource(LogSourceHandle* handle);

ZAN_NAMESPACE_END
