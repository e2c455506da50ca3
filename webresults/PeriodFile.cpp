// The web engine's period files; the streaming-media engine stores periods
// of its own form.
#include "webresults/PeriodFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "analysis/ReportTableDescriptors.h"
#include "webanalysis/StoredTables.h"
#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "platform/fs/Path.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/PeriodFileImage.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kErrorTitle = " Quorvane Error ";
constexpr uint16_t kWriteErrorId = 5675;
constexpr const char* kNewerVersionText =
    "Fleetbase database was made by a newer version of Quorvane. It cannot be analyzed by this version of "
    "Quorvane.";
constexpr size_t kCommerceTagSize = 4;
constexpr size_t kQueryPairTagSize = sizeof kQueryPairBlockTag;  // with its zero

bool WriteBytes(int fd, const void* data, size_t size) {
    PeriodFileWriteFn write = TheEngine().Wiring<PeriodFileWrite>().write;
    return write ? write(fd, data, size) : qv::fs::WriteAll(fd, data, size);
}

// ---- Writing --------------------------------------------------------------

// A file image being written: the 516-byte header first.
struct Image {
    std::vector<uint8_t> bytes;
    ByteWriter out{bytes};
    Image() { out.PutZeros(kPeriodHeaderSize); }
    uint32_t here() const { return static_cast<uint32_t>(out.written()); }
    bool fits() const { return out.written() <= UINT32_MAX; }
};

// Writes the table block of one table (no header) and releases the table.
bool StoreTable(Image& image, SummaryTable* table, uint32_t number, StoredTableHeader* header,
                const VisitorStateCoding* states = nullptr) {
    bool ok = WriteStoredTableBlock(image.out, 0, *table, number, header, states);
    SummaryTable_Free(table, number, false);
    return ok && image.fits();
}

// About the size of the table part, so that the image is made room for at
// once instead of moving while it grows: each row with its name, a few
// sub-entries and its index entry; a visitor row with its 18 key lists.
size_t EstimatedSize(const TemplateTables& block) {
    constexpr size_t kRow = kStoredRowSize + 48;
    constexpr size_t kVisitorRow = kRow + kSubKeyListCount * (kStoredKeyListSize + 8);
    size_t bytes = kPeriodHeaderSize + (kReportTableCount + 1) * kStoredTableHeaderSize + kTemplateTablesSize;
    for (uint32_t n = 0; block.tables && n < block.tableCount; ++n) bytes += block.tables[n].items.size() * kRow;
    if (block.visitorTable) bytes += block.visitorTable->items.size() * kVisitorRow;
    return bytes;
}

// The table part: the 54 report table blocks, their headers, the visitor
// table's block and header, and the TemplateTables record, whose offset
// *recordRef receives. The tables are released as they are stored.
bool StoreTablePart(Image& image, TemplateTables& block, uint32_t* recordRef, const VisitorStateCoding* states) {
    std::vector<StoredTableHeader> headers(kReportTableCount);
    image.out.Reserve(EstimatedSize(block));
    SummaryTable empty;
    for (uint32_t n = 0; n < kReportTableCount; ++n) {
        SummaryTable* table = block.tables && n < block.tableCount ? &block.tables[n] : &empty;
        if (!StoreTable(image, table, n, &headers[n])) return false;
    }
    uint32_t tablesRef = image.here();
    for (const StoredTableHeader& header : headers) WriteStoredTableHeader(image.out, header);
    StoredTableHeader visitorHeader;
    if (!StoreTable(image, block.visitorTable ? block.visitorTable : &empty, kVisitorTableNumber, &visitorHeader,
                    states))
        return false;
    uint32_t visitorRef = image.here();
    WriteStoredTableHeader(image.out, visitorHeader);
    *recordRef = image.here();
    TemplateTables record = block;
    record.tableCount = kReportTableCount;
    record.tables = record.visitorTable = nullptr;
    WriteStoredTemplateTables(image.out, record, tablesRef, visitorRef);
    return image.fits();
}

