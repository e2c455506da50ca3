// The web engine's stored tables: its rows and their sub-entries within the
// table block both engines share; the streaming-media engine has rows of its
// own.
#include "webanalysis/StoredTables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "webanalysis/PathStepCode.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The bytes of one record as BlockWriter writes it: five 32-bit fields, one double and the text
// reference make 20 + 8 + 4 = 32.
constexpr uint32_t kPathStepRecordSize = 32;
// Four 32-bit fields and the text reference: 5 * 4 = 20 bytes.
constexpr uint32_t kSearchDetailRecordSize = 20;
// Five 32-bit fields and the text reference: 6 * 4 = 24 bytes. These three sizes bound what the
// reader takes from the image, so they must change together with the fields written.
constexpr uint32_t kQueryValueRecordSize = 24;
// Row slots reserved beyond a table's rows at most, whatever its stored
// capacity says.
constexpr uint64_t kMaxReservedRoom = 1 << 16;
// Key lists never legitimately hold this many keys.
constexpr int32_t kMaxKeyListCapacity = 1 << 24;

// Reads a whole record from a copy of the reader, so that a short block
// moves nothing; on success the reader moves past the record.
template <class Fill>
bool ReadRecord(ByteReader& in, Fill&& fill) {
    // The failure of a short read is noted on this copy only, so it has to be marked on the
    // caller's reader separately.
    ByteReader look = in;
    fill(look);
    if (!look.ok()) {
        in.MarkFailed();
        return false;
    }
    in = look;
    return true;
}

// The writer of one table block, with the offsets of what it wrote.
class BlockWriter {
public:
    // The base is the place in the finished image where the writer's first byte will stand.
    // References are therefore offsets in the image and not in this writer.
    BlockWriter(ByteWriter& out, uint32_t base) : out_(out), base_(base) {}

    // Computed in 64 bits so that going past 4 GiB can still be seen after ref() has cut the value
    // to 32 bits.
    uint64_t offset() const { return static_cast<uint64_t>(base_) + out_.written(); }
    // Must be taken before the data is written, since it names the next byte. It wraps silently
    // past the 32-bit range, so whoever uses the references has to ask fits() at the end.
    uint32_t ref() const { return static_cast<uint32_t>(offset()); }
    // With a base of 4294967000 and 500 bytes written the offset is 4294967500, above the limit of
    // 4294967295, and the answer is false. Offsets only grow, so one check after the last write
    // covers every reference taken before.
    bool fits() const { return offset() <= std::numeric_limits<uint32_t>::max(); }

    // Writes a text with its zero; answers its reference (0 for null).
    uint32_t Text(const char* text) {
        // An empty text is not treated like null: its single zero byte is written and referred to.
        if (!text) return 0;
        uint32_t at = ref();
        out_.PutBytes(text, std::strlen(text) + 1);
        return at;
    }

    template <class Entry, class Record>
    uint32_t Records(const NameTableItem& row, Record&& record) {
        Entry** entries = static_cast<Entry**>(row.subEntries);
        // Path steps are stored in name order.
        if constexpr (std::is_same_v<Entry, SubEntry>) entries = zan::SubEntries(&row);
        // All names are written before the first record, so that the records lie side by side and
        // the reader can take them as one range. With entries "a" and "bc" starting at offset 100,
        // the names stand at 100 and 102 and the records begin at 105.
        std::vector<uint32_t> texts(row.subCount);
        for (uint32_t i = 0; i < row.subCount; ++i) texts[i] = Text(entries[i]->name);
        uint32_t at = ref();
        for (uint32_t i = 0; i < row.subCount; ++i) record(*entries[i], texts[i]);
        return at;
    }

