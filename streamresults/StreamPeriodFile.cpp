/*
 * Turns a period's TemplateTables block, with its tables, into one file image and back. Writing
 * lays down what is referred to before what refers to it: a table's texts, sub-lists, rows and
 * sort index, later the descriptors, and last the block record, whose offset goes into the file
 * header. Reading starts at that offset and follows the stored offsets back. Encoders and decoders
 * agree through a fixed field order, so a change in one needs the same change in the other.
 * Storing frees the block's tables; loading builds a separate block and replaces the caller's
 * after everything has been read.
 */
#include "streamresults/StreamPeriodFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/StreamReportTables.h"
#include "analysis/TableNameOrder.h"
#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "platform/fs/Path.h"
#include "resultsdb/PeriodFileImage.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kErrorTitle = "Error";
// Number of the resource string that opens the message of ShowWriteError.
constexpr uint16_t kWriteErrorId = 5675;
constexpr const char* kNewerVersionTitle = "Quorvane";
constexpr const char* kNewerVersionText =
    "Fleetbase database was made by a newer version of Quorvane. It cannot be analyzed by this version of Quorvane";
// Row slots reserved beyond a table's rows at most, whatever its stored
// capacity says.
constexpr uint64_t kMaxReservedRoom = 1 << 16;
constexpr uint32_t kSlotCount = 32;

// Writes the finished image to an open file. A write function wired into the engine takes the
// place of the plain file write, so a failure it reports takes the same path as a real one.
bool WriteBytes(int fd, const void* data, size_t size) {
    StreamPeriodWriteFn write = TheEngine().Wiring<StreamPeriodWrite>().write;
    return write ? write(fd, data, size) : qv::fs::WriteAll(fd, data, size);
}

// The text is handed to the trace as an argument and not as its format, because it can hold a path
// or system message with percent signs in it.
void ShowProblem(const char* title, const char* text) {
    FleetbaseTrace("%s", text);
    ShowReportError(title, text);
}

// The kind of sub-list a stored row of the table carries: the table's, or
// key lists for every table without one.
SubEntryKind StoredKindOfTable(uint32_t tableNumber) {
    // The file does not record which kind of sub-list a row carries. Writer and reader both derive
    // it here from the table number, so a different answer for a table changes how the rows
    // already stored for it are read.
    SubEntryKind kind = SubEntryKindOfTable(tableNumber);
    return kind == SubEntryKind::None ? SubEntryKind::KeyLists : kind;
}

// ---- Writing --------------------------------------------------------------

class RowWriter {
public:
    // Keeps a reference to the image, which has to outlive the writer. The table number decides
    // the layout of the sub-lists.
    RowWriter(StreamPeriodImage& image, uint32_t tableNumber) : image_(image), table_(tableNumber) {}

    // The text with its zero; its offset, 0 for null.
    uint32_t Text(const char* text) {
        // Offset 0 can stand for null because the image begins with the file header, so no text
        // lies there. An empty text is not null: it takes one byte and gets an offset of its own.
        if (!text) return 0;
        uint32_t at = image_.offset;
        // The closing zero is stored too: "abc" at offset 100 takes 4 bytes, and the next item
        // starts at 104.
        size_t size = std::strlen(text) + 1;
        image_.out.PutBytes(text, size);
        image_.offset += static_cast<uint32_t>(size);
        return at;
    }

    // Reserves room in the image and moves the running offset along with it. The pointer leads
    // into the image's buffer, which can move when the image grows, so the room has to be filled
    // before anything else is written.
    uint8_t* Space(size_t size) {
        image_.offset += static_cast<uint32_t>(size);
        return image_.out.PutSpace(size);
    }