// Appends an optional analysis's block; its offset, or 0 when none was
// stored (no analysis, nothing to store, or a block without its tag).
uint32_t StoreAnalysisBlock(Image& image, const PeriodAnalysisBlock& analysis, const char* tag, size_t tagSize) {
    if (!analysis.save) return 0;
    std::vector<uint8_t> block;
    if (!analysis.save(block) || block.size() < tagSize || std::memcmp(block.data(), tag, tagSize) != 0) return 0;
    uint32_t at = image.here();
    image.out.PutBytes(block.data(), block.size());
    return image.fits() ? at : 0;
}

// The image of the companion: the header (offset 0: the table's header),
// the realtime visitor table's block and its header. Every row is stored as
// a live row. The table is released.
bool BuildCompanion(SummaryTable* table, std::vector<uint8_t>* bytes, const VisitorStateCoding* states) {
    Image image;
    bool ok = SummaryTable_MakeAllRowsLive(table) != 0;
    StoredTableHeader header;
    ok = ok && StoreTable(image, table, kCarryOverVisitorTableNumber, &header, states);
    SummaryTable_Free(table, kCarryOverVisitorTableNumber, false);
    if (!ok) return false;
    uint32_t headerRef = image.here();
    WriteStoredTableHeader(image.out, header);
    image.out.PatchU32(0, headerRef);
    image.out.PatchU32(kPeriodVersionOffset, kStoredFormVersion);
    *bytes = std::move(image.bytes);
    return true;
}

// A temporary file beside path holding the bytes, flushed to disk; its
// name, or "" with errno set.
std::string WriteTemporary(const std::string& path, const std::vector<uint8_t>& bytes) {
    return qv::fs::WriteTemporaryBeside(
        path, [&](int fd) { return WriteBytes(fd, bytes.data(), bytes.size()); }, 0644, false);
}

void ShowWriteError(const std::string& path, int error) {
    char message[1024];
    std::snprintf(message, sizeof message, "%s %s: %s", LoadResourceString(kWriteErrorId), path.c_str(),
                  std::strerror(error));
    ShowReportError(kErrorTitle, message);
}

// The companion path of the period starting at start, beside path.
std::string CompanionOf(const std::string& path, uint32_t start) {
    return PathIn(qv::fs::FolderOf(path), CompanionFilePath(PeriodFileName(start)));
}

