#include "logsource/zanrec.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/trace/Trace.h"

#if !ZAN_FLAVOR_STREAM
#include "logsource/QueryParamMap.h"
#endif

ZAN_NAMESPACE_BEGIN

namespace {

// The record keeps the system's field order and widths; on this platform
// its pointers are 8 bytes and its fields naturally aligned.
constexpr size_t kTextPointerCount = ZAN_RECORD_STREAM_FORM ? 45 : 46;
static_assert(offsetof(ZanRecord, szURL) - offsetof(ZanRecord, szHost) == 616, "fixed text buffers");
static_assert(offsetof(ZanRecord, lpLineBuf) + sizeof(char*) == sizeof(ZanRecord), "line buffer last");

// In read-only data: a write through it faults at once instead of changing
// every empty field of every record.
constexpr char kEmptyText[1] = {'\0'};

// Every pointer of a record that points at a text: the positions in szURL
// and szURLLower, the pointers into the line and the reserved and
// streaming-media pointers. Not lpLineBuf and not lpQueryParams.
constexpr size_t kTextPointerOffsets[] = {
    offsetof(ZanRecord, lpszURLPath),
    offsetof(ZanRecord, lpszURLExt),
    offsetof(ZanRecord, lpszURLQuery),
    offsetof(ZanRecord, lpszURLLowerPath),
    offsetof(ZanRecord, lpszURLLowerExt),
    offsetof(ZanRecord, lpszURLLowerQuery),
    offsetof(ZanRecord, lpszReserved1) + 0 * sizeof(char*),
    offsetof(ZanRecord, lpszReserved1) + 1 * sizeof(char*),
    offsetof(ZanRecord, lpszReserved1) + 2 * sizeof(char*),
    offsetof(ZanRecord, lpszReserved1) + 3 * sizeof(char*),
    offsetof(ZanRecord, lpszProtocol),
    offsetof(ZanRecord, lpszURL),
    offsetof(ZanRecord, lpszSite),
    offsetof(ZanRecord, lpszUser),
    offsetof(ZanRecord, lpszReferrer),
    offsetof(ZanRecord, lpszAgent),
    offsetof(ZanRecord, lpszCookie),
    offsetof(ZanRecord, lpszStatus),
    offsetof(ZanRecord, lpszBytesReceived),
    offsetof(ZanRecord, lpszBytesSent),
    offsetof(ZanRecord, lpszMethod),
    offsetof(ZanRecord, lpszClientHost),
    offsetof(ZanRecord, lpszDate),
    offsetof(ZanRecord, lpszServerName),
    offsetof(ZanRecord, lpszReserved2),
    offsetof(ZanRecord, lpszReserved3) + 0 * sizeof(char*),
    offsetof(ZanRecord, lpszReserved3) + 1 * sizeof(char*),
    offsetof(ZanRecord, lpszAudioCodec),
    offsetof(ZanRecord, lpszVideoCodec),
    offsetof(ZanRecord, lpszClientOS),
    offsetof(ZanRecord, lpszHostExe),
    offsetof(ZanRecord, lpszHostExeVersion),
    offsetof(ZanRecord, lpszReserved4) + 0 * sizeof(char*),
    offsetof(ZanRecord, lpszReserved4) + 1 * sizeof(char*),
    offsetof(ZanRecord, lpszReserved4) + 2 * sizeof(char*),
    offsetof(ZanRecord, lpszReserved4) + 3 * sizeof(char*),
    offsetof(ZanRecord, lpszReserved4) + 4 * sizeof(char*),
    offsetof(ZanRecord, lpszReserved4) + 5 * sizeof(char*),
    offsetof(ZanRecord, lpszReserved4) + 6 * sizeof(char*),
    offsetof(ZanRecord, lpszReserved4) + 7 * sizeof(char*),
    offsetof(ZanRecord, lpszReserved4) + 8 * sizeof(char*),
    offsetof(ZanRecord, lpszReserved4) + 9 * sizeof(char*),
    offsetof(ZanRecord, lpszReserved4) + 10 * sizeof(char*),
    offsetof(ZanRecord, lpszReserved4) + 11 * sizeof(char*),
};
// The text pointers above, lpLineBuf and (web) lpQueryParams.
static_assert(std::size(kTextPointerOffsets) + 1 + (ZAN_RECORD_STREAM_FORM ? 0 : 1) == kTextPointerCount,
              "every pointer of the record is listed");

// The pointers a fresh attach leaves null: the first reserved pointer after
// the line pointers and the five streaming-media texts.
constexpr size_t kNullAfterAttach[] = {
    offsetof(ZanRecord, lpszReserved2),  offsetof(ZanRecord, lpszAudioCodec), offsetof(ZanRecord, lpszVideoCodec),
    offsetof(ZanRecord, lpszClientOS),   offsetof(ZanRecord, lpszHostExe),    offsetof(ZanRecord, lpszHostExeVersion),
};

// Pointer fields by offset, so that one list serves attach and copy.
char* PointerAt(const ZanRecord* record, size_t offset) {
    char* value;
    std::memcpy(&value, reinterpret_cast<const char*>(record) + offset, sizeof value);
    return value;
}

void SetPointerAt(ZanRecord* record, size_t offset, char* value) {
    std::memcpy(reinterpret_cast<char*>(record) + offset, &value, sizeof value);
}

// Every pointer of a list set to one value, written out at compile time (a
// record is attached for every line read).
template <const auto& kOffsets, size_t... I>
void SetPointersAt(ZanRecord* record, char* value, std::index_sequence<I...>) {
    (SetPointerAt(record, kOffsets[I], value), ...);
}
template <const auto& kOffsets>
void SetPointersAt(ZanRecord* record, char* value) {
    SetPointersAt<kOffsets>(record, value, std::make_index_sequence<std::size(kOffsets)>());
}

bool Within(const void* pointer, const void* start, size_t size) {
    auto p = reinterpret_cast<uintptr_t>(pointer), s = reinterpret_cast<uintptr_t>(start);
    return p >= s && p - s <= size;
}

// Line buffers above this size are not kept as spares.
constexpr size_t kMaxSpareLine = 64 * 1024;
// Smallest line buffer made: most log lines fit, so a spare fits the next.
constexpr size_t kMinLineBuffer = 1024;
// How many spares are looked at for one that fits.
constexpr size_t kSpareSearch = 8;

// The process-wide pool: free records (last in, first out), each with the
// line buffer it held (or null), and spare line buffers. Used on the run's
// thread only.
struct RecordPool {
    std::vector<ZanRecord*> records;  // free records; room for every record made
    std::vector<char*> spareLines;
    size_t made = 0;  // records made and not yet freed by ZanRecord_FreePool