    // Writes the sub-entries in the layout of their kind and answers where the array starts, or 0
    // if the row has none. The reader accepts a zero reference only together with a zero count.
    uint32_t SubEntries(const NameTableItem& row) {
        if (!row.subEntries || row.subCount == 0) return 0;
        switch (row.subKind) {
            case SubEntryKind::None:
            case SubEntryKind::TextCounts: return 0;  // never held by this engine's rows
            case SubEntryKind::ServerCounts: {
                // Taken before PutSpace, which moves the writing position past the array.
                uint32_t at = ref();
                const uint32_t* counts = static_cast<const uint32_t*>(row.subEntries);
                FieldOut f(out_.PutSpace(static_cast<size_t>(row.subCount) * 4));
                for (uint32_t i = 0; i < row.subCount; ++i) f.U32(counts[i]);
                return at;
            }
            case SubEntryKind::SlotBytes: {
                uint32_t at = ref();
                const double* bytes = static_cast<const double*>(row.subEntries);
                // Eight bytes for each value, the same width that the reader passes for this kind.
                FieldOut f(out_.PutSpace(static_cast<size_t>(row.subCount) * 8));
                for (uint32_t i = 0; i < row.subCount; ++i) f.F64(bytes[i]);
                return at;
            }
            case SubEntryKind::PathSteps:
                // The order of the fields is the stored form and is repeated in
                // SubEntryReader::Read. The text reference must stay last, because the reader's
                // common loop takes it after the fields of the kind.
                return Records<SubEntry>(row, [this](const SubEntry& e, uint32_t text) {
                    out_.PutU32(e.reserved[0]);
                    out_.PutU32(e.reserved[1]);
                    out_.PutU32(e.hits);
                    out_.PutU32(e.users);
                    out_.PutU32(e.time);
                    out_.PutF64(e.value);
                    out_.PutU32(text);
                });
            case SubEntryKind::SearchDetails:
                return Records<SearchDetail>(row, [this](const SearchDetail& e, uint32_t text) {
                    out_.PutU32(e.reserved[0]);
                    out_.PutU32(e.reserved[1]);
                    out_.PutU32(e.hits);
                    out_.PutU32(e.visits);
                    out_.PutU32(text);
                });
            case SubEntryKind::QueryValues:
                // The id stands before the counts, unlike the other kinds, which go straight from
                // the reserved words to the hits.
                return Records<QueryValueEntry>(row, [this](const QueryValueEntry& e, uint32_t text) {
                    out_.PutU32(e.reserved[0]);
                    out_.PutU32(e.reserved[1]);
                    out_.PutU32(e.id);
                    out_.PutU32(e.hits);
                    out_.PutU32(e.users);
                    out_.PutU32(text);
                });
            case SubEntryKind::KeyLists: {
                const SubKeyList* lists = static_cast<const SubKeyList*>(row.subEntries);
                // A visitor row has 18 lists: their references fit on the stack.
                uint32_t small[kSubKeyListCount];
                std::vector<uint32_t> large;
                uint32_t* keys = small;
                // The array on the stack has exactly kSubKeyListCount places, so a longer row
                // moves to the heap. The reader refuses rows with more lists than that.
                if (row.subCount > kSubKeyListCount) {
                    large.resize(row.subCount);
                    keys = large.data();
                }
                for (uint32_t i = 0; i < row.subCount; ++i) {
                    // An empty list has the reference 0 and writes no keys, though its count and
                    // capacity still go into its record below.
                    keys[i] = lists[i].count ? ref() : 0;
                    if (lists[i].count == 0) continue;
                    // Only the keys in use are written, not the whole capacity.
                    FieldOut f(out_.PutSpace(static_cast<size_t>(lists[i].count) * 4));
                    for (uint32_t k = 0; k < lists[i].count; ++k) f.I32(lists[i].keys[k]);
                }
                uint32_t at = ref();
                // The list records follow after all the keys, since each one needs the reference
                // of its keys. The row refers to the first record, not to the keys. Each record is
                // five 32-bit fields and has to fill kStoredKeyListSize exactly.
                FieldOut f(out_.PutSpace(static_cast<size_t>(row.subCount) * kStoredKeyListSize));
                for (uint32_t i = 0; i < row.subCount; ++i) {
                    f.U32(kStoredKeyListSize);
                    f.U32(kStoredFormVersion);
                    f.U32(lists[i].count);
                    f.I32(lists[i].capacity);
                    f.U32(keys[i]);
                }
                return at;
            }
        }
        return 0;
    }

private:
    ByteWriter& out_;
    uint32_t base_;
};

// The reader of the sub-entries of one stored row.
class SubEntryReader {
public:
    // Keeps a reference to the image, not a copy, so the image must outlive this reader.
    explicit SubEntryReader(const ByteReader& image) : image_(image) {}