void SyncFolder(const std::string& path) {
    std::string folder = qv::fs::FolderOf(path);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// ---- Reading --------------------------------------------------------------

// The message's text ends with a blank before the day.
void ReportPeriodReadError(const char* text, const FleetbasePeriodEntry& entry) {
    std::string head = text;
    while (!head.empty() && head.back() == ' ') head.pop_back();
    char message[512];
    std::snprintf(message, sizeof message, "%s %s.", head.c_str(), PeriodLabel(entry.Start).c_str());
    ShowReportError(kErrorTitle, message);
}

// Reads the whole file with one read: kPeriodRead with the bytes, or the
// reader's answer, told to the host for the entry (may be null) when the
// file is bad.
int LoadFile(const std::string& path, PeriodFileImage* bytes, const FleetbasePeriodEntry* entry) {
    PeriodFileProblem problem;
    int loaded = LoadPeriodFileImage(path, bytes, &problem);
    if (loaded == kPeriodBad && entry) {
        switch (problem) {
            case PeriodFileProblem::TooLarge: ReportPeriodReadError("Corrupt Fleetbase database for ", *entry); break;
            case PeriodFileProblem::NoMemory: {
                char text[160];
                std::snprintf(text, sizeof text,
                              "Unable to allocate enough memory (%zu bytes) to read Fleetbase database for ",
                              bytes->size);
                ReportPeriodReadError(text, *entry);
                break;
            }
            case PeriodFileProblem::ShortRead:
                ReportPeriodReadError("Did not read correct amount of data from Fleetbase database for ", *entry);
                break;
            case PeriodFileProblem::None: break;
        }
    }
    return loaded;
}

// The 54 report tables and the visitor table from their stored headers.
bool RebuildTemplateTables(const ByteReader& image, uint32_t tablesRef, uint32_t visitorRef, TemplateTables* block,
                           const VisitorStateCoding* states) {
    uint32_t stored = block->tableCount;
    std::vector<uint32_t> refs(stored);
    for (uint32_t n = 0; n < stored; ++n) refs[n] = tablesRef + n * kStoredTableHeaderSize;
    SummaryTable* tables = SummaryTable_NewArrayFromStored(image, refs.data(), stored, kReportTableCount);
    if (!tables) return false;
    SummaryTable* visitors = SummaryTable_NewArray(1);
    if (!visitors || !ReadStoredTable(image, visitorRef, kVisitorTableNumber, visitors, states)) {
        SummaryTable_DeleteArray(visitors);
        for (uint32_t n = 0; n < kReportTableCount; ++n) SummaryTable_Free(&tables[n], n, false);
        SummaryTable_DeleteArray(tables);
        return false;
    }
    block->tables = tables;
    block->visitorTable = visitors;
    block->tableCount = kReportTableCount;
    return true;
}

// Up to version 768 the bytes of each slot lived in the record alone: row 0
// of TopBandwidth takes them as its sub-entries, and an empty name.
bool ConvertRecordBandwidth(TemplateTables* block) {
    SummaryTable& bandwidth = block->tables[TopBandwidth];
    if (bandwidth.items.empty()) return true;
    NameTableItem* row = bandwidth.items[0];
    NameTableItem_FreeSubEntries(row, TopBandwidth);
    row->subEntries = nullptr;
    row->subCount = 0;
    row->subCapacity = 0;
    double* bytes = NameTableItem_SlotBytes(row);
    if (!bytes) return false;
    std::memcpy(bytes, block->bytesBySlot, sizeof block->bytesBySlot);
    return NameTableItem_SetName(row, "") != 0;
}

// Periods of an older form kept their visitors in TopUsers: its rows move
// to VisitorTracking, duplicate names folded, none of them a top row.
void MoveUsersToVisitorTracking(TemplateTables* block) {
    SummaryTable& users = block->tables[TopUsers];
    SummaryTable& tracking = block->tables[VisitorTracking];
    if (users.topCount + users.count != 0) {
        MergeDuplicateItems(&users);
        while (users.topHead >= 0) {
            int32_t row = users.topHead;
            _UnlinkItemFromTopTableList(&users, row);
            users.items[static_cast<size_t>(row)]->isTop = 0;
            _InsertLinkListItem(&users, row);
        }
        for (NameTableItem* row : users.items) row->isTop = 0;
        users.topCount = 0;
        users.topHeap.clear();
        users.topHeapValid = false;
        users.sortedStale = true;
        SummaryTable_Free(&tracking, VisitorTracking, false);
        SummaryTable_Swap(&users, &tracking);
    } else if (tracking.count != 0) {
        SummaryTable_Free(&users, TopUsers, false);
    }
}

// The bounds of an optional block: from its offset to the next block or the
// end of the file. False when it does not lie inside the file, after the
// record, or does not begin with its tag.
bool BlockAt(const ByteReader& image, uint32_t offset, uint32_t next, uint32_t recordEnd, const char* tag,
             size_t tagSize, ByteReader* block) {
    if (offset < recordEnd || offset >= image.size()) return false;
    size_t end = next > offset ? next : image.size();
    if (end > image.size()) return false;
    ByteReader at = image.Sub(offset, end - offset);
    if (!at.ok() || at.remaining() < tagSize || std::memcmp(at.current(), tag, tagSize) != 0) return false;
    *block = at;
    return true;
}

bool ReadCompanionImage(const ByteReader& image, SummaryTable* table, const VisitorStateCoding* states) {
    if (image.size() < kPeriodHeaderSize) return false;
    ByteReader header = image;
    uint32_t headerRef = 0, version = 0;
    header.ReadU32(&headerRef);
    header.Seek(kPeriodVersionOffset);
    header.ReadU32(&version);
    if (!header.ok() || version > kStoredFormVersion || headerRef < kPeriodHeaderSize) return false;
    return ReadStoredTable(image, headerRef, kCarryOverVisitorTableNumber, table, states);
}

}  // namespace


