// The query parameters of one hit: an ordered multimap from parameter name
// to value, parsed from the query part of the hit's URL.
//
// Names hold at most 127 characters, are not decoded and are ordered without
// regard to ASCII case; values hold at most 511 characters with their %xx
// escapes decoded. Entries with equal names stay in the order of the query
// text, so a lookup finds the first occurrence. "+" is not changed anywhere.
//
// A hit record owns its map (ZanRecord::lpQueryParams): created by the URL
// normalisation of the hit, copied with the record, freed with the record's
// line. Maps come from a process-wide pool of spares that keep their storage,
// so a warm run parses query texts without allocating. Used on the thread
// that drives the run only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Flavor.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

class QueryParamMap {
public:
    static constexpr size_t kNameSize = 128;   // name field, terminator included
    static constexpr size_t kValueSize = 512;  // value field, terminator included

    struct Entry {
        const char* name;   // NUL-terminated, valid until the map changes
        const char* value;  // NUL-terminated, decoded
        size_t nameLength;   // strlen(name)
        size_t valueLength;  // strlen(value)
    };

    class Iterator {
    public:
        Iterator(const QueryParamMap* map, size_t index) : map_(map), index_(index) {}
        Entry operator*() const { return map_->at(index_); }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }
        bool operator!=(const Iterator& other) const { return index_ != other.index_; }

    private:
        const QueryParamMap* map_;
        size_t index_;
    };

    size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }
    // The entry at a position in map order (names without regard to case,
    // equal names in text order). index < size().
    Entry at(size_t index) const {
        const Slot& slot = slots_[index];
        return Entry{text_.data() + slot.name, text_.data() + slot.value, slot.nameLength, slot.valueLength};
    }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, slots_.size()); }

    // The value of the first entry of that name (ASCII case ignored), or
    // null when there is none.
    const char* Find(const char* name) const;
    // The number of entries of that name.
    size_t Count(const char* name) const;

    // Adds an entry behind the entries of an equal name. The name is cut to
    // 127 and the value to 511 characters.
    void Add(const char* name, size_t nameLength, const char* value, size_t valueLength);
    // Removes every entry; the storage is kept for re-use.
    void Clear();
    // Bytes of text storage held (for the pool of spares).
    size_t TextCapacity() const { return text_.capacity(); }

private:
    struct Slot {
        uint32_t name;         // offset of the name in text_
        uint32_t value;        // offset of the value in text_
        uint32_t nameLength;   // to the first NUL
        uint32_t valueLength;  // to the first NUL
    };
    friend void QueryParamMap_Parse(const char* text, QueryParamMap** map);
    friend void QueryParams_Copy(QueryParamMap** target, const QueryParamMap* source);

    // Add with lengths already cut and free of NULs (the texts' own).
    void AddExact(const char* name, size_t nameLength, const char* value, size_t valueLength);
    // The first slot whose name sorts after name (upper) or not before it.
    size_t Bound(const char* name, bool upper) const;

    std::vector<Slot> slots_;  // in map order
    std::vector<char> text_;   // name NUL value NUL, in the order added
};

// Parses the query text (the text after the URL's "?") into *map, creating
// the map when *map is null; entries the map held are dropped first. A null
// text or null map pointer does nothing. An empty text leaves an empty map.
//
// The text is taken as name=value pairs separated by "&": a name runs to the
// next "=" (an "&" does not end it: "a&b=2" is one name "a&b"), its first
// 127 characters are kept; a value runs from the "=" to the next "&", its
// first 511 characters are kept and then decoded. A name without "=" gets an
// empty value and ends the text.
void QueryParamMap_Parse(const char* text, QueryParamMap** map);

// Replaces *target by a copy of source: the old map is freed; a null source
// leaves *target null. Nothing happens for a null target pointer.
void QueryParams_Copy(QueryParamMap** target, const QueryParamMap* source);

// Frees a map (back to the pool of spares); null is allowed.
void QueryParams_Free(QueryParamMap* map);

// Frees the spare maps kept by the pool (at the end of a report run).
void QueryParams_FreePool();
// The number of spare maps kept (for tests).
size_t QueryParams_SpareCount();

ZAN_NAMESPACE_END