    // The row's sub-list block; its offset (0: nothing written), with the
    // count and allocation the stored row gives it.
    bool SubList(const NameTableItem& row, uint32_t* ref, uint32_t* count, uint32_t* alloc) {
        *ref = *count = *alloc = 0;
        SubEntryKind kind = StoredKindOfTable(table_);
        // A row whose sub-list is of another kind than its table stores is written as if it had
        // none, since the reader would decode the entries by the table's kind. The three zeros set
        // above then stand in the row.
        if (!row.subEntries || row.subCount == 0 || row.subKind != kind) return true;
        switch (kind) {
            case SubEntryKind::ServerCounts: {
                if (!image_.CheckPosition("Bad when writing ServerCountsTables")) return false;
                *ref = image_.offset;
                const uint32_t* counts = static_cast<const uint32_t*>(row.subEntries);
                FieldOut f(Space(static_cast<size_t>(row.subCount) * 4));
                for (uint32_t i = 0; i < row.subCount; ++i) f.U32(counts[i]);
                *count = row.subCount;
                return true;
            }
            case SubEntryKind::SlotBytes: {
                if (!image_.CheckPosition("Bad when writing BandwidthTable")) return false;
                *ref = image_.offset;
                const double* bytes = static_cast<const double*>(row.subEntries);
                FieldOut f(Space(static_cast<size_t>(row.subCount) * 8));
                for (uint32_t i = 0; i < row.subCount; ++i) f.F64(bytes[i]);
                *count = row.subCount;
                return true;
            }
            case SubEntryKind::SearchDetails: {
                bool engines = table_ == StreamTable::TopSearchEngines || table_ == StreamTable::TopSearchKeyPhrases;
                // The entries are reached through an array of pointers, unlike the other kinds,
                // whose entries lie directly in one array.
                SearchDetail** entries = static_cast<SearchDetail**>(row.subEntries);
                std::vector<uint32_t> texts(row.subCount);
                // The texts go first, because the entries hold their offsets and have to follow
                // one another without a gap. Taking the block's offset before this loop would make
                // it point at the texts.
                for (uint32_t i = 0; i < row.subCount; ++i) texts[i] = Text(entries[i]->name);
                if (!image_.CheckPosition(engines ? "Bad when writing search engine strings"
                                                  : "Bad when writing search keyword strings") ||
                    !image_.CheckPosition(engines ? "Bad when writing TopNameTables"
                                                  : "Bad when writing top keywords table"))
                    return false;
                *ref = image_.offset;
                // An entry is five 32-bit fields, 20 bytes: the two reserved values, hits, visits
                // and the offset of the name. SubListReader::SearchDetails takes them back in this
                // order.
                FieldOut f(Space(static_cast<size_t>(row.subCount) * kStreamSearchEntrySize));
                for (uint32_t i = 0; i < row.subCount; ++i) {
                    f.U32(entries[i]->reserved[0]);
                    f.U32(entries[i]->reserved[1]);
                    f.U32(entries[i]->hits);
                    f.U32(entries[i]->visits);
                    f.U32(texts[i]);
                }
                *count = row.subCount;
                return true;
            }
            case SubEntryKind::TextCounts: {
                // This kind also stores the room its list had: the larger of the entry count and
                // the capacity, a negative capacity counting as 0. Three entries in a list with
                // room for eight give count 3 and allocation 8.
                const TextCount* entries = static_cast<const TextCount*>(row.subEntries);
                std::vector<uint32_t> texts(row.subCount);
                for (uint32_t i = 0; i < row.subCount; ++i) texts[i] = Text(entries[i].text);
                if (!image_.CheckPosition("Bad when writing subtable strings") ||
                    !image_.CheckPosition("Bad when writing SubTables"))
                    return false;
                *ref = image_.offset;
                // The fields of an entry add up to 32 bytes: size, version and count (12), four
                // zeros (16) and the text's offset (4). The reader tests the size field of each
                // entry it decodes.
                FieldOut f(Space(static_cast<size_t>(row.subCount) * kStreamTextEntrySize));
                for (uint32_t i = 0; i < row.subCount; ++i) {
                    f.U32(kStreamTextEntrySize);
                    f.U32(kStoredFormVersion);
                    f.U32(entries[i].count);
                    for (int z = 0; z < 4; ++z) f.U32(0);
                    f.U32(texts[i]);
                }
                *count = row.subCount;
                *alloc = std::max<uint32_t>(row.subCount, static_cast<uint32_t>(std::max(row.subCapacity, 0)));
                return true;
            }
            case SubEntryKind::KeyLists: return KeyLists(row, ref, count);
            default: return true;
        }
    }

private:
    // The keys of each list that has any (16-bit units), then the lists.
    bool KeyLists(const NameTableItem& row, uint32_t* ref, uint32_t* count) {
        const SubKeyList* lists = static_cast<const SubKeyList*>(row.subEntries);
        // Lists beyond kSubKeyListCount are not stored, which also keeps the two arrays below
        // within bounds.
        uint32_t n = std::min(row.subCount, kSubKeyListCount);
        uint32_t keysRef[kSubKeyListCount] = {};
        uint16_t units[kSubKeyListCount] = {};
        for (uint32_t i = 0; i < n; ++i) {
            const SubKeyList& list = lists[i];
            // An empty list keeps offset 0 and 0 units but still gets its header further down,
            // because a list is known by its position alone.
            if (list.count == 0) continue;
            if (i == kWideKeyList) {
                // 32-bit keys, counted in 16-bit units; a list too long for
                // the count keeps its first keys.
                uint32_t kept = std::min<uint32_t>(list.count, 0xFFFFu / 2);
                keysRef[i] = image_.offset;
                FieldOut f(Space(static_cast<size_t>(kept) * 4));
                for (uint32_t k = 0; k < kept; ++k) f.I32(list.keys[k]);
                // With 40,000 keys, 32,767 are kept and the count is 65,534 units, which still
                // fits 16 bits. The reader halves it to get the number of keys back.
                units[i] = static_cast<uint16_t>(kept * 2);
                continue;
            }
            // 16-bit keys: a key that does not fit is left out.
            std::vector<uint16_t> keys;
            keys.reserve(list.count);
            for (uint32_t k = 0; k < list.count; ++k) {
                int32_t key = list.keys[k];
                if (key < 0 || key > 0xFFFF) {
                    FleetbaseTrace("key %d of key list %u does not fit the stored list; left out", key, i);
                    continue;
                }
                // The stored count has 16 bits, so a list holds at most 65,535 keys; those after
                // that are not stored.
                if (keys.size() < 0xFFFF) keys.push_back(static_cast<uint16_t>(key));
            }
            // If none of the keys fitted, the list is stored like an empty one, with no offset and
            // no units.
            if (keys.empty()) continue;
            keysRef[i] = image_.offset;
            uint8_t* p = Space(keys.size() * 2);
            for (size_t k = 0; k < keys.size(); ++k) {
                // The low byte goes first: key 300 (0x012C) is stored as 2C 01.
                p[2 * k] = static_cast<uint8_t>(keys[k]);
                p[2 * k + 1] = static_cast<uint8_t>(keys[k] >> 8);
            }
            units[i] = static_cast<uint16_t>(keys.size());
        }
        if (!image_.CheckPosition("Bad when writing TopNameTables")) return false;
        *ref = image_.offset;
        // The headers follow the keys, since they hold the keys' offsets. One takes 14 bytes: size
        // at 0, version at 4, the 16-bit unit count at 8 and the keys' offset at 10. That last
        // field is not aligned to four bytes, so the header is put together byte by byte and not
        // copied from a struct.
        uint8_t* p = Space(static_cast<size_t>(n) * kStreamKeyListSize);
        for (uint32_t i = 0; i < n; ++i, p += kStreamKeyListSize) {
            EncodeFixed32(p, kStreamKeyListSize);
            EncodeFixed32(p + 4, kStoredFormVersion);
            p[8] = static_cast<uint8_t>(units[i]);
            p[9] = static_cast<uint8_t>(units[i] >> 8);
            EncodeFixed32(p + 10, keysRef[i]);
        }
        *count = n;
        return true;
    }

    StreamPeriodImage& image_;
    uint32_t table_;
};

// Encodes one row in the field order that DecodeRow reads. The caller passes the offsets of the
// name, texts and sub-list, which have to be in the image already. A field added, removed or moved
// here also changes kStreamRowSize, DecodeRow and, when it comes before the name's offset,
// kRowNameRefAt.
void EncodeRow(uint8_t* p, const NameTableItem& row, uint32_t nameRef, const uint32_t* textRefs, uint32_t subRef,
               uint32_t subCount, uint32_t alloc) {
    FieldOut f(p);
    f.U32(kStreamRowSize);
    f.U32(kStoredFormVersion);
    f.I32(row.isOther);
    f.I32(row.isTop);
    f.I32(row.isFree);
    f.I32(row.prev);
    f.I32(row.next);
    f.U32(row.lastUse);
    f.U32(row.rowNumber);
    // The slot counters are unpacked to full 32-bit values, so the stored row has the same size
    // whatever width a counter uses in memory.
    uint32_t slots[SlotCounter::kSlots];
    f.U32(row.hits);
    row.hitSlots.GetAll(slots);
    for (uint32_t v : slots) f.U32(v);
    f.U32(row.visits);
    row.visitSlots.GetAll(slots);
    for (uint32_t v : slots) f.U32(v);
    f.U32(row.transfers);
    f.F64(row.bytes);
    f.U32(row.lastPageIsForm);
    f.U32(row.lastPageTime);
    f.I32(row.lastPageRow);
    f.U32(row.viewSeconds);
    f.U32(row.viewCount);
    f.U32(nameRef);
    f.U32(subCount);
    const RowMediaFigures& figures = NameTableItem_Figures(&row);
    f.U32(figures.bufferTime);
    f.U32(figures.stat3Count);
    f.U32(figures.maxTotalClients);
    f.U32(row.visitCounted);
    f.U32(figures.packetsReceived);
    f.U32(figures.packetsSent);
    f.U32(figures.packetsResent);
    f.U64(figures.bytes64);
    f.U32(figures.views);
    f.U32(figures.viewedSeconds);
    f.U32(figures.spare);
    f.U32(figures.clipLength);
    f.U32(figures.returnCode);
    f.U32(figures.cpuCount);
    f.U32(figures.cpuSum);
    f.U32(figures.cpuMax);
    f.U32(figures.extra);
    for (uint32_t s = 0; s < SlotCounter::kSlots; ++s) f.U32(NameTableItem_BufferSlot(&row, s));
    f.U32(figures.qualitySum);
    f.U32(figures.qualityCount);
    for (uint32_t i = 0; i < kVisitTextCount; ++i) f.U32(textRefs[i]);
    f.U32(alloc);
    f.U32(subRef);
    // The kRowFoundByAlias bit is taken out, so a row read back from the file starts without it.
    f.U32(row.flags & ~static_cast<uint32_t>(kRowFoundByAlias));
}