    // Reads the row's sub-entries of the given kind into it; false for a
    // bad block or when memory runs out.
    bool Read(NameTableItem* row, const StoredRow& stored, SubEntryKind kind, bool compactKeyLists) {
        // The row arrives with the stored count but without entries. The count is cleared first,
        // so that a row dropped after a failure does not claim entries it never received.
        row->subCount = 0;
        row->subCapacity = 0;
        if (kind == SubEntryKind::None || stored.subCount == 0) return true;
        // Entries that are counted but have no place in the image mean a damaged block.
        if (stored.subRef == 0) return false;
        switch (kind) {
            case SubEntryKind::None: return true;
            case SubEntryKind::TextCounts: return false;  // no table of this engine has them
            case SubEntryKind::ServerCounts: return Array<uint32_t>(row, stored, kind, 4);
            case SubEntryKind::SlotBytes: return Array<double>(row, stored, kind, 8);
            case SubEntryKind::PathSteps:
                return Records<SubEntry>(row, stored, kind, kPathStepRecordSize, [](ByteReader& in, SubEntry& e) {
                    in.ReadU32(&e.reserved[0]);
                    in.ReadU32(&e.reserved[1]);
                    in.ReadU32(&e.hits);
                    in.ReadU32(&e.users);
                    in.ReadU32(&e.time);
                    in.ReadF64(&e.value);
                });
            case SubEntryKind::SearchDetails:
                return Records<SearchDetail>(row, stored, kind, kSearchDetailRecordSize,
                                             [](ByteReader& in, SearchDetail& e) {
                                                 in.ReadU32(&e.reserved[0]);
                                                 in.ReadU32(&e.reserved[1]);
                                                 in.ReadU32(&e.hits);
                                                 in.ReadU32(&e.visits);
                                             });
            case SubEntryKind::QueryValues:
                return Records<QueryValueEntry>(row, stored, kind, kQueryValueRecordSize,
                                                [](ByteReader& in, QueryValueEntry& e) {
                                                    in.ReadU32(&e.reserved[0]);
                                                    in.ReadU32(&e.reserved[1]);
                                                    in.ReadU32(&e.id);
                                                    in.ReadU32(&e.hits);
                                                    in.ReadU32(&e.users);
                                                });
            // The older form has 16-bit counts and keys and the present one 32-bit; the caller
            // chooses by the version of the stored row.
            case SubEntryKind::KeyLists: return compactKeyLists ? CompactKeyLists(row, stored) : KeyLists(row, stored);
        }
        return false;
    }

private:
    template <class Value>
    bool Array(NameTableItem* row, const StoredRow& stored, SubEntryKind kind, size_t width) {
        // The count is widened before it is multiplied. In 32 bits, 536870912 entries of 8 bytes
        // would come to 0 and pass the range check.
        ByteReader in = image_.Sub(stored.subRef, static_cast<size_t>(stored.subCount) * width);
        if (!in.ok()) return false;
        // Allocated only after the range is known to lie in the image, so a damaged count cannot
        // ask for much more memory than the image has data.
        Value* values = static_cast<Value*>(std::calloc(stored.subCount, sizeof(Value)));
        if (!values) return false;
        FieldIn f(in.current());
        for (uint32_t i = 0; i < stored.subCount; ++i) {
            if constexpr (sizeof(Value) == 8)
                values[i] = f.F64();
            else
                values[i] = f.U32();
        }
        // The row takes the array over only when it is complete; the failures above leave the row
        // without entries.
        Attach(row, values, stored.subCount, kind);
        return true;
    }

    template <class Entry, class Fill>
    bool Records(NameTableItem* row, const StoredRow& stored, SubEntryKind kind, size_t size, Fill&& fill) {
        // Only the fixed records are checked as one range here. The names lie elsewhere in the
        // image, and each is checked when its reference is followed.
        ByteReader in = image_.Sub(stored.subRef, static_cast<size_t>(stored.subCount) * size);
        if (!in.ok()) return false;
        Entry** entries = static_cast<Entry**>(std::calloc(stored.subCount, sizeof(Entry*)));
        if (!entries) return false;
        // Attached at once, so that the row frees whatever was made if a
        // later record is bad.
        Attach(row, entries, 0, kind);
        // Attach has just set the capacity to 0 along with the count, so the true size of the
        // pointer array is put back.
        row->subCapacity = static_cast<int32_t>(stored.subCount);
        for (uint32_t i = 0; i < stored.subCount; ++i) {
            Entry* entry = new (std::nothrow) Entry{};
            if (!entry) return false;
            entries[i] = entry;
            // Counted as soon as the entry is in the array and before its name is read, so that
            // the row owns it if the name turns out to be bad.
            ++row->subCount;
            fill(in, *entry);
            uint32_t textRef = 0;
            in.ReadU32(&textRef);
            // A zero reference gives an empty name and not a null one, so every entry that was
            // read completely has a text.
            const char* text = "";
            if (textRef && !StoredTextAt(image_, textRef, &text)) return false;
            if (!(entry->name = StoredText_Copy(text))) return false;
        }
        return in.ok();
    }

    bool KeyLists(NameTableItem* row, const StoredRow& stored) {
        // Extend makes every row exactly kSubKeyListCount lists long, so a row with more could not
        // be kept whole.
        if (stored.subCount > kSubKeyListCount) return false;
        ByteReader in = image_.Sub(stored.subRef, static_cast<size_t>(stored.subCount) * kStoredKeyListSize);
        if (!in.ok()) return false;
        SubKeyList* lists = new (std::nothrow) SubKeyList[stored.subCount];
        if (!lists) return false;
        // From here on the row owns the lists, and a return of false further down leaves them to
        // the row.
        Attach(row, lists, stored.subCount, SubEntryKind::KeyLists);
        FieldIn records(in.current());
        for (uint32_t i = 0; i < stored.subCount; ++i) {
            StoredKeyList list;
            list.size = records.U32();
            list.version = records.U32();
            list.count = records.U32();
            list.capacity = records.I32();
            list.keysRef = records.U32();
            // The stored size must be the one this code knows, or the fields after it could not be
            // trusted to be where they are read.
            if (list.size != kStoredKeyListSize) return false;
            // Refuses negative and huge capacities and counts above the capacity. The sign is
            // tested first, because a negative capacity turned into an unsigned number would let
            // almost any count pass.
            if (list.capacity < 0 || list.capacity > kMaxKeyListCapacity ||
                list.count > static_cast<uint32_t>(list.capacity))
                return false;
            // The count was just checked against the capacity, so it is 0 here too and there are
            // no keys to read.
            if (list.capacity == 0) continue;
            ByteReader keys = image_.Sub(list.keysRef, static_cast<size_t>(list.count) * 4);
            if (!keys.ok() || (list.count && !list.keysRef)) return false;
            // Lists grow by 16 keys: a capacity far beyond the count is damage,
            // and gets the room the count needs instead of the allocation.
            if (list.capacity - static_cast<int64_t>(list.count) > static_cast<int64_t>(kMaxReservedRoom))
                list.capacity = static_cast<int32_t>((list.count / 16 + 1) * 16);
            // The capacity may have been cut down by now: 40 keys with a stored capacity of
            // 1000000 leave a gap above 65536, so the list gets (40 / 16 + 1) * 16 = 48 places.
            // The places after the last key are zero.
            lists[i].keys = static_cast<int32_t*>(std::calloc(static_cast<size_t>(list.capacity), sizeof(int32_t)));
            if (!lists[i].keys) return false;
            lists[i].capacity = list.capacity;
            FieldIn values(keys.current());
            for (uint32_t k = 0; k < list.count; ++k) lists[i].keys[k] = values.I32();
            lists[i].count = list.count;
        }
        return Extend(row);
    }