    // The pool goes with the library: everything still kept is freed.
    ~RecordPool() {
        for (ZanRecord* record : records) {
            std::free(record->lpLineBuf);
            std::free(record);
        }
        for (char* buffer : spareLines) std::free(buffer);
    }
};

// Destroyed when the library is unloaded; records are given back only while
// a run or a parse session is open, never during unloading. Constant
// initialised: every record taken and given back reaches it without a guard.
constinit RecordPool gPool;

RecordPool& Pool() { return gPool; }

size_t Capacity(char* buffer) { return ::malloc_usable_size(buffer); }

// A line buffer of at least size bytes: a spare that fits, else a new one.
// Its contents are undefined.
char* TakeLineBuffer(size_t size) {
    std::vector<char*>& spares = Pool().spareLines;
    size_t looked = 0;
    for (size_t i = spares.size(); i > 0 && looked < kSpareSearch; --i, ++looked) {
        char* buffer = spares[i - 1];
        if (Capacity(buffer) >= size) {
            spares[i - 1] = spares.back();
            spares.pop_back();
            return buffer;
        }
    }
    size_t rounded = kMinLineBuffer;
    while (rounded < size && rounded < kMaxSpareLine) rounded *= 2;
    if (rounded < size) rounded = size;
    return static_cast<char*>(std::malloc(rounded));
}

// Keeps a line buffer as a spare, or frees it.
void GiveLineBuffer(char* buffer) {
    if (!buffer) return;
    RecordPool& pool = Pool();
    // As many spares as records exist at most, plus a few for copies in
    // flight; a run never needs more.
    if (Capacity(buffer) <= kMaxSpareLine && pool.spareLines.size() < pool.made + 64) {
        try {
            pool.spareLines.push_back(buffer);
            return;
        } catch (...) {
        }
    }
    std::free(buffer);
}

void FreeQueryMap(ZanRecord* record) {
#if !ZAN_FLAVOR_STREAM
    if (!record->lpQueryParams) return;
    QueryParams_Free(record->lpQueryParams);
    record->lpQueryParams = nullptr;
#else
    (void)record;
#endif
}

}  // namespace