// Writes one table (rows and index) and fills its descriptor.
bool WriteTable(StreamPeriodImage& image, const SummaryTable& table, uint32_t tableNumber, StreamDescriptor* d) {
    *d = SummaryTable_ToStored(table, 0, 0);
    // The rows come first and the index directly after them; the descriptor takes the offset of
    // both. For an empty table nothing is written.
    if (!WriteTableRows(image, table, tableNumber, &d->rowsRef)) return false;
    if (table.count > 0) {
        const std::vector<int32_t>* index = SummaryTable_SortedIndex(&table);
        if (!index) {
            image.error = "no memory for a table's sort index";
            return false;
        }
        // The reader takes the index's length from the table's row count, so an index of another
        // length cannot be stored and the whole period fails.
        if (index->size() != table.count) {
            image.error = "a table's sort index does not hold its rows";
            return false;
        }
        d->indexRef = image.offset;
        WriteStoredIndex(image.out, *index);
        // An index entry is a 32-bit row number, so 100 rows add 400 bytes.
        image.offset += static_cast<uint32_t>(index->size() * 4);
    }
    return true;
}

// ---- Reading --------------------------------------------------------------

void Attach(NameTableItem* row, void* entries, uint32_t count, int32_t capacity, SubEntryKind kind) {
    // Hands the entries to the row, which frees them from then on. What the row held before is not
    // freed here, so the row has to be new or already emptied, as UpgradeRecordBandwidth does it.
    row->subEntries = entries;
    row->subCount = count;
    row->subCapacity = capacity;
    row->subKind = kind;
}

// The sub-list of one stored row, by the kind its table stores.
class SubListReader {
public:
    // Keeps a reference to the image, which has to stay in place as long as the reader is used.
    explicit SubListReader(const ByteReader& image) : image_(image) {}

    // Gives the row its sub-list and returns false when the stored data is out of place or memory
    // runs out. A failure can leave a partly filled list on the row; it belongs to the row and
    // goes when the caller drops that row.
    bool Read(NameTableItem* row, uint32_t tableNumber, uint32_t subRef, uint32_t n, uint32_t alloc) {
        // No entries means no sub-list, whatever the offset says. Entries without an offset are an
        // error, since offset 0 means nothing was written.
        if (n == 0) return true;
        if (subRef == 0) return false;
        switch (StoredKindOfTable(tableNumber)) {
            case SubEntryKind::ServerCounts: {
                // The stored count is tested against the image before memory is asked for, so a
                // damaged count fails here and not in a huge allocation.
                ByteReader in = image_.Sub(subRef, static_cast<size_t>(n) * 4);
                if (!in.ok()) return false;
                uint32_t* counts = static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)));
                if (!counts) return false;
                FieldIn f(in.current());
                for (uint32_t i = 0; i < n; ++i) counts[i] = f.U32();
                Attach(row, counts, n, static_cast<int32_t>(n), SubEntryKind::ServerCounts);
                return true;
            }
            case SubEntryKind::SlotBytes: {
                // In memory this array has 32 slots whatever the file holds. With 24 stored
                // values, slots 24 to 31 stay 0 from calloc and the row's count becomes 32; more
                // than 32 would overrun the array and are refused.
                if (n > kSlotCount) return false;
                ByteReader in = image_.Sub(subRef, static_cast<size_t>(n) * 8);
                if (!in.ok()) return false;
                double* bytes = static_cast<double*>(std::calloc(kSlotCount, sizeof(double)));
                if (!bytes) return false;
                FieldIn f(in.current());
                for (uint32_t i = 0; i < n; ++i) bytes[i] = f.F64();
                Attach(row, bytes, kSlotCount, static_cast<int32_t>(kSlotCount), SubEntryKind::SlotBytes);
                return true;
            }
            case SubEntryKind::SearchDetails: return SearchDetails(row, subRef, n);
            case SubEntryKind::TextCounts: return TextCounts(row, subRef, n, alloc);
            case SubEntryKind::KeyLists: return KeyLists(row, subRef, n);
            default: return false;
        }
    }