    // Reads the older form in two stages: the 16-bit keys are first gathered in temporary lists,
    // then StoredSubKeyLists_Load turns them into lists of 32-bit keys. The row is touched only
    // when that has worked.
    bool CompactKeyLists(NameTableItem* row, const StoredRow& stored) {
        if (stored.subCount > kSubKeyListCount) return false;
        ByteReader in = image_.Sub(stored.subRef, static_cast<size_t>(stored.subCount) * kCompactKeyListSize);
        if (!in.ok()) return false;
        std::vector<CompactKeyList> compact(stored.subCount);
        for (uint32_t i = 0; i < stored.subCount; ++i) {
            uint16_t count = 0;
            uint32_t keysRef = 0;
            // These eight bytes are passed over unread; only the count and the reference to the
            // keys are used.
            in.Skip(8);
            in.ReadU16(&count);
            in.ReadU32(&keysRef);
            ByteReader keys = image_.Sub(keysRef, static_cast<size_t>(count) * 2);
            // Both readers are checked here because a failed read leaves the count and reference
            // unusable. A count without a reference is refused as well.
            if (!in.ok() || !keys.ok() || (count && !keysRef)) return false;
            // The keys keep all stored halves, while the count set below for the path steps is the
            // number of pairs: six halves are three steps.
            compact[i].keys.resize(count);
            for (uint16_t k = 0; k < count; ++k) keys.ReadU16(&compact[i].keys[k]);
            // Path steps were stored as pairs of 16-bit halves.
            compact[i].count = (i == kKeysPathSteps || i == kKeysReversePathSteps) ? count / 2u : count;
        }
        // The number of lists was limited above, and each holds at least the keys its count needs.
        SubKeyList* lists = StoredSubKeyLists_Load(stored.subCount, compact.data());
        if (!lists) return false;
        Attach(row, lists, stored.subCount, SubEntryKind::KeyLists);
        return Extend(row);
    }

    // Brings a row stored with fewer lists up to kSubKeyListCount, so that the rest of the engine
    // can index each list without looking at the count.
    static bool Extend(NameTableItem* row) {
        if (row->subCount == kSubKeyListCount) return true;
        SubKeyList* lists = StoredSubKeyLists_Extend(static_cast<SubKeyList*>(row->subEntries), row->subCount);
        // If memory runs out, the old lists are untouched and still belong to the row.
        if (!lists) return false;
        // The old array has been freed by now, so the row must take the new one before anything
        // else looks at it.
        row->subEntries = lists;
        row->subCount = row->subCapacity = kSubKeyListCount;
        return true;
    }

    // Sets the pointer, both counts and the kind together. The entries are an untyped pointer, and
    // only the kind tells what they may be cast to.
    static void Attach(NameTableItem* row, void* entries, uint32_t count, SubEntryKind kind) {
        row->subEntries = entries;
        row->subCount = count;
        row->subCapacity = static_cast<int32_t>(count);
        row->subKind = kind;
    }

    const ByteReader& image_;
};

}  // namespace

// Gathers the row's values for WriteStoredRow. The name, the sub-entries and the visitor state
// must already be written, since the row holds only their references.
StoredRow NameTableItem_ToStored(const NameTableItem& row, uint32_t nameRef, uint32_t subRef, bool visitorRow,
                                 uint32_t stateRef) {
    StoredRow s;
    s.isOther = row.isOther;
    s.isTop = row.isTop;
    s.isFree = row.isFree;
    s.prev = row.prev;
    s.next = row.next;
    s.lastUse = row.lastUse;
    s.rowNumber = NameTableItem_RowNumber(&row);
    s.hits = row.hits;
    row.hitSlots.GetAll(s.hitSlots);
    // This field has two meanings: in a visitor row it is the reference of the stored state, 0 if
    // there is none, and in other rows it is the number of visits. The reader must know the
    // table's kind to tell them apart.
    s.visits = visitorRow ? stateRef : row.visits;
    row.visitSlots.GetAll(s.visitSlots);
    s.transfers = NameTableItem_Transfers(&row);
    s.bytes = row.bytes;
    s.lastPageIsForm = row.lastPageIsForm;
    s.lastPageTime = row.lastPageTime;
    s.lastPageRow = NameTableItem_LastPageRow(&row);
    s.viewSeconds = NameTableItem_ViewSeconds(&row);
    s.viewCount = NameTableItem_ViewCount(&row);
    s.nameRef = nameRef;
    s.subCount = row.subCount;
    s.subRef = subRef;
    s.flags = row.flags;
    return s;
}