char* EmptyText() { return const_cast<char*>(kEmptyText); }

ZanRecord* ZanRecord_AllocKeepingLine() {
    RecordPool& pool = Pool();
    ZanRecord* record;
    if (!pool.records.empty()) {
        record = pool.records.back();
        pool.records.pop_back();
    } else {
        // Cleared, so that no field of a new record is undefined; the first
        // attach initialises it.
        record = static_cast<ZanRecord*>(std::calloc(1, sizeof(ZanRecord)));
        if (!record) return nullptr;
        // Room for every record made, so that giving one back never
        // allocates.
        if (pool.records.capacity() < pool.made + 1) {
            try {
                pool.records.reserve(pool.records.capacity() * 2 + 16);
            } catch (...) {
                std::free(record);
                return nullptr;
            }
        }
        ++pool.made;
        record->lpLineBuf = nullptr;
    }
    // A record goes back to the pool without its query map.
#if !ZAN_FLAVOR_STREAM
    record->lpQueryParams = nullptr;
#endif
    record->fRecordInUse = 1;
    return record;
}

ZanRecord* ZanRecord_Alloc() {
    ZanRecord* record = ZanRecord_AllocKeepingLine();
    if (record && record->lpLineBuf) {
        GiveLineBuffer(record->lpLineBuf);
        record->lpLineBuf = nullptr;
        record->dwLineBufSize = 0;
    }
    return record;
}

void ZanRecord_Free(ZanRecord* record) {
    if (!record) return;
    if (!record->fRecordInUse) {
        // Pushing it again would hand one record to two takers.
        qvTrace("ZanRecord_Free: record %p is not in use", static_cast<void*>(record));
        return;
    }
    record->fRecordInUse = 0;
    FreeQueryMap(record);
    // The line buffer stays with the record for its next line, with the
    // whole of its room in dwLineBufSize; one too large to keep as a spare
    // is freed.
    if (char* buffer = record->lpLineBuf) {
        const size_t room = Capacity(buffer);
        if (room > kMaxSpareLine || room == 0) {
            ZanRecord_ReleaseLine(record);
        } else {
            record->dwLineBufSize = static_cast<uint32_t>(room - 1);
        }
    }
    RecordPool& pool = Pool();
    try {
        // Room was made when the record was; a record made before the last
        // ZanRecord_FreePool may need more.
        pool.records.push_back(record);
        if (pool.records.size() > pool.made) pool.made = pool.records.size();
    } catch (...) {
        std::free(record->lpLineBuf);
        std::free(record);
    }
}

void ZanRecord_ReleaseLine(ZanRecord* record) {
    if (!record) return;
    FreeQueryMap(record);
    record->dwLineBufSize = 0;
    GiveLineBuffer(record->lpLineBuf);
    record->lpLineBuf = nullptr;
}

void ZanRecord_FreePool() {
    RecordPool& pool = Pool();
    for (ZanRecord* record : pool.records) {
        std::free(record->lpLineBuf);
        std::free(record);
    }
    for (char* buffer : pool.spareLines) std::free(buffer);
    pool.made -= pool.records.size() < pool.made ? pool.records.size() : pool.made;
    std::vector<ZanRecord*>().swap(pool.records);
    std::vector<char*>().swap(pool.spareLines);
#if !ZAN_FLAVOR_STREAM
    QueryParams_FreePool();
#endif
}