private:
    bool Text(uint32_t ref, const char** text) {
        *text = "";
        // A text stored as null comes back as an empty one, so the lists built here have a text in
        // every entry that was completed.
        return ref == 0 || StoredTextAt(image_, ref, text);
    }

    bool SearchDetails(NameTableItem* row, uint32_t subRef, uint32_t n) {
        ByteReader in = image_.Sub(subRef, static_cast<size_t>(n) * kStreamSearchEntrySize);
        if (!in.ok()) return false;
        SearchDetail** entries = static_cast<SearchDetail**>(std::calloc(n, sizeof(SearchDetail*)));
        if (!entries) return false;
        // Attached at once, so that the row frees whatever was made when a
        // later entry is bad.
        Attach(row, entries, 0, static_cast<int32_t>(n), SubEntryKind::SearchDetails);
        FieldIn f(in.current());
        for (uint32_t i = 0; i < n; ++i) {
            SearchDetail* entry = new (std::nothrow) SearchDetail{};
            if (!entry) return false;
            entries[i] = entry;
            // Counted before its name is read, so an entry whose name turns out bad is already the
            // row's to free. The row's count thus covers exactly the entries made so far.
            ++row->subCount;
            entry->reserved[0] = f.U32();
            entry->reserved[1] = f.U32();
            entry->hits = f.U32();
            entry->visits = f.U32();
            const char* text;
            if (!Text(f.U32(), &text) || !(entry->name = StoredText_Copy(text))) return false;
        }
        return true;
    }

    bool TextCounts(NameTableItem* row, uint32_t subRef, uint32_t n, uint32_t alloc) {
        ByteReader in = image_.Sub(subRef, static_cast<size_t>(n) * kStreamTextEntrySize);
        if (!in.ok()) return false;
        // The room the stored list had, but never far beyond its entries.
        uint64_t capacity = std::max<uint64_t>(n, alloc);
        // Ten entries with a stored allocation of 40 get room for 40. With an allocation of
        // 100,000, which is above 10 + 65,536, they get room for just ten, so a damaged value
        // cannot claim memory at will.
        if (capacity > n + kMaxReservedRoom) capacity = n;
        TextCount* entries = static_cast<TextCount*>(std::calloc(static_cast<size_t>(capacity), sizeof(TextCount)));
        if (!entries) return false;
        Attach(row, entries, 0, static_cast<int32_t>(capacity), SubEntryKind::TextCounts);
        FieldIn f(in.current());
        for (uint32_t i = 0; i < n; ++i) {
            // The fields have to be taken in the stored order even where their value is dropped,
            // as with the version and the four zeros, because FieldIn moves on with each read.
            uint32_t size = f.U32();
            f.U32();
            uint32_t count = f.U32();
            for (int z = 0; z < 4; ++z) f.U32();
            const char* text;
            if (size != kStreamTextEntrySize || !Text(f.U32(), &text)) return false;
            if (!(entries[i].text = StoredText_Copy(text))) return false;
            entries[i].count = count;
            // Counted after the text was copied, unlike in SearchDetails: the entry lies in the
            // array itself, so a failed copy leaves nothing of its own to free.
            ++row->subCount;
        }
        return true;
    }

    bool KeyLists(NameTableItem* row, uint32_t subRef, uint32_t n) {
        if (n > kSubKeyListCount) return false;
        ByteReader in = image_.Sub(subRef, static_cast<size_t>(n) * kStreamKeyListSize);
        if (!in.ok()) return false;
        SubKeyList* lists = new (std::nothrow) SubKeyList[kSubKeyListCount];
        if (!lists) return false;
        // The row gets all kSubKeyListCount lists even when the file holds fewer; the lists that
        // were not stored get no keys here. Attaching before the loop lets the row free the lists
        // already filled when a later one is bad.
        Attach(row, lists, kSubKeyListCount, static_cast<int32_t>(kSubKeyListCount), SubEntryKind::KeyLists);
        const uint8_t* p = in.current();
        for (uint32_t i = 0; i < n; ++i, p += kStreamKeyListSize) {
            uint32_t size = DecodeFixed32(p);
            uint16_t units = DecodeFixed16(p + 8);
            uint32_t keysRef = DecodeFixed32(p + 10);
            if (size != kStreamKeyListSize) return false;
            if (units == 0) continue;
            // The length in bytes is the unit count times two for both key widths, since wide keys
            // are counted as two units each.
            ByteReader keys = image_.Sub(keysRef, static_cast<size_t>(units) * 2);
            if (!keys.ok() || keysRef == 0) return false;
            // In the wide list 10 units are 5 keys; in the others they are 10.
            uint32_t count = i == kWideKeyList ? units / 2u : units;
            // Rounded to a multiple of 16 with at least one place free: 15 keys get room for 16,
            // and 16 keys get room for 32.
            int32_t capacity = static_cast<int32_t>((count / 16 + 1) * 16);
            lists[i].keys = static_cast<int32_t*>(std::calloc(static_cast<size_t>(capacity), sizeof(int32_t)));
            if (!lists[i].keys) return false;
            lists[i].capacity = capacity;
            const uint8_t* k = keys.current();
            for (uint32_t j = 0; j < count; ++j)
                lists[i].keys[j] = i == kWideKeyList ? static_cast<int32_t>(DecodeFixed32(k + 4 * j))
                                                     : static_cast<int32_t>(DecodeFixed16(k + 2 * j));
            // Set after the keys are in place, so the count does not cover keys that have not been
            // read.
            lists[i].count = count;
        }
        return true;
    }

    const ByteReader& image_;
};

// A row from its 580 stored bytes (p checked to lie in the image); its
// name, texts and sub-list are the caller's.
struct StoredRowRefs {
    uint32_t nameRef = 0, subCount = 0, alloc = 0, subRef = 0;
    uint32_t textRefs[kVisitTextCount] = {};
};

// Where a stored row keeps the offset of its name: after the nine leading
// fields, the hits and the slot hits, the visits and the slot visits, the
// transfers, the 8 bytes of the byte count and five further fields.
constexpr uint32_t kRowNameRefAt = 9 * 4 + 4 + SlotCounter::kSlots * 4 + 4 + SlotCounter::kSlots * 4 +
                                   4 + 8 + 5 * 4;

// Reads the 32 stored slots of a counter into it; false when memory for
// the width they need runs out.
bool ReadSlots(FieldIn& f, SlotCounter& counter) {
    // The 32 values are collected first and set in one go. Whether the counter could take them is
    // judged by its MaxValue afterwards: if the largest value read was 70,000, a counter that
    // reports less did not get the width it needed.
    uint32_t values[SlotCounter::kSlots];
    uint32_t most = 0;
    for (uint32_t& v : values) most = std::max(most, v = f.U32());
    counter.SetAll(values);
    return counter.MaxValue() >= most;
}

// Decodes the stored row into row, a new row with its name already set;
// false when memory runs out.
bool DecodeRow(const uint8_t* p, NameTableItem* row, StoredRowRefs* refs, uint32_t* size) {
    // Takes the fields in the order in which EncodeRow writes them. Offsets and the sub-list's
    // counts go to refs for the caller to resolve, and the stored size goes to the caller to
    // check.
    FieldIn f(p);
    *size = f.U32();
    f.U32();  // version
    // Any value but 0 counts as set.
    row->isOther = f.I32() != 0;
    row->isTop = f.I32() != 0;
    row->isFree = f.I32() != 0;
    row->prev = f.I32();
    row->next = f.I32();
    row->lastUse = f.U32();
    row->rowNumber = f.U32();
    row->hits = f.U32();
    bool ok = ReadSlots(f, row->hitSlots);
    row->visits = f.U32();
    // ReadSlots stands before ok so that it runs even after a failure. Skipping it would leave 128
    // bytes unread and shift the fields that follow. The same order is kept in the two calls below
    // that store the figures and buffer slots.
    ok = ReadSlots(f, row->visitSlots) && ok;
    row->transfers = f.U32();
    row->bytes = f.F64();
    row->lastPageIsForm = f.U32();
    row->lastPageTime = f.U32();
    row->lastPageRow = f.I32();
    row->viewSeconds = f.U32();
    row->viewCount = f.U32();
    refs->nameRef = f.U32();
    refs->subCount = f.U32();
    RowMediaFigures figures;
    figures.bufferTime = f.U32();
    figures.stat3Count = f.U32();
    figures.maxTotalClients = f.U32();
    row->visitCounted = f.U32();
    figures.packetsReceived = f.U32();
    figures.packetsSent = f.U32();
    figures.packetsResent = f.U32();
    figures.bytes64 = f.U64();
    figures.views = f.U32();
    figures.viewedSeconds = f.U32();
    figures.spare = f.U32();
    figures.clipLength = f.U32();
    figures.returnCode = f.U32();
    figures.cpuCount = f.U32();
    figures.cpuSum = f.U32();
    figures.cpuMax = f.U32();
    figures.extra = f.U32();
    // The buffer times are held back in an array until the figures have been set, because they go
    // into the row slot by slot through a call of their own.
    uint32_t bufferSlots[SlotCounter::kSlots];
    for (uint32_t& slot : bufferSlots) slot = f.U32();
    figures.qualitySum = f.U32();
    figures.qualityCount = f.U32();
    ok = NameTableItem_SetFigures(row, figures) && ok;
    for (uint32_t s = 0; s < SlotCounter::kSlots; ++s) ok = NameTableItem_SetBufferSlot(row, s, bufferSlots[s]) && ok;
    for (uint32_t& ref : refs->textRefs) ref = f.U32();
    refs->alloc = f.U32();
    refs->subRef = f.U32();
    row->flags = f.U32();
    return ok;
}

