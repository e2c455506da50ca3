/*
 * A list in stamp order and a hash index of iterators into it change together, so finding,
 * restamping and dropping an entry need no scan.
 */
#include "warehouse/IdNameCache.h"

namespace warehouse {

const std::string* IdNameCache::Find(uint32_t id) {
    auto found = index_.find(id);
    if (found == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, found->second);
    return &found->second->second;
}

void IdNameCache::Insert(uint32_t id, std::string name) {
    auto found = index_.find(id);
    if (found != index_.end()) {
        found->second->second = std::move(name);
        order_.splice(order_.begin(), order_, found->second);
        return;
    }
    if (capacity_ == 0) return;
    if (index_.size() >= capacity_) {
        // The key is read from the last node, so the index entry goes before pop_back destroys
        // that node.
        index_.erase(order_.back().first);
        order_.pop_back();
    }
    order_.emplace_front(id, std::move(name));
    index_.emplace(id, order_.begin());
}

}  // namespace warehouse
