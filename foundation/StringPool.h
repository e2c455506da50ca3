// The string pool: gives every distinct text a small integer index, so that
// tables (the query-pair tables of the custom analyses) can store indexes in
// place of texts. Texts are compared exactly (case-sensitive): "Red" and
// "red" get different indexes. Indexes start at 0, follow the order in which
// texts are first seen and never change; texts are never removed.
//
// There is one pool per engine library (StringPool_Intern and
// StringPool_GetString); it lives until the library is unloaded, when every
// text is freed. The pool has no lock: it is used from the host's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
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
    // Each text is a heap copy of its own, so the views the index refers to
    // and the pointers GetString hands out never move as the pool grows.
    std::vector<std::unique_ptr<char[]>> texts_;
    std::unordered_map<std::string_view, uint32_t> index_;
};

// The library's pool, made on first use and freed when the library unloads.
StringPool& TheStringPool();

// The index of text in the library's pool (see StringPool::Intern).
uint32_t StringPool_Intern(const char* text);
// The text of index in the library's pool, or the empty text.
const char* StringPool_GetString(uint32_t index);

ZAN_NAMESPACE_END