// Fills an empty table from its stored descriptor. False (the table left
// empty) for anything out of place or no memory.
bool ReadStreamTable(const ByteReader& image, const StreamDescriptor& d, uint32_t tableNumber, SummaryTable* table) {
    // The visitor table is not one of the numbered tables of the block, and a stored row of it
    // without a name is treated differently below.
    bool visitors = tableNumber == StreamTable::kVisitors;
    SubListReader subLists(image);
    auto readRow = [&](const uint8_t* stored, uint64_t i, uint64_t n, StoredRowPtr* made) {
        // The row is made with its name, in one allocation.
        const uint32_t nameRef = DecodeFixed32(stored + kRowNameRefAt);
        const char* name = nullptr;
        // Offset 0 is a null name; another offset has to lead to a text inside the image.
        if (nameRef && !StoredTextAt(image, nameRef, &name)) return false;
        const bool visitorWithoutName = !name && visitors;
        made->reset(NameTableItem_New(visitorWithoutName ? "" : name));
        NameTableItem* row = made->get();
        // The row is owned by made from here on, so the early returns below need no clean-up of
        // their own.
        if (!row) return false;
        StoredRowRefs refs;
        uint32_t size = 0;
        if (!DecodeRow(stored, row, &refs, &size)) return false;
        // The name's offset was read ahead at a fixed place, which with 32 slots is 36 + 4 + 128 +
        // 4 + 128 + 4 + 8 + 20 = 332. Comparing it with the one DecodeRow reached field by field
        // shows when the constant and the field order no longer agree.
        if (size != kStreamRowSize || refs.nameRef != nameRef) return false;
        // The links are row numbers within this table, so they are tested against its n rows
        // before the row is accepted.
        if (!StoredLinkFits(row->prev, n) || !StoredLinkFits(row->next, n)) return false;
        // A visitor without a name is reported but still loaded, with an empty name. Top and free
        // rows may lack one and are passed over in silence.
        if (visitorWithoutName && !row->isTop && !row->isFree) {
            char text[64];
            std::snprintf(text, sizeof text, "String at index %u is NULL", static_cast<unsigned>(i));
            ShowProblem("Problem", text);
        }
        for (uint32_t k = 0; k < kVisitTextCount; ++k) {
            // A text that was null when stored is not set, so null and empty stay apart.
            if (!refs.textRefs[k]) continue;
            const char* text;
            if (!StoredTextAt(image, refs.textRefs[k], &text)) return false;
            if (!NameTableItem_SetText(row, k, text)) return false;
        }
        // Done last, when the row is otherwise complete; its table number picks the layout of the
        // entries.
        return subLists.Read(row, tableNumber, refs.subRef, refs.subCount, refs.alloc);
    };
    return ReadStoredTableBlock(image, d, kStreamRowSize, tableNumber, table, readRow);
}

// Row 0 of TopBandwidth takes the record's per-slot bytes (files of version
// 768 and older kept them there only).
bool UpgradeRecordBandwidth(TemplateTables* block) {
    SummaryTable& table = block->tables[StreamTable::TopBandwidth];
    // An empty table has no row to upgrade, which is no error. This is also the case when the
    // caller's table set left TopBandwidth out.
    if (table.items.empty()) return true;
    NameTableItem* row = table.items[0];
    // The new array is made before the old sub-list is freed, so running out of memory here leaves
    // the row as it was.
    double* bytes = static_cast<double*>(std::calloc(kSlotCount, sizeof(double)));
    if (!bytes) return false;
    for (uint32_t i = 0; i < kSlotCount; ++i) bytes[i] = block->bytesBySlot[i];
    NameTableItem_FreeSubEntries(row, StreamTable::TopBandwidth);
    Attach(row, bytes, kSlotCount, static_cast<int32_t>(kSlotCount), SubEntryKind::SlotBytes);
    // The row also loses its name. A row marked as indexed is renamed through its table, so that
    // the table takes part in the change; an other-row or one not indexed is changed directly.
    if (row->indexed && !row->isOther) return SummaryTable_RenameRow(&table, 0, "") != 0;
    return NameTableItem_SetName(row, "") != 0;
}

// The message's text, on the host's error display and in the trace.
void ShowWriteError(const std::string& path, const std::string& why) {
    // A message longer than the buffer is cut at 1,023 characters.
    char message[1024];
    std::snprintf(message, sizeof message, "%s %s: %s", LoadResourceString(kWriteErrorId), path.c_str(), why.c_str());
    ShowProblem(kErrorTitle, message);
}

}  // namespace

// Compares the bytes really written with the running offset. The two drift apart when something is
// written without moving the offset, and offsets stored after that would point at the wrong place.
// The first message is kept, since later mismatches follow from the same slip.
bool StreamPeriodImage::CheckPosition(const char* text) {
    if (out.written() == offset) return true;
    if (error.empty()) error = text;
    return false;
}

// Writes the table's texts, then its sub-lists, then the rows as one unbroken block, and returns
// the offset of the first row, or 0 for no rows. The reader finds row i by its distance from the
// first, so nothing may be written between rows.
bool WriteTableRows(StreamPeriodImage& image, const SummaryTable& table, uint32_t tableNumber, uint32_t* firstRow) {
    *firstRow = 0;
    size_t n = table.items.size();
    if (n == 0) return true;
    bool visitors = tableNumber == StreamTable::kVisitors;
    RowWriter writer(image, tableNumber);
    struct Refs {
        uint32_t name = 0, sub = 0, subCount = 0, alloc = 0;
        uint32_t texts[kVisitTextCount] = {};
    };
    try {
        // Holds the offsets found in the first two passes until the rows are encoded in the third.
        std::vector<Refs> refs(n);
        for (size_t i = 0; i < n; ++i) {
            const NameTableItem& row = *table.items[i];
            // The missing name is reported and the row is still stored, with name offset 0.
            // ReadStreamTable gives the same message for such a row.
            if (visitors && !row.name && !row.isTop && !row.isFree) {
                char text[64];
                std::snprintf(text, sizeof text, "String at index %zu is NULL", i);
                ShowProblem("Problem", text);
            }
            refs[i].name = writer.Text(row.name);
            for (uint32_t k = 0; k < kVisitTextCount; ++k) refs[i].texts[k] = writer.Text(row.texts[k]);
            if (!image.CheckPosition("Bad when writing strings")) return false;
        }
        // A pass of its own after all the texts, so the checks on the position can tell which part
        // went wrong.
        for (size_t i = 0; i < n; ++i)
            if (!writer.SubList(*table.items[i], &refs[i].sub, &refs[i].subCount, &refs[i].alloc)) return false;
        if (!image.CheckPosition("Bad when writing NameTables")) return false;
        *firstRow = image.offset;
        // Each row encoded on the stack and copied in: room made for all of
        // them at once would be zeroed only to be overwritten.
        for (size_t i = 0; i < n; ++i) {
            uint8_t row[kStreamRowSize] = {};
            EncodeRow(row, *table.items[i], refs[i].name, refs[i].texts, refs[i].sub, refs[i].subCount, refs[i].alloc);
            image.out.PutBytes(row, kStreamRowSize);
        }
        // Three rows of 580 bytes starting at 4,096 lie at 4,096, 4,676 and 5,256 and move the
        // offset by 1,740.
        image.offset += static_cast<uint32_t>(n * kStreamRowSize);
    } catch (const std::bad_alloc&) {
        image.error = "no memory for the period's image";
        return false;
    }
    return true;
}