void WriteStoredRow(ByteWriter& out, const StoredRow& s) {
    // One growth of the image for the whole record, its fields encoded in
    // place.
    FieldOut f(out.PutSpace(kStoredRowSize));
    // The order and widths from here to the flags are the stored form. ReadStoredRow takes the
    // same sequence, so a field added or moved here has to change there and in kStoredRowSize.
    f.U32(s.size);
    f.U32(s.version);
    f.I32(s.isOther);
    f.I32(s.isTop);
    f.I32(s.isFree);
    f.I32(s.prev);
    f.I32(s.next);
    f.U32(s.lastUse);
    f.U32(s.rowNumber);
    f.U32(s.hits);
    for (uint32_t v : s.hitSlots) f.U32(v);
    f.U32(s.visits);
    for (uint32_t v : s.visitSlots) f.U32(v);
    f.U32(s.transfers);
    f.F64(s.bytes);
    f.U32(s.lastPageIsForm);
    f.U32(s.lastPageTime);
    f.I32(s.lastPageRow);
    f.U32(s.viewSeconds);
    f.U32(s.viewCount);
    f.U32(s.nameRef);
    f.U32(s.subCount);
    f.U32(s.subRef);
    f.U32(s.flags);
}

bool ReadStoredRow(ByteReader& in, StoredRow* row) {
    // The whole record is checked once, then decoded field by field.
    if (in.remaining() < kStoredRowSize) {
        in.MarkFailed();
        return false;
    }
    // Decodes at the reader's present position without moving it, which is why the reader is moved
    // past the record separately at the end.
    FieldIn f(in.current());
    StoredRow s;
    s.size = f.U32();
    // A record of another size has another layout, so it is refused before more of it is decoded.
    // The caller's row is left as it was.
    if (s.size != kStoredRowSize) {
        in.MarkFailed();
        return false;
    }
    s.version = f.U32();
    s.isOther = f.I32();
    s.isTop = f.I32();
    s.isFree = f.I32();
    s.prev = f.I32();
    s.next = f.I32();
    s.lastUse = f.U32();
    s.rowNumber = f.U32();
    s.hits = f.U32();
    for (uint32_t& v : s.hitSlots) v = f.U32();
    s.visits = f.U32();
    for (uint32_t& v : s.visitSlots) v = f.U32();
    s.transfers = f.U32();
    s.bytes = f.F64();
    s.lastPageIsForm = f.U32();
    s.lastPageTime = f.U32();
    s.lastPageRow = f.I32();
    s.viewSeconds = f.U32();
    s.viewCount = f.U32();
    s.nameRef = f.U32();
    s.subCount = f.U32();
    s.subRef = f.U32();
    s.flags = f.U32();
    in.Skip(kStoredRowSize);
    *row = s;
    return true;
}

// Makes a new row from the plain values and leaves out what the references point to. The sub-entry
// count is copied although no entries are attached, so the row must next go through
// SubEntryReader::Read, which clears the count and fills the entries. Answers null when the row
// cannot be made.
NameTableItem* NameTableItem_FromStored(const StoredRow& s, bool visitorRow, const char* name) {
    NameTableItem* row = NameTableItem_New(name);
    if (!row) return nullptr;
    row->isOther = s.isOther != 0;
    row->isTop = s.isTop != 0;
    row->isFree = s.isFree != 0;
    row->prev = s.prev;
    row->next = s.next;
    row->lastUse = s.lastUse;
    row->rowNumber = s.rowNumber;
    row->hits = s.hits;
    row->hitSlots.SetAll(s.hitSlots);
    // For a visitor row the stored number is a reference and must not show up as a count of
    // visits.
    row->visits = visitorRow ? 0 : s.visits;
    row->visitSlots.SetAll(s.visitSlots);
    row->transfers = s.transfers;
    row->bytes = s.bytes;
    row->lastPageIsForm = s.lastPageIsForm != 0;
    row->lastPageTime = s.lastPageTime;
    row->lastPageRow = s.lastPageRow;
    row->viewSeconds = s.viewSeconds;
    row->viewCount = s.viewCount;
    row->subCount = s.subCount;
    row->subCapacity = static_cast<int32_t>(s.subCount);
    row->flags = s.flags;
    return row;
}

// The same five fields, in the same order, that BlockWriter writes for each key list.
void WriteStoredKeyList(ByteWriter& out, const StoredKeyList& list) {
    out.PutU32(list.size);
    out.PutU32(list.version);
    out.PutU32(list.count);
    out.PutI32(list.capacity);
    out.PutU32(list.keysRef);
}

