// The names of one dimension's ids as a reader of a data set has met them.
//
// At most kIdNameCacheSize entries: inserting into a full cache first drops
// the entry stamped longest ago, an entry being stamped when it enters and
// whenever it is found again. Every reader has a cache of its own per
// dimension, so that two readers never hand each other's names out.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace warehouse {

inline constexpr size_t kIdNameCacheSize = 10000;

class IdNameCache {
public:
    explicit IdNameCache(size_t capacity = kIdNameCacheSize) : capacity_(capacity) { index_.reserve(100); }

    // The name of an id, stamped anew; null when the cache lacks it.
    const std::string* Find(uint32_t id);
    // Adds (or renames) an id, dropping the entry stamped first when full.
    void Insert(uint32_t id, std::string name);
    void Clear() {
        index_.clear();
        order_.clear();
    }
    size_t size() const { return index_.size(); }
    bool Has(uint32_t id) const { return index_.count(id) != 0; }

private:
    using Entry = std::pair<uint32_t, std::string>;
    size_t capacity_;
    std::list<Entry> order_;  // stamped last first
    std::unordered_map<uint32_t, std::list<Entry>::iterator> index_;
};

}  // namespace warehouse