// Writes the block with its tables into the image and gives the offset of the block record. The
// tables are used up: whether this succeeds or fails, the block has none afterwards. The image
// must already hold the file header, or offset 0 could not mean nothing.
bool TemplateTables_WriteTables(StreamPeriodImage& image, TemplateTables* block, uint32_t* blockRef) {
    *blockRef = 0;
    bool ok = true;
    uint32_t descriptorsRef = 0, visitorRef = 0;
    try {
        if (block->tables) {
            // There are kCount descriptors even when the block has fewer tables; the remaining
            // ones keep their initial values. This matches the table count that
            // WriteStreamTemplateTables stores.
            std::vector<StreamDescriptor> descriptors(StreamTable::kCount);
            for (uint32_t t = 0; t < block->tableCount && t < StreamTable::kCount && ok; ++t) {
                ok = WriteTable(image, block->tables[t], t, &descriptors[t]);
                // Freed as soon as it is written, even when that failed, so the table and its
                // stored form are not both held while the next tables are encoded.
                SummaryTable_Free(&block->tables[t], t, false);
            }
            if (ok && !image.CheckPosition("Bad when writing SummaryTables")) ok = false;
            if (ok) {
                // The descriptors follow the tables, because they hold the offsets of rows and
                // indexes, and they lie side by side so that one offset reaches them all.
                descriptorsRef = image.offset;
                for (const StreamDescriptor& d : descriptors) WriteStoredTableHeader(image.out, d);
                image.offset += static_cast<uint32_t>(descriptors.size() * kStreamDescriptorSize);
            }
        }
        if (ok && block->visitorTable) {
            StreamDescriptor d;
            ok = WriteTable(image, *block->visitorTable, StreamTable::kVisitors, &d);
            SummaryTable_Free(block->visitorTable, StreamTable::kVisitors, false);
            if (ok && image.CheckPosition("Bad when writing SummaryTables")) {
                visitorRef = image.offset;
                WriteStoredTableHeader(image.out, d);
                image.offset += kStreamDescriptorSize;
            } else {
                ok = false;
            }
        }
        // The record comes last, since it holds the offsets of the descriptors and the visitor
        // descriptor. Either stays 0 when the block had no such tables, and the loader then makes
        // empty ones.
        if (ok && image.CheckPosition("Bad when writing TemplateTables")) {
            *blockRef = image.offset;
            WriteStreamTemplateTables(image.out, *block, descriptorsRef, visitorRef);
            image.offset += kTemplateTablesSize;
        } else {
            ok = false;
        }
    } catch (const std::bad_alloc&) {
        if (image.error.empty()) image.error = "no memory for the period's image";
        ok = false;
    }
    // Offsets have 32 bits, so an image beyond 4,294,967,295 bytes could not be addressed.
    if (ok && image.out.written() > UINT32_MAX) {
        image.error = "the period does not fit a period file";
        ok = false;
    }
    TemplateTables_FreeTables(block);
    return ok;
}

void WriteStreamTemplateTables(ByteWriter& out, const TemplateTables& b, uint32_t descriptorsRef,
                               uint32_t visitorRef) {
    // The record is filled through one reserved space of fixed size. The fields below have to add
    // up to kTemplateTablesSize and keep the order of ReadStreamTemplateTables.
    FieldOut f(out.PutSpace(kTemplateTablesSize));
    auto text = [&f](const char (&t)[kDayTextSize]) {
        // Texts are packed four characters to a field with the first in the low byte, so "Mon"
        // with its zero becomes 0x006E6F4D. The loop takes whole groups of four, which needs
        // kDayTextSize to be a multiple of 4.
        for (uint32_t i = 0; i < kDayTextSize; i += 4) {
            uint32_t v = 0;
            for (uint32_t k = 0; k < 4; ++k) v |= static_cast<uint32_t>(static_cast<uint8_t>(t[i + k])) << (8 * k);
            f.U32(v);
        }
    };
    auto slots = [&f](const uint32_t (&s)[32]) {
        for (uint32_t v : s) f.U32(v);
    };
    f.U32(kTemplateTablesSize);
    f.U32(kStoredFormVersion);
    f.U32(b.dayStart);
    char dayText[kDayTextSize] = {};
    // One byte less than the field is copied, so the stored day text ends in a zero even when the
    // block's text fills its array.
    std::memcpy(dayText, b.dayText, kDayTextSize - 1);
    text(dayText);
    for (uint32_t v : {b.dayHits, b.dayVisits, b.dayCount, b.weekdayHits, b.weekdayVisits, b.weekdayCount,
                       b.weekendHits, b.weekendVisits, b.weekendCount, b.dayKept1, b.dayKept2})
        f.U32(v);
    text(b.label1);
    f.U32(b.maxValue1);
    text(b.label2);
    f.U32(b.minValue1);
    text(b.label3);
    f.U32(b.maxValue2);
    text(b.label4);
    f.U32(b.minValue2);
    slots(b.visitsBySlot);
    slots(b.domesticHitsBySlot);
    slots(b.foreignHitsBySlot);
    slots(b.unknownCountryHitsBySlot);
    f.U32(b.pageViews);
    slots(b.hitsBySlot);
    slots(b.homePageHitsBySlot);
    slots(b.furtherBySlot);
    for (double v : b.bytesBySlot) f.F64(v);
    slots(b.failedHitsBySlot);
    slots(b.otherMethodBySlot);
    for (uint32_t v : {b.keptCounter1, b.keptCounter2, b.furtherCounter, b.packetsSent, b.packetsResent}) f.U32(v);
    f.U64(b.total64);
    for (uint32_t v : {b.bufferTime, b.hitsWithoutClientOs, b.maxTotalClients, b.playedSeconds,
                       b.playedSecondsWithoutLength, b.qualitySum, b.qualityCount})
        f.U32(v);
    for (uint32_t v : b.serverErrors) f.U32(v);
    for (uint32_t v : b.clientErrors) f.U32(v);
    for (uint64_t v : b.keptCounts) f.U64(v);
    // The block's table array still exists at this point although its tables have been emptied, so
    // the test tells whether descriptors were written.
    f.U32(b.tables ? StreamTable::kCount : 0);
    f.U32(descriptorsRef);
    f.U32(visitorRef);
}

