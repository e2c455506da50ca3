// The streaming-media engine's period file ("%08x.dat" in the daily folder
// of a profile's results database): one day's TemplateTables block with its
// 66 report tables and its visitor table, in a layout of its own (version
// 769; docs/stored-files.md, "Period files of the streaming-media engine").
//
//   header      512 bytes: the offset of the TemplateTables block, zeros
//   tables      for table 0 to 65: the texts of its rows, their sub-lists,
//               the 580-byte rows, the sort index (nothing for no rows)
//   descriptors 66 of 60 bytes
//   visitors    texts, key lists, rows and index, then its descriptor
//   block       the 2144-byte TemplateTables record
//
// Writing builds the whole image in memory and puts it on disk through a
// temporary file in the same folder, flushed and renamed into place: a
// failure (no memory, a short write, an image whose parts do not land where
// they were counted to) leaves the previous file as it was and answers
// kPeriodWriteFailed with the reason on the host's error display and in the
// trace. The tables are consumed either way.
//
// Reading loads the file with one read and checks every offset, count,
// capacity and text against the file's size before it uses it: anything
// out of place answers kPeriodBad and leaves the context's tables as they
// were. Files of version 768 and older are upgraded in memory (the per-slot
// bytes of the record become row 0 of TopBandwidth); a newer file is
// refused with the newer-version message.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/NameTableItem.h"
#include "analysis/StoredTableBlock.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "foundation/ByteCoding.h"
#include "foundation/Flavor.h"
#include "resultsdb/FleetbaseDatabase.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;

inline constexpr uint32_t kStreamPeriodHeaderSize = 512;
inline constexpr uint32_t kStreamDescriptorSize = kStoredTableHeaderSize;
inline constexpr uint32_t kStreamRowSize = 580;
inline constexpr uint32_t kStreamKeyListSize = 14;
inline constexpr uint32_t kStreamSearchEntrySize = 20;
inline constexpr uint32_t kStreamTextEntrySize = 32;
// Where the record keeps what the file relies on.
inline constexpr uint32_t kBlockSlotBytesOffset = 1272;
inline constexpr uint32_t kBlockTableCountOffset = 2132;
inline constexpr uint32_t kBlockDescriptorsOffset = 2136;
inline constexpr uint32_t kBlockVisitorOffset = 2140;
// Up to this version the per-slot bytes lived in the record only.
inline constexpr uint32_t kLastStreamVersionWithRecordBandwidth = 768;
// The key list whose keys are 32 bits wide (stored as two 16-bit units).
inline constexpr uint32_t kWideKeyList = 11;

// Results of the writer (the reader answers kPeriodRead, kPeriodCannotOpen,
// kPeriodEmpty or kPeriodBad of resultsdb/FleetbaseDatabase.h).
inline constexpr int kStreamPeriodWritten = 7;
inline constexpr int kStreamPeriodWriteFailed = 6;

// A stored table descriptor: the table header both engines store.
using StreamDescriptor = StoredTableHeader;

// The image of a period being written, with the running offset the parts
// are counted to land at.
struct StreamPeriodImage {
    std::vector<uint8_t> bytes;
    ByteWriter out{bytes};
    uint32_t offset = 0;  // where the next part is expected
    std::string error;    // the first mismatch or failure
    // False (with error set once) when the image does not stand at offset.
    bool CheckPosition(const char* text);
};

// Writes the rows of one table: their texts, their sub-lists by the table's
// number, the rows. *firstRow receives the offset of the first row (0 for
// none). The rows' texts and sub-lists are not released here. False with
// image.error set on a mismatch or when memory runs out.
bool WriteTableRows(StreamPeriodImage& image, const SummaryTable& table, uint32_t tableNumber, uint32_t* firstRow);

// The table area from image.offset (512 in a file), the 66 descriptors, the
// visitor table and its descriptor, then the block; *blockRef receives the
// block's offset. The tables are released as they are written (the block
// keeps no tables afterwards). False with image.error set.
bool TemplateTables_WriteTables(StreamPeriodImage& image, TemplateTables* block, uint32_t* blockRef);

// The 2144-byte record, with the two descriptor offsets.
void WriteStreamTemplateTables(ByteWriter& out, const TemplateTables& block, uint32_t descriptorsRef,
                               uint32_t visitorRef);
// The record at offset of image into block (no tables) with the stored
// count and offsets; false when the image is too short for it or its size
// field is not 2144.
bool ReadStreamTemplateTables(const ByteReader& image, uint32_t offset, TemplateTables* block, uint32_t* tableCount,
                              uint32_t* descriptorsRef, uint32_t* visitorRef);

// Rebuilds the tables of a read file image into block (whose record was
// read by ReadStreamTemplateTables): the stored descriptors (66 tables,
// those not stored empty), the visitor table, and the upgrade of a record of
// version 768 or older. 1, or 0 for a damaged image or no memory (block
// keeps no tables then).
// only (may be null: every table) names the report tables to rebuild; the
// others are left empty, unread and unchecked.
using StreamTableSet = std::bitset<StreamTable::kCount>;
int TemplateTables_LoadTables(const ByteReader& image, uint32_t tableCount, uint32_t descriptorsRef,
                              uint32_t visitorRef, TemplateTables* block, const StreamTableSet* only = nullptr);

// The stored tables copied into 66 (the added ones empty), table count 66;
// 0 when memory runs out (the block is left as it was).
int TemplateTables_ExtendDescriptors(TemplateTables* block);
// Frees the 66 tables and the visitor table, running the host's progress
// callback once per row.
void TemplateTables_FreeDescriptors(TemplateTables* block);
// Releases a row's sub-list whatever its form, sub-list count 0; a null row
// or a row without a sub-list is left as it is.
void NameTableItem_FreeDetails(NameTableItem* row);

// Writes the context's tables as the period file at path (the database may
// be null): kStreamPeriodWritten, or kStreamPeriodWriteFailed with the old
// file left in place. The context's tables are consumed.
int WriteFleetbasePeriodFile(FleetbaseDatabase* database, const std::string& path, AnalysisContext* context);

// What a read found besides the tables, for the dump.
struct StreamPeriodInfo {
    uint32_t fileSize = 0;
    uint32_t blockRef = 0;
    uint32_t storedVersion = 0;
    uint32_t storedTableCount = 0;
    uint32_t descriptorsRef = 0;
    uint32_t visitorRef = 0;
    std::vector<StreamDescriptor> descriptors;  // as stored
    StreamDescriptor visitorDescriptor;
    bool upgraded = false;
};

// Reads the period file at path into the context's TemplateTables:
// kPeriodRead; kPeriodCannotOpen, kPeriodEmpty, or kPeriodBad (short,
// damaged, no memory, newer version) with the context as it was.
int ReadFleetbasePeriodFile(FleetbaseDatabase* database, const std::string& path, AnalysisContext* context,
                            StreamPeriodInfo* info = nullptr);
// The same into a bare block (its old tables released on success); with
// only, just the visitor table and the report tables it names are read.
int ReadStreamPeriodInto(const std::string& path, TemplateTables* block, StreamPeriodInfo* info = nullptr,
                         const StreamTableSet* only = nullptr);

// The write of the file bytes: write all, unless a test hands its engine
// another (Engine::SetWiring) to fail a write.
using StreamPeriodWriteFn = bool (*)(int fd, const void* data, size_t size);
struct StreamPeriodWrite {
    StreamPeriodWriteFn write = nullptr;
};

ZAN_NAMESPACE_END