bool ReadStoredKeyList(ByteReader& in, StoredKeyList* list) {
    StoredKeyList read;
    // The size is tested inside the read, so a record of the wrong size counts as a failed one:
    // the caller's reader does not move and *list keeps its value.
    bool ok = ReadRecord(in, [&read](ByteReader& r) {
        r.ReadU32(&read.size);
        r.ReadU32(&read.version);
        r.ReadU32(&read.count);
        r.ReadI32(&read.capacity);
        r.ReadU32(&read.keysRef);
        if (read.size != kStoredKeyListSize) r.MarkFailed();
    });
    if (ok) *list = read;
    return ok;
}

// Takes over the given array on success and frees it; the answer is a new array of
// kSubKeyListCount lists. On null the caller still owns the old one.
SubKeyList* StoredSubKeyLists_Extend(SubKeyList* lists, uint32_t n) {
    SubKeyList* extended = new (std::nothrow) SubKeyList[kSubKeyListCount];
    if (!extended) return nullptr;
    for (uint32_t i = 0; i < n && i < kSubKeyListCount; ++i) {
        extended[i] = lists[i];
        // The keys now belong to the new array. Without clearing this pointer, freeing the old
        // lists would free them too.
        lists[i].keys = nullptr;
    }
    SubKeyLists_Free(lists, n);
    return extended;
}

// Builds lists of 32-bit keys from the older 16-bit ones. The answer belongs to the caller; null
// means that memory ran out or that a list has fewer keys than its count needs.
SubKeyList* StoredSubKeyLists_Load(uint32_t n, const CompactKeyList* compact) {
    SubKeyList* lists = new (std::nothrow) SubKeyList[n ? n : 1];
    if (!lists) return nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        const CompactKeyList& from = compact[i];
        bool steps = i == kKeysPathSteps;
        // A path step list has a header word in front, so three stored steps become four keys.
        uint32_t count = steps ? from.count + 1 : from.count;
        // A path step needs two halves for each counted step, other lists one key. Checked before
        // the copy, which would otherwise read past the end.
        if (from.keys.size() < (steps ? 2 * static_cast<size_t>(from.count) : from.count)) {
            SubKeyLists_Free(lists, n);
            return nullptr;
        }
        // Rounds up to the next multiple of 16 above the count, so at least one place stays free:
        // 4 gives 16, and 16 gives 32.
        uint32_t capacity = (count / 16 + 1) * 16;
        int32_t* keys = static_cast<int32_t*>(std::calloc(capacity, sizeof(int32_t)));
        if (!keys) {
            SubKeyLists_Free(lists, n);
            return nullptr;
        }
        if (steps) {
            keys[0] = 0;  // the header word of the step list
            for (uint32_t k = 0; k < from.count; ++k) {
                // The low half comes first: the halves 0x0002 and 0x0001 make 0x00010002. That
                // value is then converted from the stored step code to the present one.
                uint32_t code = static_cast<uint32_t>(from.keys[2 * k]) | static_cast<uint32_t>(from.keys[2 * k + 1]) << 16;
                keys[k + 1] = static_cast<int32_t>(PathStepCode_FromStored(code));
            }
        } else {
            // The 16-bit keys are unsigned, so they widen without a sign: 0xFFFF becomes 65535,
            // not -1.
            for (uint32_t k = 0; k < count; ++k) keys[k] = from.keys[k];
        }
        lists[i].count = count;
        lists[i].capacity = static_cast<int32_t>(capacity);
        lists[i].keys = keys;
    }
    return lists;
}

// Writes the fixed part of the table block, with the references to the tables and visitors last,
// so both have to be written or at least placed before this call. ReadStoredTemplateTables repeats
// this sequence field for field.
void WriteStoredTemplateTables(ByteWriter& out, const TemplateTables& b, uint32_t tablesRef, uint32_t visitorRef) {
    auto slots = [&out](const uint32_t* values) {
        for (int i = 0; i < 32; ++i) out.PutU32(values[i]);
    };
    out.PutU32(kTemplateTablesSize);
    out.PutU32(kStoredFormVersion);
    out.PutU32(b.dayStart);
    // The texts take a fixed width whatever their length, which keeps all later fields at the same
    // offsets.
    out.PutBytes(b.dayText, kDayTextSize);
    for (uint32_t v : {b.dayHits, b.dayVisits, b.dayCount, b.weekdayHits, b.weekdayVisits, b.weekdayCount,
                       b.weekendHits, b.weekendVisits, b.weekendCount, b.timedVisits, b.visitSeconds})
        out.PutU32(v);
    out.PutBytes(b.label1, kDayTextSize);
    out.PutU32(b.maxValue1);
    out.PutBytes(b.label2, kDayTextSize);
    out.PutU32(b.minValue1);
    out.PutBytes(b.label3, kDayTextSize);
    out.PutU32(b.maxValue2);
    out.PutBytes(b.label4, kDayTextSize);
    out.PutU32(b.minValue2);
    slots(b.visitsBySlot);
    slots(b.domesticHitsBySlot);
    slots(b.foreignHitsBySlot);
    slots(b.numericHitsBySlot);
    out.PutU32(b.pageViews);
    slots(b.hitsBySlot);
    slots(b.homePageHitsBySlot);
    slots(b.cachedHitsBySlot);
    for (double v : b.bytesBySlot) out.PutF64(v);
    slots(b.failedHitsBySlot);
    slots(b.otherMethodBySlot);
    for (uint32_t v : {b.formSubmissions, b.failedFormSubmissions, b.status500Count, b.status501Count,
                       b.status502Count, b.status503Count, b.status400Count, b.status401Count, b.status402Count,
                       b.status403Count, b.status404Count, b.tableCount})
        out.PutU32(v);
    out.PutU32(tablesRef);
    out.PutU32(visitorRef);
}