// Reads the block record at the offset and changes nothing for the caller when it returns false.
// The version is taken over but not judged here; ReadStreamPeriodInto refuses newer ones.
bool ReadStreamTemplateTables(const ByteReader& image, uint32_t offset, TemplateTables* b, uint32_t* tableCount,
                              uint32_t* descriptorsRef, uint32_t* visitorRef) {
    ByteReader in = image.Sub(offset, kTemplateTablesSize);
    if (!in.ok()) return false;
    FieldIn f(in.current());
    auto text = [&f](char (&t)[kDayTextSize]) {
        for (uint32_t i = 0; i < kDayTextSize; i += 4) {
            uint32_t v = f.U32();
            for (uint32_t k = 0; k < 4; ++k) t[i + k] = static_cast<char>(v >> (8 * k));
        }
        // The last character is overwritten with a zero, so a text that fills its whole field
        // still ends inside the array.
        t[kDayTextSize - 1] = 0;
    };
    auto slots = [&f](uint32_t (&s)[32]) {
        for (uint32_t& v : s) v = f.U32();
    };
    // The fields are gathered in a local block, which takes the place of the caller's after the
    // last one was read.
    TemplateTables r;
    r.size = f.U32();
    // The record's size is its first field, so a wrong offset or another layout is noticed before
    // the rest is used.
    if (r.size != kTemplateTablesSize) return false;
    r.version = f.U32();
    r.dayStart = f.U32();
    text(r.dayText);
    for (uint32_t* v : {&r.dayHits, &r.dayVisits, &r.dayCount, &r.weekdayHits, &r.weekdayVisits, &r.weekdayCount,
                        &r.weekendHits, &r.weekendVisits, &r.weekendCount, &r.dayKept1, &r.dayKept2})
        *v = f.U32();
    text(r.label1);
    r.maxValue1 = f.U32();
    text(r.label2);
    r.minValue1 = f.U32();
    text(r.label3);
    r.maxValue2 = f.U32();
    text(r.label4);
    r.minValue2 = f.U32();
    slots(r.visitsBySlot);
    slots(r.domesticHitsBySlot);
    slots(r.foreignHitsBySlot);
    slots(r.unknownCountryHitsBySlot);
    r.pageViews = f.U32();
    slots(r.hitsBySlot);
    slots(r.homePageHitsBySlot);
    slots(r.furtherBySlot);
    for (double& v : r.bytesBySlot) v = f.F64();
    slots(r.failedHitsBySlot);
    slots(r.otherMethodBySlot);
    for (uint32_t* v : {&r.keptCounter1, &r.keptCounter2, &r.furtherCounter, &r.packetsSent, &r.packetsResent})
        *v = f.U32();
    r.total64 = f.U64();
    for (uint32_t* v : {&r.bufferTime, &r.hitsWithoutClientOs, &r.maxTotalClients, &r.playedSeconds,
                        &r.playedSecondsWithoutLength, &r.qualitySum, &r.qualityCount})
        *v = f.U32();
    for (uint32_t& v : r.serverErrors) v = f.U32();
    for (uint32_t& v : r.clientErrors) v = f.U32();
    for (uint64_t& v : r.keptCounts) v = f.U64();
    *tableCount = f.U32();
    *descriptorsRef = f.U32();
    *visitorRef = f.U32();
    // The block keeps its tables: only the record's fields are taken.
    SummaryTable* tables = b->tables;
    // The table pointers and the count are set aside before the block is overwritten and put back
    // after it. Otherwise the block would lose the tables it owns.
    SummaryTable* visitorTable = b->visitorTable;
    uint32_t count = b->tableCount;
    *b = r;
    b->tables = tables;
    b->visitorTable = visitorTable;
    b->tableCount = count;
    return true;
}

// Builds the block's tables from the stored descriptors; returns 1, or 0 with the block's tables
// freed. The block must not own tables on entry, because its pointers are reset without freeing
// them. Its version must be filled in already, since the upgrade at the end depends on it. With a
// table set given, numbered tables outside it stay empty, but the visitor table is read
// regardless.
int TemplateTables_LoadTables(const ByteReader& image, uint32_t tableCount, uint32_t descriptorsRef,
                              uint32_t visitorRef, TemplateTables* block, const StreamTableSet* only) {
    block->tables = nullptr;
    block->visitorTable = nullptr;
    block->tableCount = 0;
    auto fail = [block]() {
        TemplateTables_FreeTables(block);
        return 0;
    };
    if (descriptorsRef) {
        if (tableCount > StreamTable::kCount) return fail();
        ByteReader all = image.Sub(descriptorsRef, static_cast<size_t>(tableCount) * kStreamDescriptorSize);
        if (!all.ok()) return fail();
        // A stored count of 0 still gets an array of one, so a valid array exists; the extension
        // below then replaces it with a full one.
        SummaryTable* tables = SummaryTable_NewArray(tableCount ? tableCount : 1);
        if (!tables) return fail();
        block->tables = tables;
        // Array and count go into the block before any table is read, so fail() also frees what
        // was read up to a bad table.
        block->tableCount = tableCount;
        for (uint32_t t = 0; t < tableCount; ++t) {
            // A table left out keeps its place in the array, so the table numbers still hold.
            if (only && !only->test(t)) continue;
            StreamDescriptor d = DecodeStoredTableHeader(all.current() + t * kStreamDescriptorSize);
            if (!ReadStreamTable(image, d, t, &tables[t])) return fail();
        }
        // A file with fewer tables than are known now is filled up with empty ones, so a loaded
        // block can be indexed by any table number below kCount.
        if (tableCount < StreamTable::kCount && !TemplateTables_ExtendDescriptors(block)) return fail();
    } else if (!TemplateTables_NewDescriptors(block)) {
        return fail();
    }
    if (visitorRef) {
        ByteReader in = image.Sub(visitorRef, kStreamDescriptorSize);
        if (!in.ok()) return fail();
        if (!TemplateTables_NewVisitorDescriptor(block)) return fail();
        if (!ReadStreamTable(image, DecodeStoredTableHeader(in.current()), StreamTable::kVisitors, block->visitorTable))
            return fail();
    } else if (!TemplateTables_NewVisitorDescriptor(block)) {
        return fail();
    }
    // Runs after the tables are loaded, since it changes a row of one of them. Version 768 is
    // still upgraded, 769 is not.
    if (block->version <= kLastStreamVersionWithRecordBandwidth && !UpgradeRecordBandwidth(block)) return fail();
    return 1;
}

// Replaces the block's array by one of kCount tables and returns 0, with the block unchanged, when
// there is no memory for it.
int TemplateTables_ExtendDescriptors(TemplateTables* block) {
    SummaryTable* tables = SummaryTable_NewArray(StreamTable::kCount);
    if (!tables) return 0;
    if (block->tables) {
        // Contents are swapped and not copied, so the rows move to the new array as they are.
        for (uint32_t t = 0; t < block->tableCount && t < StreamTable::kCount; ++t)
            SummaryTable_Swap(&tables[t], &block->tables[t]);
        // Goes over the whole old array, including tables beyond kCount, which were not swapped
        // and would otherwise leak.
        for (uint32_t t = 0; t < block->tableCount; ++t) SummaryTable_Free(&block->tables[t], t, false);
        SummaryTable_DeleteArray(block->tables);
    }
    block->tables = tables;
    block->tableCount = StreamTable::kCount;
    return 1;
}

void TemplateTables_FreeDescriptors(TemplateTables* block) { TemplateTables_FreeTables(block, nullptr, true); }

