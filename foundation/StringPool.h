// The string pool: gives every distinct text a small integer index, so that
// tables (the query-pair tables of the custom analyses) can store indexes in
// place of texts. Texts are compared exactly (case-sensitive): "Red" and
// "red" get different indexes. Indexes start at 0, follow the order in which
// texts are first seen and never change; texts are never removed.
//
// There is one pool per engine (StringPool_Intern and StringPool_GetString):
// a state of the engine, made at its first use and freed, every text with
// it, when the engine goes. The pool has no lock: it is used from the host's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

class StringPool {
public:
    // What Intern answers when memory is short; its text is the empty text.
    static constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

    StringPool() = default;
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // The index of text, adding a copy of it when it is new. A null text is
    // the empty text. Looking up a known text allocates nothing.
    uint32_t Intern(std::string_view text);

    // The text of index, or the empty text when index is not below Count().
    // The text stays valid as long as the pool.
    const char* GetString(uint32_t index) const;

    // The number of texts in the pool.
    size_t Count() const { return texts_.size(); }

private:
    // The place of text in places_ (hash the text's hash): the place that
    // holds its index, or the empty place where it would go.
    size_t PlaceOf(std::string_view text, uint32_t hash) const;
    // Makes places_ twice as large (at least 64 places) and places every
    // text again. May throw std::bad_alloc, the pool then unchanged.
    void Grow();

    // Each text is a heap copy of its own, so the pointers GetString hands
    // out never move as the pool grows.
    std::vector<std::unique_ptr<char[]>> texts_;
    // The length and hash of each text, by index.
    std::vector<uint32_t> lengths_;
    std::vector<uint32_t> hashes_;
    // The index: an open table (linear probing, at most half full) of index
    // + 1 of each text; 0 marks an empty place. Its size is a power of 2.
    std::vector<uint32_t> places_;
};

// The library's pool, made on first use and freed when the library unloads.
StringPool& TheStringPool();

// The index of text in the library's pool (see StringPool::Intern).
uint32_t StringPool_Intern(const char* text);
// The text of index in the library's pool, or the empty text.
const char* StringPool_GetString(uint32_t index);

ZAN_NAMESPACE_END