// Reads into local values and hands them over only when the whole record has been read and its
// size fits. On failure the block, both references and the reader's position stay as they were.
// The references are only returned here, not followed.
bool ReadStoredTemplateTables(ByteReader& in, TemplateTables* block, uint32_t* tablesRef, uint32_t* visitorRef) {
    TemplateTables b;
    uint32_t tables = 0, visitors = 0;
    bool ok = ReadRecord(in, [&](ByteReader& r) {
        auto slots = [&r](uint32_t* values) {
            for (int i = 0; i < 32; ++i) r.ReadU32(&values[i]);
        };
        r.ReadU32(&b.size);
        r.ReadU32(&b.version);
        r.ReadU32(&b.dayStart);
        r.ReadBytes(b.dayText, kDayTextSize);
        for (uint32_t* v : {&b.dayHits, &b.dayVisits, &b.dayCount, &b.weekdayHits, &b.weekdayVisits, &b.weekdayCount,
                            &b.weekendHits, &b.weekendVisits, &b.weekendCount, &b.timedVisits, &b.visitSeconds})
            r.ReadU32(v);
        r.ReadBytes(b.label1, kDayTextSize);
        r.ReadU32(&b.maxValue1);
        r.ReadBytes(b.label2, kDayTextSize);
        r.ReadU32(&b.minValue1);
        r.ReadBytes(b.label3, kDayTextSize);
        r.ReadU32(&b.maxValue2);
        r.ReadBytes(b.label4, kDayTextSize);
        r.ReadU32(&b.minValue2);
        slots(b.visitsBySlot);
        slots(b.domesticHitsBySlot);
        slots(b.foreignHitsBySlot);
        slots(b.numericHitsBySlot);
        r.ReadU32(&b.pageViews);
        slots(b.hitsBySlot);
        slots(b.homePageHitsBySlot);
        slots(b.cachedHitsBySlot);
        for (double& v : b.bytesBySlot) r.ReadF64(&v);
        slots(b.failedHitsBySlot);
        slots(b.otherMethodBySlot);
        for (uint32_t* v : {&b.formSubmissions, &b.failedFormSubmissions, &b.status500Count, &b.status501Count,
                            &b.status502Count, &b.status503Count, &b.status400Count, &b.status401Count,
                            &b.status402Count, &b.status403Count, &b.status404Count, &b.tableCount})
            r.ReadU32(v);
        r.ReadU32(&tables);
        r.ReadU32(&visitors);
        if (b.size != kTemplateTablesSize) r.MarkFailed();
    });
    if (!ok) return false;
    *block = b;
    *tablesRef = tables;
    *visitorRef = visitors;
    return true;
}