// Frees the sub-list as that of a visitor row. A null row and a row without a sub-list are left
// alone.
void NameTableItem_FreeDetails(NameTableItem* row) {
    if (!row || !row->subEntries) return;
    NameTableItem_FreeSubEntries(row, StreamTable::kVisitors);
}


// Stores the context's block as a period file. The image is built completely in memory, written to
// a temporary file beside the target and renamed over it, so a failure before the rename leaves an
// existing file as it was. Past the null check the context's tables are gone on return, even when
// nothing could be stored; a caller that still needs them has to read them again.
int WriteFleetbasePeriodFile(FleetbaseDatabase*, const std::string& path, AnalysisContext* context) {
    if (!context) return kStreamPeriodWriteFailed;
    StreamPeriodImage image;
    uint32_t blockRef = 0;
    bool ok = false;
    try {
        // Room for the fixed parts and the rows at once (their texts and
        // sub-lists grow it further), so that the rows are not copied from
        // one buffer to a larger one as the image grows.
        const TemplateTables& block = context->templateTables;
        size_t rows = block.visitorTable ? block.visitorTable->items.size() : 0;
        for (uint32_t t = 0; block.tables && t < block.tableCount; ++t) rows += block.tables[t].items.size();
        // For 10,000 rows this reserves 5,800,000 bytes for the rows alone, plus the header, the
        // descriptors with one more for visitors, and the block record.
        image.bytes.reserve(kStreamPeriodHeaderSize + rows * kStreamRowSize +
                            (StreamTable::kCount + 1) * kStreamDescriptorSize + kTemplateTablesSize);
        // The header is written as zeros first, because the offset of the block record is known
        // after everything else has been written. It also keeps offset 0 free to mean null.
        image.out.PutZeros(kStreamPeriodHeaderSize);
        image.offset = kStreamPeriodHeaderSize;
        ok = TemplateTables_WriteTables(image, &context->templateTables, &blockRef);
        // The first four bytes of the file lead to the block record, the place where
        // ReadStreamPeriodInto begins.
        if (ok) image.out.PatchU32(0, blockRef);
    } catch (const std::bad_alloc&) {
        // Running out of memory outside TemplateTables_WriteTables, as in the reservation, frees
        // the tables as well, so the caller finds the same state after any failure.
        TemplateTables_FreeTables(&context->templateTables);
        if (image.error.empty()) image.error = "no memory for the period's image";
        ok = false;
    }
    if (!ok) {
        ShowWriteError(path, image.error.empty() ? std::string("the period could not be stored") : image.error);
        return kStreamPeriodWriteFailed;
    }
    std::string diskPath = qv::fs::ResolvePath(path);
    std::string temp = qv::fs::WriteTemporaryBeside(
        diskPath, [&](int fd) { return WriteBytes(fd, image.bytes.data(), image.bytes.size()); }, 0644, false);
    if (temp.empty()) {
        ShowWriteError(path, std::strerror(errno));
        return kStreamPeriodWriteFailed;
    }
    if (::rename(temp.c_str(), diskPath.c_str()) != 0) {
        // Saved before the temporary file is removed, because unlink can overwrite errno and the
        // message would give the wrong reason.
        int error = errno;
        ::unlink(temp.c_str());
        ShowWriteError(path, std::strerror(error));
        return kStreamPeriodWriteFailed;
    }
    std::string folder = qv::fs::FolderOf(diskPath);
    // The folder is synchronized too, so that the rename itself is on disk and not just the file's
    // contents. The new file is already in place by now, so a folder that cannot be opened does
    // not turn the result into a failure.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return kStreamPeriodWritten;
}

// Loads a period file into the block and, if wanted, tells what was found in it. Both are changed
// after a complete read and stay untouched on any other result, so the caller keeps its old tables
// when a file is bad.
int ReadStreamPeriodInto(const std::string& path, TemplateTables* block, StreamPeriodInfo* info,
                         const StreamTableSet* only) {
    PeriodFileImage bytes;
    int loaded = LoadPeriodFileImage(qv::fs::ResolvePath(path), &bytes);
    // The loader's own result goes back as it is, so the caller can tell its cases apart from a
    // damaged file.
    if (loaded != kPeriodRead) return loaded;
    ByteReader image(bytes.data.get(), bytes.size);
    StreamPeriodInfo found;
    found.fileSize = static_cast<uint32_t>(bytes.size);
    auto corrupt = [&path]() {
        FleetbaseTrace("corrupt period file %s", path.c_str());
        return kPeriodBad;
    };
    if (bytes.size < kStreamPeriodHeaderSize) return corrupt();
    found.blockRef = DecodeFixed32(bytes.data.get());
    TemplateTables read;
    // An offset below the header's size would make the header part of the record. This also
    // refuses 0, the value the header has before it is patched.
    if (found.blockRef < kStreamPeriodHeaderSize ||
        !ReadStreamTemplateTables(image, found.blockRef, &read, &found.storedTableCount, &found.descriptorsRef,
                                  &found.visitorRef))
        return corrupt();
    found.storedVersion = read.version;
    // A file of a newer version gets its own message and is not traced as corrupt. The test comes
    // before the tables are touched, because their layout may differ.
    if (read.version > kStoredFormVersion) {
        ShowProblem(kNewerVersionTitle, kNewerVersionText);
        return kPeriodBad;
    }
    // Collects the descriptors for the caller's information. Values out of place are passed over
    // here, as TemplateTables_LoadTables tests the same ones and refuses the file.
    if (found.descriptorsRef && found.storedTableCount <= StreamTable::kCount) {
        ByteReader all = image.Sub(found.descriptorsRef, found.storedTableCount * kStreamDescriptorSize);
        for (uint32_t t = 0; all.ok() && t < found.storedTableCount; ++t)
            found.descriptors.push_back(DecodeStoredTableHeader(all.current() + t * kStreamDescriptorSize));
    }
    if (found.visitorRef) {
        ByteReader in = image.Sub(found.visitorRef, kStreamDescriptorSize);
        if (in.ok()) found.visitorDescriptor = DecodeStoredTableHeader(in.current());
    }
    if (!TemplateTables_LoadTables(image, found.storedTableCount, found.descriptorsRef, found.visitorRef, &read,
                                   only))
        return corrupt();
    // Has to be noted before the next line sets the version to the current one. The block in
    // memory has the current form by now, whatever the file had.
    found.upgraded = read.version <= kLastStreamVersionWithRecordBandwidth;
    read.version = kStoredFormVersion;
    // The old tables are freed just before the block is overwritten, as the assignment would drop
    // the pointers to them.
    TemplateTables_FreeTables(block);
    *block = read;
    // The tables moved to block.
    read.tables = nullptr;
    read.visitorTable = nullptr;
    read.tableCount = 0;
    if (info) *info = std::move(found);
    return kPeriodRead;
}

int ReadFleetbasePeriodFile(FleetbaseDatabase*, const std::string& path, AnalysisContext* context,
                            StreamPeriodInfo* info) {
    // Without a context there is no block to fill, and the caller gets the same result as for a
    // bad file.
    if (!context) return kPeriodBad;
    return ReadStreamPeriodInto(path, &context->templateTables, info);
}

ZAN_NAMESPACE_END