namespace {

// Attaches line to record in buffer, which holds length + REC_LINE_SPARE + 1
// bytes at least.
// Zeros the REC_LINE_SPARE + 1 bytes at p: sixteen at a time where the
// processor has the registers, in place of a string store that counts a
// step per eight bytes.
inline void ZeroSpare(char* p) {
#if defined(__SSE2__)
    // Written out: as a loop, the compiler makes it the string store again.
    static_assert(REC_LINE_SPARE == 128);
    const __m128i zero = _mm_setzero_si128();
    auto* at = reinterpret_cast<__m128i*>(p);
    _mm_storeu_si128(at, zero);
    _mm_storeu_si128(at + 1, zero);
    _mm_storeu_si128(at + 2, zero);
    _mm_storeu_si128(at + 3, zero);
    _mm_storeu_si128(at + 4, zero);
    _mm_storeu_si128(at + 5, zero);
    _mm_storeu_si128(at + 6, zero);
    _mm_storeu_si128(at + 7, zero);
    p[REC_LINE_SPARE] = '\0';
#else
    std::memset(p, 0, REC_LINE_SPARE + 1);
#endif
}

void AttachIn(ZanRecord* record, char* buffer, const char* line, uint32_t length) {
    if (length) std::memcpy(buffer, line, length);
    ZeroSpare(buffer + length);
    record->dwLineBufSize = length + REC_LINE_SPARE;
    record->lpLineBuf = buffer;

    SetPointersAt<kTextPointerOffsets>(record, EmptyText());
    SetPointersAt<kNullAfterAttach>(record, nullptr);
#if !ZAN_FLAVOR_STREAM
    record->lpQueryParams = nullptr;
#endif

    record->dwRecordSize = 0;
    record->wReserved = 0;
    record->tTimeCopy = 0;
    record->dwReserved = 0;
    record->dwFlags = 0;
    record->tTime = 0;
    record->wMethod = REC_METHOD_OTHER;
    record->dwBytes = 0;
    record->bSuccess = 0;
    record->dwStatus = 0;
    record->szHost[0] = '\0';
    record->szDomain[0] = '\0';
    record->szOrgType[0] = '\0';
    record->szCountry[0] = '\0';
    record->szSite[0] = '\0';
    record->szReserved[0] = '\0';
    record->szSessionId[0] = '\0';
    record->szURL[0] = '\0';
    record->szURLLower[0] = '\0';
    record->fIncremental = 0;
    record->wLogFormat = 1;
    record->wServer = 0;
    record->dwHitClass = 0;
    // The streaming-media block: a record taken from the pool never carries
    // the values of its previous line.
    record->dwStreamFlags = 0;
    record->dwPacketsSent = 0;
    record->dwPacketsReceived = 0;
    record->dwPacketsResent = 0;
    record->dwQuality = 0;
    record->dwAverageBandwidth = 0;
    record->dwBufferTime = 0;
    record->dwServerCpu = 0;
    record->dwTotalClients = 0;
    record->dwStat3Count = 0;
    record->dwFileLength = 0;
    record->dwDuration = 0;
    record->dwSpareCount = 0;
    record->dwReserved2 = 0;
    record->dwReserved3 = 3;
    record->fParsed = 0;
    std::memset(record->dwReserved4, 0, sizeof record->dwReserved4);
    record->bReserved = 0;
    std::memset(record->dwReserved5, 0, sizeof record->dwReserved5);
}

}  // namespace

int ZanRecord_Attach(ZanRecord* record, const char* line, uint32_t length) {
    if (!record || (!line && length)) return 0;
    size_t size = static_cast<size_t>(length) + REC_LINE_SPARE + 1;
    char* buffer = TakeLineBuffer(size);
    if (!buffer) return 0;
    AttachIn(record, buffer, line, length);
    return 1;
}

