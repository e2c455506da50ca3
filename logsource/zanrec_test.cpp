/*
 * Checks the record pool of logsource/zanrec.h: the layout of ZanRecord, what attaching a line
 * leaves in it, and who owns the line buffer and query map as records are freed, taken again,
 * copied and resized. TextPointers lists the text pointers by offset, so the attach and copy tests
 * can loop over them with Get and Set instead of naming them. The pool and its spare line buffers
 * are state shared by the whole process, so the RecordPoolTest fixture empties them around its
 * tests, and the counts of pooled records and spares hold from a known start. Tests that use the
 * query map are built only when ZAN_FLAVOR_STREAM is off.
 */
#include "logsource/zanrec.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if !ZAN_FLAVOR_STREAM
#include "logsource/QueryParamMap.h"
#endif

namespace zan {
namespace {

// A text pointer field of the record, by offset, so that one list covers
// them all.
struct PointerField {
    // The member's spelling as FIELD wrote it. NullAfterAttach compares it as a string, and failed
    // checks print it to tell which field of a loop went wrong.
    const char* name;
    // Bytes from the start of ZanRecord, so the same entry serves for the source and the copy of a
    // record.
    size_t offset;
};

// Name and offset come from the same token, so the two cannot drift apart when a member is
// renamed.
#define FIELD(member) PointerField{#member, offsetof(ZanRecord, member)}
// One element of a pointer array: lpszReserved1 with 2 gets the name lpszReserved1[2] and the
// array's offset plus 2 * sizeof(char*).
#define FIELD_AT(member, i) PointerField{#member "[" #i "]", offsetof(ZanRecord, member) + (i) * sizeof(char*)}

// A text pointer added to the record must be added here too, or the attach and copy tests will not
// look at it. The order matters to the copy test, which picks a target for a field by its index in
// this list.
const std::vector<PointerField>& TextPointers() {
    static const std::vector<PointerField> fields = {
        FIELD(lpszURLPath),        FIELD(lpszURLExt),         FIELD(lpszURLQuery),       FIELD(lpszURLLowerPath),
        FIELD(lpszURLLowerExt),    FIELD(lpszURLLowerQuery),  FIELD_AT(lpszReserved1, 0), FIELD_AT(lpszReserved1, 1),
        FIELD_AT(lpszReserved1, 2), FIELD_AT(lpszReserved1, 3), FIELD(lpszProtocol),     FIELD(lpszURL),
        FIELD(lpszSite),           FIELD(lpszUser),           FIELD(lpszReferrer),       FIELD(lpszAgent),
        FIELD(lpszCookie),         FIELD(lpszStatus),         FIELD(lpszBytesReceived),  FIELD(lpszBytesSent),
        FIELD(lpszMethod),         FIELD(lpszClientHost),     FIELD(lpszDate),           FIELD(lpszServerName),
        FIELD(lpszReserved2),      FIELD_AT(lpszReserved3, 0), FIELD_AT(lpszReserved3, 1), FIELD(lpszAudioCodec),
        FIELD(lpszVideoCodec),     FIELD(lpszClientOS),       FIELD(lpszHostExe),        FIELD(lpszHostExeVersion),
        FIELD_AT(lpszReserved4, 0), FIELD_AT(lpszReserved4, 1), FIELD_AT(lpszReserved4, 2), FIELD_AT(lpszReserved4, 3),
        FIELD_AT(lpszReserved4, 4), FIELD_AT(lpszReserved4, 5), FIELD_AT(lpszReserved4, 6), FIELD_AT(lpszReserved4, 7),
        FIELD_AT(lpszReserved4, 8), FIELD_AT(lpszReserved4, 9), FIELD_AT(lpszReserved4, 10), FIELD_AT(lpszReserved4, 11),
    };
    return fields;
}

// Copies the bytes of the pointer out instead of dereferencing a cast address, which works
// whatever the alignment of the field and breaks no aliasing rule.
char* Get(const ZanRecord* record, const PointerField& field) {
    char* value;
    std::memcpy(&value, reinterpret_cast<const char*>(record) + field.offset, sizeof value);
    return value;
}

// The counterpart of Get: it overwrites the pointer itself, not the text it points to, and frees
// nothing that the old value pointed to.
void Set(ZanRecord* record, const PointerField& field, char* value) {
    std::memcpy(reinterpret_cast<char*>(record) + field.offset, &value, sizeof value);
}

// Tells the two kinds of unset field apart: the six names here are null after an attach, while the
// others point at the shared empty text. The whole name must match, so the elements of an array
// such as lpszReserved3[0] count among the empty ones.
bool NullAfterAttach(const PointerField& field) {
    for (const char* name : {"lpszReserved2", "lpszAudioCodec", "lpszVideoCodec", "lpszClientOS", "lpszHostExe",
                             "lpszHostExeVersion"})
        if (std::strcmp(field.name, name) == 0) return true;
    return false;
}

class RecordPoolTest : public ::testing::Test {
protected:
    // Records and spare buffers left by an earlier test would otherwise change the pool sizes and
    // the addresses that a test expects.
    void SetUp() override { ZanRecord_FreePool(); }
    void TearDown() override { ZanRecord_FreePool(); }

