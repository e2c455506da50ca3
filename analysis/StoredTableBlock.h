// The stored block of one report table, the part of it both engines' results
// databases share (docs/stored-files.md): the 60-byte table header, the sort
// index, the texts the block refers to, and the checks and rebuilding of a
// table read back. Each engine keeps its own row record (its size, fields
// and sub-entries) and passes it in as the table's row reader.
//
// A reference in a stored block is the offset of what it refers to in the
// image the block lives in (0: none). Readers take a ByteReader over the
// whole image and answer false for a short or inconsistent block, naming
// what was wrong when asked; they never read past the image and never leave
// a half-built table behind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/NameTableItem.h"
#include "analysis/SummaryTable.h"
#include "foundation/ByteCoding.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

inline constexpr uint32_t kStoredTableHeaderSize = 60;

// The header of a stored table: its counts, the heads of its lists and the
// references of its rows and sort index.
struct StoredTableHeader {
    uint32_t size = kStoredTableHeaderSize;
    uint32_t version = kStoredFormVersion;
    uint32_t topCount = 0;
    uint32_t count = 0;      // rows in the sort index
    uint32_t freeCount = 0;  // free rows besides them
    int32_t freeHead = -1;
    int32_t cacheHead = -1;
    int32_t cacheTail = -1;
    int32_t topHead = -1;
    int32_t topTail = -1;
    uint32_t capacity = 0;
    uint32_t reserved[2] = {0, 0};
    uint32_t rowsRef = 0;   // the count + freeCount stored rows
    uint32_t indexRef = 0;  // the count entries of the sort index
};

// The header of table with the given references.
StoredTableHeader SummaryTable_ToStored(const SummaryTable& table, uint32_t rowsRef, uint32_t indexRef);
void WriteStoredTableHeader(ByteWriter& out, const StoredTableHeader& header);
// The header in the 60 bytes at p (checked by the caller to lie in the
// image), as stored: no field is checked.
StoredTableHeader DecodeStoredTableHeader(const uint8_t* p);
// False when the block is short or the record is not 60 bytes; the reader
// is marked failed and does not move then.
bool ReadStoredTableHeader(ByteReader& in, StoredTableHeader* header);

// The counts and list heads of a stored header set on table (its rows, count
// and capacity are the caller's).
void SummaryTable_TakeStoredLists(SummaryTable* table, const StoredTableHeader& header);

// The entries of a sort index, 4 bytes each.
void WriteStoredIndex(ByteWriter& out, const std::vector<int32_t>& index);

// The zero-terminated text at ref of the image; false when ref is past the
// end or the text runs to the end without its zero. *text points into the
// image.
bool StoredTextAt(const ByteReader& image, uint32_t ref, const char** text);
// A malloc'd copy of text (freed by the row that takes it); null when memory
// runs out.
char* StoredText_Copy(const char* text);

// A row being read, freed as a row of its table unless it is taken.
struct StoredRowDeleter {
    uint32_t tableNumber;
    void operator()(NameTableItem* row) const { NameTableItem_Destroy(row, tableNumber); }
};
using StoredRowPtr = std::unique_ptr<NameTableItem, StoredRowDeleter>;

// True when a stored list link names one of rows rows or none (-1).
inline bool StoredLinkFits(int32_t link, uint64_t rows) {
    return link >= -1 && link < static_cast<int64_t>(rows);
}

// An engine's reader of one stored row: the row's bytes (the row size given
// to ReadStoredTableBlock, inside the image), its position among the table's
// rows and their number. It makes the row with its name, texts and
// sub-entries into *row (whatever it made goes there, even when a later part
// is bad, so that it is freed) and answers false for a bad row or when
// memory runs out.
using StoredRowReader = std::function<bool(const uint8_t* stored, uint64_t index, uint64_t rows, StoredRowPtr* row)>;

// Fills an empty table from the stored block that header describes. The
// header is checked against the image (its size field, its rows at rowSize
// bytes each, its capacity, the heads of its lists), each row is made by
// readRow, and then the count of live rows, the sort index, and the cache,
// top and free lists are checked before the table takes the rows. A stored
// sort index is taken as it stands when it is the one sorting would give;
// otherwise every row is sorted in again. False (the table left empty) for
// a bad block or when memory runs out, with *why (may be null) saying what
// was wrong.
bool ReadStoredTableBlock(const ByteReader& image, const StoredTableHeader& header, uint32_t rowSize,
                          uint32_t tableNumber, SummaryTable* table, const StoredRowReader& readRow,
                          const char** why = nullptr);

ZAN_NAMESPACE_END