int ZanRecord_Reattach(ZanRecord* record, const char* line, uint32_t length) {
    if (!record) return 0;
    char* held = record->lpLineBuf;
    if (!held || (!line && length)) {
        if (held) ZanRecord_ReleaseLine(record);
        return ZanRecord_Attach(record, line, length);
    }
    FreeQueryMap(record);
    size_t size = static_cast<size_t>(length) + REC_LINE_SPARE + 1;
    // An attached buffer holds dwLineBufSize + 1 bytes at least, a resized
    // one dwLineBufSize: a line no longer than that fits without asking.
    if (size > record->dwLineBufSize && Capacity(held) < size) {
        ZanRecord_ReleaseLine(record);
        return ZanRecord_Attach(record, line, length);
    }
    AttachIn(record, held, line, length);
    return 1;
}

int ZanRecord_Copy(ZanRecord* source, ZanRecord* destination, int freeSource, int releaseSourceLine) {
    if (!source || !destination || source == destination) return 0;
    // A line or map the destination still holds would be lost under the copy.
    ZanRecord_ReleaseLine(destination);

    char* line = nullptr;
    if (source->lpLineBuf) {
        // One byte more than the line's size: the copy always ends in a NUL,
        // even when a parser filled the spare bytes to the last.
        line = TakeLineBuffer(static_cast<size_t>(source->dwLineBufSize) + 1);
        if (!line) return 0;
        std::memcpy(line, source->lpLineBuf, source->dwLineBufSize);
        line[source->dwLineBufSize] = '\0';
    }

    uint32_t inUse = destination->fRecordInUse;
    std::memcpy(static_cast<void*>(destination), source, sizeof(ZanRecord));
    destination->fRecordInUse = inUse;
    destination->lpLineBuf = line;
#if !ZAN_FLAVOR_STREAM
    QueryParamMap* map = nullptr;
    QueryParams_Copy(&map, source->lpQueryParams);
    destination->lpQueryParams = map;
#endif

    for (size_t offset : kTextPointerOffsets) {
        char* pointer = PointerAt(source, offset);
        if (!pointer || pointer == kEmptyText) continue;
        if (line && Within(pointer, source->lpLineBuf, source->dwLineBufSize))
            SetPointerAt(destination, offset, line + (pointer - source->lpLineBuf));
        else if (Within(pointer, source, sizeof(ZanRecord) - 1))
            SetPointerAt(destination, offset,
                         reinterpret_cast<char*>(destination) + (pointer - reinterpret_cast<char*>(source)));
    }

    if (releaseSourceLine) ZanRecord_ReleaseLine(source);
    if (freeSource) ZanRecord_Free(source);
    return 1;
}

ZanRecord* ZanRecord_Duplicate(ZanRecord* source, int freeSource, int releaseSourceLine) {
    ZanRecord* copy = ZanRecord_Alloc();
    if (!copy) return nullptr;
    if (!ZanRecord_Copy(source, copy, freeSource, releaseSourceLine)) {
        ZanRecord_Free(copy);
        return nullptr;
    }
    return copy;
}

char* ZanRecord_ResizeLine(ZanRecord* record, char* oldBuffer, uint32_t newSize, int freeOld) {
    if (!record || newSize == 0) return nullptr;
    char* buffer = static_cast<char*>(std::calloc(1, newSize));
    if (!buffer) return nullptr;
    if (oldBuffer) std::memcpy(buffer, oldBuffer, record->dwLineBufSize < newSize ? record->dwLineBufSize : newSize);
    record->lpLineBuf = buffer;
    record->dwLineBufSize = newSize;
    if (freeOld) std::free(oldBuffer);
    return buffer;
}

void ZanRecord_FreeLineBuffer(char* buffer) { GiveLineBuffer(buffer); }

size_t ZanRecord_PoolSize() { return Pool().records.size(); }

size_t ZanRecord_SpareLineCount() { return Pool().spareLines.size(); }

ZAN_NAMESPACE_END