// Writes the table's contents and then its header, because the header holds the references to the
// rows and the index. *headerRef is of use only when the answer is true.
bool WriteStoredTable(ByteWriter& out, uint32_t base, const SummaryTable& table, uint32_t tableNumber,
                      uint32_t* headerRef, const VisitorStateCoding* states) {
    StoredTableHeader header;
    if (!WriteStoredTableBlock(out, base, table, tableNumber, &header, states)) return false;
    // Counts from the same base as the writer used for the contents, so the header's reference
    // continues where they ended.
    BlockWriter block(out, base);
    *headerRef = block.ref();
    try {
        WriteStoredTableHeader(out, header);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The header has moved the end of the image, so the range is checked again.
    return block.fits();
}

// Writes the parts in the order their references are needed: names, sub-entries, visitor states,
// rows and then the index. On false the output may already hold some of them, so the caller has to
// discard it.
bool WriteStoredTableBlock(ByteWriter& out, uint32_t base, const SummaryTable& table, uint32_t tableNumber,
                           StoredTableHeader* header, const VisitorStateCoding* states) {
    const std::vector<int32_t>* index = SummaryTable_SortedIndex(&table);
    if (!index) return false;
    // Only tables whose rows hold key lists are visitor tables, and only their rows refer to a
    // visitor state.
    bool visitorRows = SubEntryKindOfTable(tableNumber) == SubEntryKind::KeyLists;
    BlockWriter block(out, base);
    try {
        size_t n = table.items.size();
        std::vector<uint32_t> names(n), subs(n);
        for (size_t i = 0; i < n; ++i) names[i] = block.Text(table.items[i]->name);
        for (size_t i = 0; i < n; ++i) subs[i] = block.SubEntries(*table.items[i]);
        // The visitors' commerce states, each referred to by its row.
        std::vector<uint32_t> stateRefs(n, 0);
        // Without a coding to save them the states are left out, and each visitor row stores the
        // reference 0.
        if (visitorRows && states && states->save) {
            for (size_t i = 0; i < n; ++i) {
                const VisitorState* state = NameTableItem_VisitorState(table.items[i]);
                if (!state) continue;
                // Taken before the state is appended, so that it points to the state's first byte.
                stateRefs[i] = block.ref();
                if (!states->save(out, state)) return false;
            }
        }
        // The rows follow one another without gaps, so the header needs only the first reference,
        // and a table without rows has 0.
        uint32_t rowsRef = n ? block.ref() : 0;
        for (size_t i = 0; i < n; ++i)
            WriteStoredRow(out, NameTableItem_ToStored(*table.items[i], names[i], subs[i], visitorRows, stateRefs[i]));
        uint32_t indexRef = 0;
        // The index is written only for a table that counts rows; otherwise its reference stays 0.
        if (table.count > 0 && !index->empty()) {
            indexRef = block.ref();
            WriteStoredIndex(out, *index);
        }
        *header = SummaryTable_ToStored(table, rowsRef, indexRef);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return block.fits();
}

// Reads one table from the image. ReadStoredTableBlock goes over the rows and calls readRow for
// each, which decodes the fixed record and then follows its references to the name, the
// sub-entries and the visitor state. Any bad row makes the whole table fail.
bool ReadStoredTable(const ByteReader& image, uint32_t headerRef, uint32_t tableNumber, SummaryTable* table,
                     const VisitorStateCoding* states) {
    ByteReader in = image.Sub(headerRef, kStoredTableHeaderSize);
    StoredTableHeader header;
    if (!ReadStoredTableHeader(in, &header)) return false;
    SubEntryKind kind = SubEntryKindOfTable(tableNumber);
    bool visitorRows = kind == SubEntryKind::KeyLists;
    SubEntryReader subEntries(image);
    auto readRow = [&](const uint8_t* bytes, uint64_t, uint64_t n, StoredRowPtr* made) {
        ByteReader rowIn(bytes, kStoredRowSize);
        StoredRow stored;
        if (!ReadStoredRow(rowIn, &stored)) return false;
        // The links to the neighbouring rows come from the image and are later used to find rows,
        // so they are checked against the number of rows.
        if (!StoredLinkFits(stored.prev, n) || !StoredLinkFits(stored.next, n)) return false;
        // A visitor row without a stored name gets an empty text, while a row of another table
        // keeps null.
        const char* name = visitorRows ? "" : nullptr;
        if (stored.nameRef && !StoredTextAt(image, stored.nameRef, &name)) return false;
        // The new row is owned by *made at once, so each return of false below needs no cleanup.
        made->reset(NameTableItem_FromStored(stored, visitorRows, name));
        NameTableItem* row = made->get();
        if (!row) return false;
        // The version is taken from the row itself, and only visitor rows ever had the compact
        // form.
        bool compact = visitorRows && stored.version < kFirstVersionWithWideKeyLists;
        if (!subEntries.Read(row, stored, kind, compact)) return false;
        // Reads the stored field and not row->visits, which is 0 for a visitor row. Without a
        // coding to load it the state is skipped and the row is still accepted.
        if (visitorRows && stored.visits != 0 && states && states->load) {
            // Must come before the subtraction below, which would wrap to a huge length for a
            // reference past the end.
            if (stored.visits >= image.size()) return false;
            // The row does not store the length of its state, so the loader gets everything up to
            // the end of the image and stops by itself.
            ByteReader stateIn = image.Sub(stored.visits, image.size() - stored.visits);
            if (!(row->visitorState = states->load(stateIn))) return false;
        }
        return true;
    };
    return ReadStoredTableBlock(image, header, kStoredRowSize, tableNumber, table, readRow);
}

// Makes n tables and fills the first of them, with each table's position also serving as its
// number and so deciding the kind of its sub-entries. If fewer are stored the rest stay as
// created, and stored tables beyond n are ignored.
SummaryTable* SummaryTable_NewArrayFromStored(const ByteReader& image, const uint32_t* headerRefs,
                                              uint32_t storedCount, uint32_t n) {
    SummaryTable* tables = SummaryTable_NewArray(n);
    if (!tables) return nullptr;
    for (uint32_t i = 0; i < storedCount && i < n; ++i) {
        if (!ReadStoredTable(image, headerRefs[i], i, &tables[i])) {
            // One bad table gives up the whole array, including the tables already read, so the
            // caller gets either a complete array or null.
            SummaryTable_DeleteArray(tables);
            return nullptr;
        }
    }
    return tables;
}

void SummaryTable_FreeStoredItems(SummaryTable* tables, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        // Swapping with an empty vector gives the memory back, where clear() would keep it
        // reserved. Only the snapshot's list of pointers goes; the rows it points to are not
        // deleted here.
        std::vector<NameTableItem*>().swap(tables[i].snapshot);
        tables[i].hasSnapshot = false;
    }
}

ZAN_NAMESPACE_END
