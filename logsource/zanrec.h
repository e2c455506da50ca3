// The hit record (ZanRecord, include/zanthor/HitRecord.h) and its pool.
//
// A record is one parsed log line. It owns a private copy of the raw line
// (lpLineBuf) that the parsers cut into NUL-terminated fields in place, and,
// in the web engine, the hit's query parameters (lpQueryParams). Records are
// taken from one process-wide last-in, first-out pool and given back to it;
// the pool is emptied at the end of a report run.
//
// Hot path: once the pool is warm, taking a record, attaching a line,
// releasing it and giving the record back allocate nothing. A record goes
// back to the pool with its line buffer, which its next line re-uses when
// taken with ZanRecord_AllocKeepingLine; released line buffers are kept as
// spares and re-used by the next attach or copy whose line fits. Line
// buffers are plain malloc blocks, so a caller that took a buffer with
// ZanRecord_ResizeLine may free the old one with std::free.
//
// Records and the pool are used on the thread that drives the run only; the
// pool has no lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Flavor.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

using ::ZanRecord;

// The shared empty text. Every text pointer of a record without a value
// points here. Nothing writes through it: it lies in read-only memory.
char* EmptyText();
// True when text is the shared empty text.
inline bool IsEmptyText(const char* text) { return text == EmptyText(); }

// Takes a record: the most recently given back one, else a new one. The
// record's lpQueryParams and lpLineBuf are null and fRecordInUse is 1; every
// other field keeps what it held (the first ZanRecord_Attach initialises a
// new record). Null only when a new record cannot be allocated.
ZanRecord* ZanRecord_Alloc();

// Takes a record as ZanRecord_Alloc does, except that a record given back
// with a line buffer keeps it: lpLineBuf is that buffer (or null) and
// dwLineBufSize one less than its room, for ZanRecord_Reattach to use again
// (the log reader takes its records so). The text pointers may still point
// into the buffer until the attach sets them.
ZanRecord* ZanRecord_AllocKeepingLine();

// Gives a record back to the pool: fRecordInUse 0, its query map released.
// Its line buffer stays with it (ZanRecord_Alloc lets the buffer go as a
// spare, ZanRecord_AllocKeepingLine hands it out with the record) unless it
// is larger than a spare may be, which is freed. Null is ignored; a record
// that is already in the pool is not pushed twice.
void ZanRecord_Free(ZanRecord* record);

// Frees the query map (pointer cleared), sets dwLineBufSize 0 and lets go of
// the line buffer (pointer cleared). The record stays in use. Null is
// ignored.
void ZanRecord_ReleaseLine(ZanRecord* record);

// Frees every record in the pool, the spare line buffers and (web engine)
// the spare query maps. Records given back afterwards start a new pool.
void ZanRecord_FreePool();

// Copies length bytes of line into a new line buffer of length +
// REC_LINE_SPARE + 1 bytes (zeros behind the line), and initialises the
// record: every text pointer at the shared empty text (lpszReserved2 and the
// five streaming-media texts null), numbers 0, wMethod REC_METHOD_OTHER,
// wLogFormat 1, fixed text buffers emptied, fRecordInUse untouched. Answers
// 1, or 0 when the buffer cannot be had (the record is then unchanged).
// The fields lpLineBuf and lpQueryParams are overwritten, not freed: the
// caller attaches only to a record that holds no line (one from
// ZanRecord_Alloc, or whose line was released).
int ZanRecord_Attach(ZanRecord* record, const char* line, uint32_t length);

// ZanRecord_Attach for a record that may still hold a line (the last one
// read into it): its query map is freed, and its line buffer is used again
// when the new line fits (else given back for a new one). line must not lie
// in that buffer. On failure the record holds no line.
int ZanRecord_Reattach(ZanRecord* record, const char* line, uint32_t length);

// Makes destination a deep copy of source: its own line buffer and (web) its
// own query map, and every pointer re-based by where it points: into the
// source's line -> the same offset in the new line; into the source record
// itself (szURL, szURLLower, szHost, szSite, ...) -> the same place in the
// destination; anything else (the shared empty text, a fixed text, null)
// unchanged. A line or map the destination held is released first (so the
// destination is a record from ZanRecord_Alloc, or one whose two pointers
// are null or its own); its fRecordInUse is kept. Then, with releaseSourceLine, the source's line is
// released; with freeSource, the source goes back to the pool. Answers 1;
// 0 when the line buffer cannot be had (the destination then holds neither
// a line nor a map, the source is unchanged) or a record is null or both
// are the same record.
int ZanRecord_Copy(ZanRecord* source, ZanRecord* destination, int freeSource, int releaseSourceLine);

// ZanRecord_Alloc, then ZanRecord_Copy. Null when either fails (the new
// record then goes back to the pool).
ZanRecord* ZanRecord_Duplicate(ZanRecord* source, int freeSource, int releaseSourceLine);

// Gives the record a zero-filled line buffer of newSize bytes holding the
// first dwLineBufSize bytes of oldBuffer (at most newSize), sets lpLineBuf
// and dwLineBufSize, and frees oldBuffer when freeOld is set. Text pointers
// are not moved: callers resize before they set any. Answers the new buffer,
// or null (nothing changed). A kept old buffer is freed by the caller with
// std::free.
char* ZanRecord_ResizeLine(ZanRecord* record, char* oldBuffer, uint32_t newSize, int freeOld);

// Lets go of a line buffer the caller kept from ZanRecord_ResizeLine: kept
// as a spare for the next line (std::free is also right, but allocates
// again later). Null is ignored.
void ZanRecord_FreeLineBuffer(char* buffer);

// The number of records in the pool, and the number of spare line buffers
// kept (for tests and statistics).
size_t ZanRecord_PoolSize();
size_t ZanRecord_SpareLineCount();

ZAN_NAMESPACE_END