    // Takes a record and attaches the line to it; the caller gives it back with ZanRecord_Free.
    // The checks are EXPECT and not ASSERT because a fatal gtest assertion returns without a value
    // and so cannot stand in a function that returns a record.
    ZanRecord* Attached(const std::string& line) {
        ZanRecord* record = ZanRecord_Alloc();
        EXPECT_NE(nullptr, record);
        EXPECT_EQ(1, ZanRecord_Attach(record, line.data(), static_cast<uint32_t>(line.size())));
        return record;
    }
};

TEST(ZanRecordLayout, KeepsTheSystemsFieldOrderAndWidths) {
    // Every field, in the system's order.
    const size_t order[] = {
        offsetof(ZanRecord, dwRecordSize),     offsetof(ZanRecord, wReserved),        offsetof(ZanRecord, tTimeCopy),
        offsetof(ZanRecord, dwReserved),       offsetof(ZanRecord, dwFlags),          offsetof(ZanRecord, fRecordInUse),
        offsetof(ZanRecord, tTime),            offsetof(ZanRecord, wMethod),          offsetof(ZanRecord, dwBytes),
        offsetof(ZanRecord, bSuccess),         offsetof(ZanRecord, dwStatus),         offsetof(ZanRecord, szHost),
        offsetof(ZanRecord, szDomain),         offsetof(ZanRecord, szOrgType),        offsetof(ZanRecord, szCountry),
        offsetof(ZanRecord, szSite),           offsetof(ZanRecord, szReserved),       offsetof(ZanRecord, szSessionId),
        offsetof(ZanRecord, szURL),            offsetof(ZanRecord, lpszURLPath),      offsetof(ZanRecord, lpszURLExt),
        offsetof(ZanRecord, lpszURLQuery),     offsetof(ZanRecord, szURLLower),       offsetof(ZanRecord, lpszURLLowerPath),
        offsetof(ZanRecord, lpszURLLowerExt),  offsetof(ZanRecord, lpszURLLowerQuery), offsetof(ZanRecord, fIncremental),
        offsetof(ZanRecord, wLogFormat),       offsetof(ZanRecord, wServer),          offsetof(ZanRecord, dwHitClass),
#if !ZAN_FLAVOR_STREAM
        offsetof(ZanRecord, lpQueryParams),
#endif
        offsetof(ZanRecord, lpszReserved1),    offsetof(ZanRecord, lpszProtocol),     offsetof(ZanRecord, lpszURL),
        offsetof(ZanRecord, lpszSite),         offsetof(ZanRecord, lpszUser),         offsetof(ZanRecord, lpszReferrer),
        offsetof(ZanRecord, lpszAgent),        offsetof(ZanRecord, lpszCookie),       offsetof(ZanRecord, lpszStatus),
        offsetof(ZanRecord, lpszBytesReceived), offsetof(ZanRecord, lpszBytesSent),   offsetof(ZanRecord, lpszMethod),
        offsetof(ZanRecord, lpszClientHost),   offsetof(ZanRecord, lpszDate),         offsetof(ZanRecord, lpszServerName),
        offsetof(ZanRecord, lpszReserved2),    offsetof(ZanRecord, lpszReserved3),    offsetof(ZanRecord, dwStreamFlags),
        offsetof(ZanRecord, dwSpareCount),     offsetof(ZanRecord, lpszAudioCodec),   offsetof(ZanRecord, lpszHostExeVersion),
        offsetof(ZanRecord, lpszReserved4),    offsetof(ZanRecord, dwReserved2),      offsetof(ZanRecord, dwReserved3),
        offsetof(ZanRecord, fParsed),          offsetof(ZanRecord, dwReserved4),      offsetof(ZanRecord, bReserved),
        offsetof(ZanRecord, abReserved),       offsetof(ZanRecord, dwReserved5),      offsetof(ZanRecord, dwLineBufSize),
        offsetof(ZanRecord, lpLineBuf),
    };
    // Comparing neighbours is enough: if each offset is below the next, the whole list is in
    // order. The index printed on failure is that of the later field of the pair.
    for (size_t i = 1; i < std::size(order); ++i) EXPECT_LT(order[i - 1], order[i]) << i;

    // Widths of the numbers and text buffers.
    ZanRecord r;
    EXPECT_EQ(4u, sizeof r.dwRecordSize);
    EXPECT_EQ(2u, sizeof r.wReserved);
    EXPECT_EQ(2u, sizeof r.wMethod);
    EXPECT_EQ(1u, sizeof r.bSuccess);
    EXPECT_EQ(2u, sizeof r.wLogFormat);
    EXPECT_EQ(2u, sizeof r.wServer);
    EXPECT_EQ(104u, sizeof r.szHost);
    EXPECT_EQ(64u, sizeof r.szDomain);
    EXPECT_EQ(56u, sizeof r.szOrgType);
    EXPECT_EQ(56u, sizeof r.szCountry);
    EXPECT_EQ(104u, sizeof r.szSite);
    EXPECT_EQ(104u, sizeof r.szReserved);
    EXPECT_EQ(128u, sizeof r.szSessionId);
    EXPECT_EQ(1300u, sizeof r.szURL);
    EXPECT_EQ(1300u, sizeof r.szURLLower);
    // Pointer arrays are measured in sizeof(char*), so these two checks hold for any pointer
    // width, unlike the text buffers above with their fixed byte counts.
    EXPECT_EQ(4 * sizeof(char*), sizeof r.lpszReserved1);
    EXPECT_EQ(12 * sizeof(char*), sizeof r.lpszReserved4);
    // The streaming-media block: thirteen numbers, then five texts.
    EXPECT_EQ(offsetof(ZanRecord, dwStreamFlags) + 48, offsetof(ZanRecord, dwSpareCount));
    EXPECT_EQ(143u, sizeof r.abReserved);
    // The expected sizes are plain numbers and not sizeof ZanRecord, so they stay put when the
    // build's pointer width changes. The two flavours differ by 4 bytes.
    EXPECT_EQ(Flavor::kStream ? 3689u : 3693u, ZAN_RECORD_SIZE_VALUE);
}

TEST_F(RecordPoolTest, AttachToAnEmptyLineInitialisesEveryField) {
    ZanRecord* record = ZanRecord_Alloc();
    ASSERT_NE(nullptr, record);
    // Dirty it as a record from the pool would be.
    std::memset(static_cast<void*>(record), 0x5A, sizeof *record);
    // The fill has turned the owning pointers into garbage addresses. They are set to null so that
    // no later call reads or frees through them, and the record is marked as taken again because
    // it still is.
    record->lpLineBuf = nullptr;
    record->fRecordInUse = 1;
#if !ZAN_FLAVOR_STREAM
    record->lpQueryParams = nullptr;
#endif

    ASSERT_EQ(1, ZanRecord_Attach(record, "", 0));
    // A field that the attach forgot would still hold the 0x5A pattern, and so fail either branch.
    for (const PointerField& field : TextPointers()) {
        if (NullAfterAttach(field))
            EXPECT_EQ(nullptr, Get(record, field)) << field.name;
        else
            EXPECT_TRUE(IsEmptyText(Get(record, field))) << field.name;
    }
    EXPECT_EQ(REC_METHOD_OTHER, record->wMethod);
    EXPECT_EQ(1, record->wLogFormat);
    // The size is the length of the line plus 128 spare bytes, here 0 + 128. The loop below reads
    // 129 bytes because one more zero follows the counted ones.
    EXPECT_EQ(128u, record->dwLineBufSize);
    ASSERT_NE(nullptr, record->lpLineBuf);
    for (int i = 0; i < 129; ++i) EXPECT_EQ('\0', record->lpLineBuf[i]) << i;
    EXPECT_EQ(1u, record->fRecordInUse);
    EXPECT_EQ(0u, record->dwRecordSize);
    EXPECT_EQ(0u, record->tTime);
    EXPECT_EQ(0u, record->dwFlags);
    EXPECT_EQ(0u, record->fParsed);
    EXPECT_EQ(3u, record->dwReserved3);
    EXPECT_EQ(0u, record->dwStreamFlags);
    EXPECT_EQ(0u, record->dwDuration);
    EXPECT_STREQ("", record->szHost);
    EXPECT_STREQ("", record->szURL);
    EXPECT_STREQ("", record->szURLLower);
    EXPECT_STREQ("", record->szSessionId);
    // The shared text must still be empty after the attach has pointed so many fields at it.
    EXPECT_STREQ("", EmptyText());
    ZanRecord_Free(record);
}

// Every field without a value shares the one empty text, so a parser or a
// step that wrote through such a field would change the empty fields of
// every record. The text lies in read-only memory: such a write faults in
// any test or fuzz run that reads a record with an empty field.
TEST(EmptyText, LiesInReadOnlyMemory) {
    const auto address = reinterpret_cast<uintptr_t>(EmptyText());
    // Linux lists the mappings of the process here, one per line with their permissions, which
    // shows the protection without having to provoke a fault.
    std::ifstream maps("/proc/self/maps");
    ASSERT_TRUE(maps.is_open());
    std::string line;
    bool found = false;
    while (std::getline(maps, line)) {
        // start-end permissions offset device inode path
        uintptr_t start = 0, end = 0;
        // Four permission characters, such as r--p, and the terminator that %4s adds.
        char permissions[5] = {};
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %4s", &start, &end, permissions) != 3) continue;
        // The end address is the first one past the mapping, hence >= and not >.
        if (address < start || address >= end) continue;
        found = true;
        EXPECT_EQ('r', permissions[0]) << line;
        EXPECT_EQ('-', permissions[1]) << line;
    }
    // Without this check the test would pass when no mapping matched, since the permission checks
    // would not have run.
    EXPECT_TRUE(found);
    EXPECT_STREQ("", EmptyText());
}

// The line is 66 bytes long, so the size must be 66 + 128 = 194 and the bytes at 66 to 194 must be
// zero. The last index is included on purpose: it is the terminator after the counted size, which
// makes the buffer one byte larger than dwLineBufSize says.
TEST_F(RecordPoolTest, AttachCopiesTheLineWithSpareZeroBytes) {
    const std::string line = "127.0.0.1 - - [23/Dec/1999:10:00:00 +0000] \"GET / HTTP/1.0\" 200 10";
    ZanRecord* record = Attached(line);
    EXPECT_EQ(line.size() + 128, record->dwLineBufSize);
    EXPECT_EQ(0, std::memcmp(line.data(), record->lpLineBuf, line.size()));
    for (size_t i = line.size(); i <= line.size() + 128; ++i) EXPECT_EQ('\0', record->lpLineBuf[i]) << i;
    ZanRecord_Free(record);
}

// The pool works as a stack. The records go back as a, c, b and must come out as b, c, a.
TEST_F(RecordPoolTest, AFreedRecordIsTheNextOneTaken) {
    ZanRecord* a = ZanRecord_Alloc();
    ZanRecord* b = ZanRecord_Alloc();
    ZanRecord* c = ZanRecord_Alloc();
    ASSERT_TRUE(a && b && c);
    ZanRecord_Free(a);
    ZanRecord_Free(c);
    ZanRecord_Free(b);
    // Reading a freed record is valid here because the pool keeps its memory until
    // ZanRecord_FreePool.
    EXPECT_EQ(0u, a->fRecordInUse);
    EXPECT_EQ(3u, ZanRecord_PoolSize());
    EXPECT_EQ(b, ZanRecord_Alloc());
    EXPECT_EQ(c, ZanRecord_Alloc());
    EXPECT_EQ(a, ZanRecord_Alloc());
    EXPECT_EQ(1u, a->fRecordInUse);
    EXPECT_EQ(0u, ZanRecord_PoolSize());
    ZanRecord_Free(a);
    ZanRecord_Free(b);
    ZanRecord_Free(c);
}

// Were a record entered in the pool twice, two callers could take it at the same time and
// overwrite each other's line. After the double free the pool must count one record, and the
// second take must yield a different one.
TEST_F(RecordPoolTest, GivingARecordBackTwiceDoesNotHandItOutTwice) {
    ZanRecord* a = ZanRecord_Alloc();
    ZanRecord_Free(a);
    ZanRecord_Free(a);
    ZanRecord_Free(nullptr);
    EXPECT_EQ(1u, ZanRecord_PoolSize());
    EXPECT_EQ(a, ZanRecord_Alloc());
    ZanRecord* other = ZanRecord_Alloc();
    EXPECT_NE(a, other);
    ZanRecord_Free(a);
    ZanRecord_Free(other);
}

TEST_F(RecordPoolTest, FreeKeepsTheLineBufferAndAWarmPoolReusesIt) {
    ZanRecord* record = Attached("GET /index.html");
    // The address is kept to tell reuse from a new allocation: the text alone would look the same
    // either way.
    char* buffer = record->lpLineBuf;
    ZanRecord_Free(record);
    EXPECT_EQ(0u, ZanRecord_SpareLineCount()) << "the buffer stays with the record";

    // The log reader's way: the record comes back with its buffer and room,
    // and the next line goes into the same buffer: nothing allocated.
    ZanRecord* kept = ZanRecord_AllocKeepingLine();
    ASSERT_EQ(record, kept);
    EXPECT_EQ(buffer, kept->lpLineBuf);
    // At least 15 + 128 = 143 bytes. The check allows more because the room reported for a kept
    // buffer may exceed what the line asked for.
    EXPECT_GE(kept->dwLineBufSize, std::strlen("GET /index.html") + 128);
    ASSERT_EQ(1, ZanRecord_Reattach(kept, "GET /next.html", 14));
    EXPECT_EQ(buffer, kept->lpLineBuf);
    EXPECT_STREQ("GET /next.html", kept->lpLineBuf);
    ZanRecord_Free(kept);

    // A plain take hands out no line: the buffer becomes a spare, which the
    // attach takes again.
    ZanRecord* again = ZanRecord_Alloc();
    ASSERT_EQ(record, again);
    EXPECT_EQ(nullptr, again->lpLineBuf);
    EXPECT_EQ(0u, again->dwLineBufSize);
    EXPECT_EQ(1u, ZanRecord_SpareLineCount());
    ASSERT_EQ(1, ZanRecord_Attach(again, "GET /other.html", 15));
    EXPECT_EQ(buffer, again->lpLineBuf);
    EXPECT_STREQ("GET /other.html", again->lpLineBuf);
    EXPECT_EQ(0u, ZanRecord_SpareLineCount());

    // Gives up the line but not the record, which still has to be freed below.
    ZanRecord_ReleaseLine(again);
    EXPECT_EQ(1u, again->fRecordInUse);  // still taken
    EXPECT_EQ(nullptr, again->lpLineBuf);
    ZanRecord_ReleaseLine(nullptr);
    ZanRecord_Free(again);
}

// A buffer larger than a spare may be is not kept with the record; kept
// buffers go with the pool (ASan reports a leak otherwise).
TEST_F(RecordPoolTest, AnOversizedBufferIsFreedWithItsRecord) {
    // Far beyond what a spare may hold, so freeing the record must give the memory back at once
    // instead of leaving 100 KB tied to a pooled record.
    const std::string longLine(100000, 'x');
    ZanRecord* record = Attached(longLine);
    ZanRecord_Free(record);
    EXPECT_EQ(nullptr, record->lpLineBuf);
    EXPECT_EQ(0u, ZanRecord_SpareLineCount());
    ZanRecord* kept = ZanRecord_AllocKeepingLine();
    EXPECT_EQ(nullptr, kept->lpLineBuf);
    // The record came back without a buffer, so the reattach has to find it one. That small buffer
    // then stays with the freed record, and emptying the pool must free both.
    ASSERT_EQ(1, ZanRecord_Reattach(kept, "GET /", 5));
    ZanRecord_Free(kept);
    ZanRecord_FreePool();
    EXPECT_EQ(0u, ZanRecord_PoolSize());
}

// Releasing the short line leaves a spare that is too small for the next one. Attaching must not
// write 20000 characters into it, but get a buffer with a size of 20128.
TEST_F(RecordPoolTest, ALineLongerThanTheSparesGetsItsOwnBuffer) {
    ZanRecord* record = Attached("short");
    ZanRecord_ReleaseLine(record);
    std::string longLine(20000, 'x');
    ASSERT_EQ(1, ZanRecord_Attach(record, longLine.data(), static_cast<uint32_t>(longLine.size())));
    EXPECT_EQ(longLine, std::string(record->lpLineBuf));
    EXPECT_EQ(longLine.size() + 128, record->dwLineBufSize);
    ZanRecord_Free(record);
}

// The reader attaches every line to the record that held the last one: its
// buffer serves again while the line fits, a longer line gets a new one, and
// each time the record is initialised as a first attach would leave it.
TEST_F(RecordPoolTest, ReattachUsesTheHeldBufferWhileTheLineFits) {
    ZanRecord* record = Attached(std::string(300, 'a'));
    char* buffer = record->lpLineBuf;
    // Values as a parser would leave them. Each round must find them reset, which shows that
    // keeping the buffer does not mean keeping the old fields.
    record->lpszURL = record->lpLineBuf + 5;
    record->dwStatus = 404;
    struct Step {
        size_t length;
        // Whether the record must still hold the buffer it had before this step.
        bool sameBuffer;
    };
    // 300 + 129 bytes were asked for: a shorter line, one as long, then one
    // that outgrows whatever the allocator rounded to.
    for (Step step : {Step{10, true}, Step{300, true}, Step{0, true}, Step{5000, false}, Step{4000, true}}) {
        // Adds the length to the message of any check that fails in this round.
        SCOPED_TRACE(step.length);
        const std::string line(step.length, 'b');
        // Compared with the buffer of the round before and not with the first one: the line of
        // 4000 must stay in the buffer got for 5000, since 4129 bytes fit into 5129.
        char* before = record->lpLineBuf;
        ASSERT_EQ(1, ZanRecord_Reattach(record, line.data(), static_cast<uint32_t>(line.size())));
        EXPECT_EQ(step.sameBuffer, record->lpLineBuf == before);
        EXPECT_EQ(line, std::string(record->lpLineBuf));
        // The size follows the present line and not the room in the buffer. After the line of 10
        // it is 138, though the buffer was asked for with 429 bytes.
        EXPECT_EQ(line.size() + 128, record->dwLineBufSize);
        // The zeros matter most after a shorter line, when the tail of the longer one is still in
        // the buffer and has to be cleared as far as the spare bytes reach.
        for (size_t i = line.size(); i <= line.size() + 128; ++i) ASSERT_EQ('\0', record->lpLineBuf[i]) << i;
        EXPECT_EQ(EmptyText(), record->lpszURL);
        EXPECT_EQ(0u, record->dwStatus);
        // Dirties the record again for the next round.
        record->lpszURL = record->lpLineBuf;
        record->dwStatus = 404;
    }
    EXPECT_NE(buffer, record->lpLineBuf);
    // The outgrown buffer went back as a spare, nothing leaked (ASan).
    EXPECT_EQ(1u, ZanRecord_SpareLineCount());

    // A record without a line takes one as ZanRecord_Attach does.
    ZanRecord_ReleaseLine(record);
    ASSERT_EQ(1, ZanRecord_Reattach(record, "GET /", 5));
    EXPECT_STREQ("GET /", record->lpLineBuf);
    EXPECT_EQ(0, ZanRecord_Reattach(nullptr, "x", 1));
    ZanRecord_Free(record);
}

#if !ZAN_FLAVOR_STREAM
// The map belongs to the record once it is stored in lpQueryParams, so the test does not free it.
// A reattach must clear the pointer, or the parameters of one line would show up in the next.
TEST_F(RecordPoolTest, ReattachFreesTheQueryMapOfTheLastLine) {
    ZanRecord* record = Attached("GET /shop?item=12");
    QueryParamMap* map = nullptr;
    QueryParamMap_Parse("item=12", &map);
    record->lpQueryParams = map;
    ASSERT_EQ(1, ZanRecord_Reattach(record, "GET /", 5));
    EXPECT_EQ(nullptr, record->lpQueryParams);
    ZanRecord_Free(record);
}
#endif

TEST_F(RecordPoolTest, CopyRebasesEveryPointerByWhereItPoints) {
    const std::string line = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    ZanRecord* source = Attached(line);
    std::strcpy(source->szURL, "http://site/path/page.html?q=1");
    std::strcpy(source->szURLLower, "http://site/path/page.html?q=1");
    std::strcpy(source->szHost, "client.example.com");
    std::strcpy(source->szSite, "site");
    // Text outside both records: the copy must keep this address as it is, because there is
    // nothing in the copy to move it to.
    static char fixedText[] = "200";

    // Give every pointer a target of its own kind, in turn.
    enum Kind { kLine, kURL, kURLLower, kHost, kSite, kEmpty, kFixed, kNull, kKinds };
    const std::vector<PointerField>& fields = TextPointers();
    std::vector<Kind> kinds;
    std::vector<size_t> offsets;
    for (size_t i = 0; i < fields.size(); ++i) {
        Kind kind = static_cast<Kind>(i % kKinds);
        // Gives the pointers different offsets, so a copy that moved them to the start of the
        // right buffer would fail. Field 9, for example, gets kind 9 % 8 = 1, which is szURL, at
        // offset 9.
        size_t at = i % 20;
        char* target = nullptr;
        switch (kind) {
        case kLine: target = source->lpLineBuf + at; break;
        case kURL: target = source->szURL + at; break;
        case kURLLower: target = source->szURLLower + at; break;
        case kHost: target = source->szHost + at; break;
        case kSite: target = source->szSite + (at % 4); break;
        case kEmpty: target = EmptyText(); break;
        case kFixed: target = fixedText; break;
        default: target = nullptr; break;
        }
        Set(source, fields[i], target);
        kinds.push_back(kind);
        // Remembers the offset actually used, which the loop over the copy needs to work out the
        // expected address.
        offsets.push_back(kind == kSite ? at % 4 : at);
    }
    // A pointer at the end of the line's spare bytes moves too.
    source->lpszStatus = source->lpLineBuf + source->dwLineBufSize;
    // A null must stay null in a field that an attach sets to the empty text.
    source->lpszCookie = nullptr;
    source->tTime = 946634400;

    ZanRecord* copy = ZanRecord_Alloc();
    ASSERT_EQ(1, ZanRecord_Copy(source, copy, 0, 0));
    ASSERT_NE(nullptr, copy->lpLineBuf);
    EXPECT_NE(source->lpLineBuf, copy->lpLineBuf);
    EXPECT_EQ(source->dwLineBufSize, copy->dwLineBufSize);
    EXPECT_EQ(0, std::memcmp(source->lpLineBuf, copy->lpLineBuf, source->dwLineBufSize));
    EXPECT_EQ(946634400u, copy->tTime);
    EXPECT_STREQ("client.example.com", copy->szHost);

    // A pointer into the source's line or text buffers must come out at the same offset in the
    // copy's own. Left as it was, it would refer to the source and go stale once that record took
    // another line.
    for (size_t i = 0; i < fields.size(); ++i) {
        const PointerField& field = fields[i];
        char* got = Get(copy, field);
        // These two fields were overwritten after the loop that chose their targets, so the
        // remembered kinds do not apply to them.
        if (field.offset == offsetof(ZanRecord, lpszStatus)) {
            EXPECT_EQ(copy->lpLineBuf + copy->dwLineBufSize, got) << field.name;
            continue;
        }
        if (field.offset == offsetof(ZanRecord, lpszCookie)) {
            EXPECT_EQ(nullptr, got) << field.name;
            continue;
        }
        size_t at = offsets[i];
        switch (kinds[i]) {
        case kLine: EXPECT_EQ(copy->lpLineBuf + at, got) << field.name; break;
        case kURL: EXPECT_EQ(copy->szURL + at, got) << field.name; break;
        case kURLLower: EXPECT_EQ(copy->szURLLower + at, got) << field.name; break;
        case kHost: EXPECT_EQ(copy->szHost + at, got) << field.name; break;
        case kSite: EXPECT_EQ(copy->szSite + at, got) << field.name; break;
        case kEmpty: EXPECT_EQ(EmptyText(), got) << field.name; break;
        case kFixed: EXPECT_EQ(fixedText, got) << field.name; break;
        default: EXPECT_EQ(nullptr, got) << field.name; break;
        }
    }
    // The copy is independent: changing the source's line leaves it alone.
    source->lpLineBuf[0] = '#';
    EXPECT_EQ('0', copy->lpLineBuf[0]);
    ZanRecord_Free(source);
    ZanRecord_Free(copy);
}

// Here the record is duplicated straight after an attach. Null and empty are different states, and
// a copy must not turn one into the other. ZanRecord_Duplicate takes the new record itself,
// whereas ZanRecord_Copy needs one from the caller.
TEST_F(RecordPoolTest, CopyOfAFreshlyAttachedRecordKeepsEmptyAndNullPointers) {
    ZanRecord* source = Attached("line");
    source->lpszCookie = nullptr;
    ZanRecord* copy = ZanRecord_Duplicate(source, 0, 0);
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(source, copy);
    for (const PointerField& field : TextPointers()) {
        if (NullAfterAttach(field) || field.offset == offsetof(ZanRecord, lpszCookie))
            EXPECT_EQ(nullptr, Get(copy, field)) << field.name;
        else
            EXPECT_TRUE(IsEmptyText(Get(copy, field))) << field.name;
    }
    ZanRecord_Free(source);
    ZanRecord_Free(copy);
}

TEST_F(RecordPoolTest, CopyCanReleaseOrGiveBackTheSource) {
    ZanRecord* source = Attached("GET /a");
    ZanRecord* copy = ZanRecord_Alloc();
    // With 1 as the last argument the source loses its line but stays taken, so it must still be
    // freed below.
    ASSERT_EQ(1, ZanRecord_Copy(source, copy, 0, 1));
    EXPECT_EQ(nullptr, source->lpLineBuf);
    EXPECT_EQ(0u, source->dwLineBufSize);
    EXPECT_EQ(1u, source->fRecordInUse);
    EXPECT_STREQ("GET /a", copy->lpLineBuf);

    // With 1 as the second argument the source itself goes back to the pool. It is the record
    // freed last, so the next take must return it.
    ZanRecord* third = ZanRecord_Duplicate(copy, 1, 0);
    ASSERT_NE(nullptr, third);
    EXPECT_STREQ("GET /a", third->lpLineBuf);
    EXPECT_EQ(0u, copy->fRecordInUse);
    EXPECT_EQ(copy, ZanRecord_Alloc());  // given back to the pool
    EXPECT_EQ(nullptr, copy->lpLineBuf) << "and taken again without a line";

    // Null on either side and a copy onto itself are refused with 0. For the self copy, releasing
    // the destination's line first would destroy the very text to be copied.
    EXPECT_EQ(0, ZanRecord_Copy(nullptr, copy, 0, 0));
    EXPECT_EQ(0, ZanRecord_Copy(copy, nullptr, 0, 0));
    EXPECT_EQ(0, ZanRecord_Copy(third, third, 0, 0));
    EXPECT_EQ(nullptr, ZanRecord_Duplicate(nullptr, 0, 0));
    ZanRecord_Free(source);
    ZanRecord_Free(copy);
    ZanRecord_Free(third);
}

// The destination already owns a buffer. It has to be released before the new one is stored, or
// the pointer to it would be lost, and the record must stay taken throughout.
TEST_F(RecordPoolTest, CopyIntoARecordHoldingALineReleasesItsLineFirst) {
    ZanRecord* source = Attached("new line");
    ZanRecord* destination = Attached("old line");
    ASSERT_EQ(1, ZanRecord_Copy(source, destination, 0, 0));
    EXPECT_STREQ("new line", destination->lpLineBuf);
    EXPECT_EQ(1u, destination->fRecordInUse);
    ZanRecord_Free(source);
    ZanRecord_Free(destination);
}

TEST_F(RecordPoolTest, ResizeLineKeepsTheTextAndZeroFillsTheRest) {
    ZanRecord* record = Attached("abc");
    char* old = record->lpLineBuf;
    // 131 is the present size, 3 characters and 128 spare bytes, so the line grows by 100 to 231.
    char* grown = ZanRecord_ResizeLine(record, old, 131 + 100, 0);
    ASSERT_NE(nullptr, grown);
    EXPECT_EQ(grown, record->lpLineBuf);
    EXPECT_EQ(231u, record->dwLineBufSize);
    EXPECT_STREQ("abc", grown);
    for (int i = 3; i < 231; ++i) EXPECT_EQ('\0', grown[i]) << i;
    EXPECT_STREQ("abc", old);  // kept for the caller to read
    // The count is taken after the resize, so the check measures just what giving back the old
    // buffer adds.
    size_t spares = ZanRecord_SpareLineCount();
    ZanRecord_FreeLineBuffer(old);
    EXPECT_EQ(spares + 1, ZanRecord_SpareLineCount());

    // Shrinking copies only what fits.
    char* shrunk = ZanRecord_ResizeLine(record, record->lpLineBuf, 2, 1);
    ASSERT_NE(nullptr, shrunk);
    EXPECT_EQ(2u, record->dwLineBufSize);
    // Characters are compared one by one, since a size of 2 leaves no counted byte for a
    // terminator after the first two letters.
    EXPECT_EQ('a', shrunk[0]);
    EXPECT_EQ(nullptr, ZanRecord_ResizeLine(nullptr, nullptr, 10, 0));
    ZanRecord_Free(record);
}

#if !ZAN_FLAVOR_STREAM
// The copy must own a map of its own. With a shared one, parsing into the source's map would
// change the copy, and releasing both records would free the map twice.
TEST_F(RecordPoolTest, TheQueryMapIsCopiedWithTheRecordAndFreedWithItsLine) {
    ZanRecord* source = Attached("GET /shop?item=12&qty=3");
    QueryParamMap* map = nullptr;
    QueryParamMap_Parse("item=12&qty=3", &map);
    source->lpQueryParams = map;

    ZanRecord* copy = ZanRecord_Duplicate(source, 0, 0);
    ASSERT_NE(nullptr, copy);
    ASSERT_NE(nullptr, copy->lpQueryParams);
    EXPECT_NE(source->lpQueryParams, copy->lpQueryParams);
    EXPECT_STREQ("12", copy->lpQueryParams->Find("item"));
    QueryParamMap* sourceMap = source->lpQueryParams;
    QueryParamMap_Parse("item=99", &sourceMap);
    EXPECT_STREQ("12", copy->lpQueryParams->Find("item"));

    // Releasing the line drops the map as well, though the record itself stays taken until the end
    // of the test.
    ZanRecord_ReleaseLine(source);
    EXPECT_EQ(nullptr, source->lpQueryParams);
    ZanRecord_Free(copy);
    // The freed record is still readable in the pool, and must not keep a pointer to a map that is
    // gone.
    EXPECT_EQ(nullptr, copy->lpQueryParams);

    // A record without a map copies to one without a map.
    ZanRecord* plain = Attached("GET /plain");
    ZanRecord* plainCopy = ZanRecord_Duplicate(plain, 0, 0);
    EXPECT_EQ(nullptr, plainCopy->lpQueryParams);
    ZanRecord_Free(plain);
    ZanRecord_Free(plainCopy);
    ZanRecord_Free(source);
}
#endif

}  // namespace
}  // namespace zan
