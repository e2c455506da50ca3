// The web engine's stored forms of the report tables, as the results
// database writes and reads them (layouts in docs/stored-files.md;
// little-endian, version 1296):
//   - the 348-byte row, the 20-byte key list and the older 14-byte compact
//     key list, and the 1840-byte TemplateTables record, each converted to
//     and from its in-memory form;
//   - the stored block of one whole table: the names of its rows, their
//     sub-entries by kind, the rows and the sort index, followed by its
//     header. The header, the sort index and the checks of a block read
//     back are those both engines share (analysis/StoredTableBlock.h).
//
// Readers take a ByteReader over the whole image and answer false (or
// null) for a short or inconsistent block: a record of the wrong size, a
// count above its capacity, a reference or a list link past the end, a text
// without its terminating zero. They never read past the image and never
// leave a half-built table behind.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/NameTableItem.h"
#include "analysis/StoredTableBlock.h"
#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "analysis/VisitorStateCoding.h"
#include "foundation/ByteCoding.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

inline constexpr uint32_t kStoredRowSize = 348;
inline constexpr uint32_t kStoredKeyListSize = 20;
inline constexpr uint32_t kCompactKeyListSize = 14;
// Rows stored before this version carry compact key lists.
inline constexpr uint32_t kFirstVersionWithWideKeyLists = 1024;

struct StoredRow {
    uint32_t size = kStoredRowSize;
    uint32_t version = kStoredFormVersion;
    int32_t isOther = 0, isTop = 0, isFree = 0, prev = -1, next = -1;
    uint32_t lastUse = 0, rowNumber = 0, hits = 0;
    uint32_t hitSlots[32] = {};
    uint32_t visits = 0;  // visitor tables: the reference of the commerce state
    uint32_t visitSlots[32] = {};
    uint32_t transfers = 0;
    double bytes = 0;
    uint32_t lastPageIsForm = 0, lastPageTime = 0;
    int32_t lastPageRow = 0;
    uint32_t viewSeconds = 0, viewCount = 0;
    uint32_t nameRef = 0;
    uint32_t subCount = 0;
    uint32_t subRef = 0;
    uint32_t flags = 0;
};

struct StoredKeyList {
    uint32_t size = kStoredKeyListSize;
    uint32_t version = kStoredFormVersion;
    uint32_t count = 0;
    int32_t capacity = 0;
    uint32_t keysRef = 0;
};

// A key list of the compact form, its keys already read: count (halved for
// lists 11 and 15, whose keys are 32-bit values stored as pairs of 16-bit
// ones) and the stored 16-bit values.
struct CompactKeyList {
    uint32_t count = 0;
    std::vector<uint16_t> keys;
};

// Rows. The references are those the caller gave the row's name, sub-entries
// and (visitor tables) commerce state.
StoredRow NameTableItem_ToStored(const NameTableItem& row, uint32_t nameRef, uint32_t subRef, bool visitorRow,
                                 uint32_t stateRef);
void WriteStoredRow(ByteWriter& out, const StoredRow& row);
// False when the block is short or the record is not 348 bytes.
bool ReadStoredRow(ByteReader& in, StoredRow* row);
// A new row with both counters set from the stored values and room for
// subCount sub-entries (made by the caller), named name (null: no name) in
// a block that holds it. Null when memory runs out.
NameTableItem* NameTableItem_FromStored(const StoredRow& stored, bool visitorRow, const char* name = nullptr);

// Key lists.
void WriteStoredKeyList(ByteWriter& out, const StoredKeyList& list);
bool ReadStoredKeyList(ByteReader& in, StoredKeyList* list);
// An array of 18 lists: the n given ones (taken over) followed by empty
// lists; the old array is freed. Null when memory runs out (the old array
// is kept then).
SubKeyList* StoredSubKeyLists_Extend(SubKeyList* lists, uint32_t n);
// n lists from the compact form: room for the count rounded up to the next
// multiple of 16 (16 more when it is one), the 16-bit keys widened; list 11
// holds its 32-bit path step codes in their current form after a 0 key.
// Null when memory runs out or a list holds fewer keys than its count says.
SubKeyList* StoredSubKeyLists_Load(uint32_t n, const CompactKeyList* lists);

// The TemplateTables record, with the references of the stored table headers
// in its last two words.
void WriteStoredTemplateTables(ByteWriter& out, const TemplateTables& block, uint32_t tablesRef, uint32_t visitorRef);
// Fills block (tables none) and the two references; false for a short block
// or a record that is not 1840 bytes.
bool ReadStoredTemplateTables(ByteReader& in, TemplateTables* block, uint32_t* tablesRef, uint32_t* visitorRef);

// Appends the stored block of a table (names, sub-entries by the kind of its
// rows, rows, sort index) and then its header, at image offset base +
// out.written(); headerRef receives the header's offset. False when the
// image would pass 4 GB or memory runs out. tableNumber is the table's
// (0xFFFF, 0xFFFE: the visitor tables). With states (may be null), the
// commerce state of each visitor row that has one is stored in the block
// and its row refers to it.
bool WriteStoredTable(ByteWriter& out, uint32_t base, const SummaryTable& table, uint32_t tableNumber,
                      uint32_t* headerRef, const VisitorStateCoding* states = nullptr);
// The same block without its header, which *header receives for the
// caller to store elsewhere (a period file keeps the headers of its report
// tables together, after their blocks).
bool WriteStoredTableBlock(ByteWriter& out, uint32_t base, const SummaryTable& table, uint32_t tableNumber,
                           StoredTableHeader* header, const VisitorStateCoding* states = nullptr);
// Fills an empty table from the header at headerRef of the image. False
// (the table left empty) for a bad or inconsistent block. With states (may
// be null, or without load), each visitor row that refers to a stored state
// gets it; a reference outside the image or a state that does not load is
// a bad block. Without, stored states are passed over.
bool ReadStoredTable(const ByteReader& image, uint32_t headerRef, uint32_t tableNumber, SummaryTable* table,
                     const VisitorStateCoding* states = nullptr);

// n tables, the first storedCount read from the headers at the references
// (table numbers from 0), the others empty; null for a bad block or when
// memory runs out. Free with SummaryTable_DeleteArray.
SummaryTable* SummaryTable_NewArrayFromStored(const ByteReader& image, const uint32_t* headerRefs,
                                              uint32_t storedCount, uint32_t n);
// Frees the snapshots of n tables.
void SummaryTable_FreeStoredItems(SummaryTable* tables, uint32_t n);

ZAN_NAMESPACE_END