int WriteFleetbasePeriodFile(const FleetbasePeriodEntry& entry, const std::string& path, PeriodTables& tables) {
    // The companion: written beside the period file when the realtime
    // visitor table has rows and the period holds data; an empty table
    // removes an older one.
    std::string companionPath = CompanionOf(path, entry.Start);
    std::vector<uint8_t> companion;
    bool hasCompanion = false, companionFailed = false;
    if (SummaryTable* carry = tables.carryOver) {
        bool rows = !carry->items.empty();
        if (rows && entry.LastAnalysed != 0 && entry.LastAnalysed >= entry.Start) {
            hasCompanion = true;
            companionFailed = !BuildCompanion(carry, &companion, &tables.visitorStates);
        }
        SummaryTable_Free(carry, kCarryOverVisitorTableNumber, false);
    }

    Image image;
    uint32_t recordRef = 0;
    bool ok = false;
    try {
        ok = tables.block && StoreTablePart(image, *tables.block, &recordRef, &tables.visitorStates);
        if (ok) {
            uint32_t commerce = StoreAnalysisBlock(image, tables.commerce, kCommerceBlockTag, kCommerceTagSize);
            uint32_t queryPairs = StoreAnalysisBlock(image, tables.queryPairs, kQueryPairBlockTag, kQueryPairTagSize);
            image.out.PatchU32(0, recordRef);
            image.out.PatchU32(4, commerce);
            image.out.PatchU32(8, queryPairs);
            image.out.PatchU32(kPeriodVersionOffset, kStoredFormVersion);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (tables.block) TemplateTables_FreeTables(tables.block, nullptr, false);
    if (!ok || companionFailed) {
        ShowWriteError(path, ENOMEM);
        return kPeriodWriteFailed;
    }

    // Both files go to temporary names first; only when both are on disk
    // are they renamed into place, the companion first.
    std::string diskPath = qv::fs::ResolvePath(path);
    std::string diskCompanion = qv::fs::ResolvePath(companionPath);
    std::string tempCompanion;
    if (hasCompanion && (tempCompanion = WriteTemporary(diskCompanion, companion)).empty()) {
        ShowWriteError(companionPath, errno);
        return kPeriodWriteFailed;
    }
    std::string temp = WriteTemporary(diskPath, image.bytes);
    if (temp.empty()) {
        int error = errno;
        if (!tempCompanion.empty()) ::unlink(tempCompanion.c_str());
        ShowWriteError(path, error);
        return kPeriodWriteFailed;
    }
    if (!tempCompanion.empty() && ::rename(tempCompanion.c_str(), diskCompanion.c_str()) != 0) {
        int error = errno;
        ::unlink(tempCompanion.c_str());
        ::unlink(temp.c_str());
        ShowWriteError(companionPath, error);
        return kPeriodWriteFailed;
    }
    if (::rename(temp.c_str(), diskPath.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        ShowWriteError(path, error);
        return kPeriodWriteFailed;
    }
    // Stale visitors of an earlier write would be merged again.
    if (!hasCompanion && entry.LastAnalysed != 0 && entry.LastAnalysed >= entry.Start) ::unlink(diskCompanion.c_str());
    SyncFolder(diskPath);
    return kPeriodWritten;
}

int ReadFleetbasePeriodFile(const FleetbasePeriodEntry& entry, const std::string& path, PeriodTables& tables,
                            int companionMode, PeriodReadInfo* info) {
    PeriodReadInfo found;
    PeriodFileImage bytes;
    int loaded = LoadFile(qv::fs::ResolvePath(path), &bytes, &entry);
    if (loaded != kPeriodRead) return loaded;
    ByteReader image(bytes.data.get(), bytes.size);
    auto corrupt = [&entry]() {
        ReportPeriodReadError("Corrupt Fleetbase database for ", entry);
        return kPeriodBad;
    };

    // The header and the record.
    if (bytes.size < kPeriodHeaderSize) return corrupt();
    ByteReader header = image;
    uint32_t recordRef = 0;
    header.ReadU32(&recordRef);
    header.ReadU32(&found.commerceOffset);
    header.ReadU32(&found.queryPairOffset);
    header.Seek(kPeriodVersionOffset);
    header.ReadU32(&found.headerVersion);
    found.recordOffset = recordRef;
    if (recordRef < kPeriodHeaderSize) return corrupt();
    ByteReader recordIn = image.Sub(recordRef, kTemplateTablesSize);
    PeriodTablesBeingRead read;
    uint32_t tablesRef = 0, visitorRef = 0;
    if (!ReadStoredTemplateTables(recordIn, &read.block, &tablesRef, &visitorRef)) return corrupt();
    if (tablesRef == 0 || visitorRef == 0) return corrupt();
    found.storedVersion = read.block.version;
    if (read.block.version > kStoredFormVersion) {
        ShowReportError(kErrorTitle, kNewerVersionText);
        return kPeriodBad;
    }
    if (read.block.tableCount > kReportTableCount) return corrupt();

    // The tables, with the conversions of the older versions.
    if (!RebuildTemplateTables(image, tablesRef, visitorRef, &read.block, &tables.visitorStates)) return corrupt();
    if (read.block.version <= kLastVersionWithRecordBandwidth && !ConvertRecordBandwidth(&read.block))
        return kPeriodBad;
    if (tables.attachPaths && !tables.attachPaths(read.block, found.storedVersion)) return kPeriodBad;
    MoveUsersToVisitorTracking(&read.block);

    // The optional blocks: loaded by their analysis, passed over when the
    // context has none; either way they must lie inside the file.
    uint32_t recordEnd = recordRef + kTemplateTablesSize;
    struct Optional {
        uint32_t offset, next;
        const PeriodAnalysisBlock& analysis;
        const char* tag;
        size_t tagSize;
        bool* skipped;
    };
    const Optional optional[] = {
        // A commerce block of the first version begins without its tag.
        {found.commerceOffset, found.queryPairOffset, tables.commerce, kCommerceBlockTag, 0, &found.commerceSkipped},
        {found.queryPairOffset, 0, tables.queryPairs, kQueryPairBlockTag, kQueryPairTagSize, &found.queryPairsSkipped},
    };
    for (const Optional& o : optional) {
        if (o.offset == 0) continue;
        ByteReader block(nullptr, 0);
        if (!BlockAt(image, o.offset, o.next, recordEnd, o.tag, o.tagSize, &block)) return kPeriodBad;
        if (!o.analysis.load) {
            *o.skipped = true;
            FleetbaseTrace("period %s: a stored %s block is passed over (the profile has no such analysis)",
                           entry.DataFile, o.tag == kCommerceBlockTag ? "commerce" : "two-parameter");
            continue;
        }
        if (!o.analysis.load(block, read.block)) return kPeriodBad;
    }

    // The realtime visitor table of the companion.
    if (entry.LastAnalysed != 0 && entry.LastAnalysed >= entry.Start) {
        uint32_t named = companionMode == 1 ? entry.Start : entry.End + 1;
        SummaryTable* carry = SummaryTable_NewArray(1);
        if (carry && ReadROICompanionFile(CompanionOf(path, named), carry, &tables.visitorStates)) {
            read.carryOver = carry;
            found.companionRead = true;
        } else {
            SummaryTable_DeleteArray(carry);
        }
    }

    // Hand the tables over.
    if (tables.block) {
        TemplateTables_FreeTables(tables.block, nullptr, false);
        *tables.block = read.block;
        read.block.tables = nullptr;
        read.block.visitorTable = nullptr;
        read.block.tableCount = 0;
    }
    if (read.carryOver && tables.carryOver) SummaryTable_Swap(tables.carryOver, read.carryOver);
    if (tables.commerce.commit) tables.commerce.commit();
    if (tables.queryPairs.commit) tables.queryPairs.commit();
    if (tables.expandCompanyNames && tables.block) tables.expandCompanyNames(*tables.block);
    if (info) *info = found;
    return kPeriodRead;
}

bool ReadROICompanionFile(const std::string& path, SummaryTable* table, const VisitorStateCoding* states) {
    PeriodFileImage bytes;
    if (LoadFile(qv::fs::ResolvePath(path), &bytes, nullptr) != kPeriodRead) return false;
    SummaryTable read;
    if (!ReadCompanionImage(ByteReader(bytes.data.get(), bytes.size), &read, states)) {
        FleetbaseTrace("%s: a damaged companion file is passed over", path.c_str());
        return false;
    }
    SummaryTable_Free(table, kCarryOverVisitorTableNumber, false);
    SummaryTable_Swap(table, &read);
    return true;
}

ZAN_NAMESPACE_END
