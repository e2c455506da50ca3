#include "foundation/StringPool.h"

#include <cstring>
#include <new>

ZAN_NAMESPACE_BEGIN

uint32_t StringPool::Intern(std::string_view text) {
    auto it = index_.find(text);
    if (it != index_.end()) return it->second;
    if (texts_.size() >= kNoIndex) return kNoIndex;
    try {
        auto copy = std::make_unique<char[]>(text.size() + 1);
        if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
        copy[text.size()] = '\0';
        // Room first, so that push_back below cannot fail once the index
        // holds the new text.
        if (texts_.size() == texts_.capacity()) texts_.reserve(texts_.empty() ? 64 : texts_.size() * 2);
        const auto index = static_cast<uint32_t>(texts_.size());
        index_.emplace(std::string_view(copy.get(), text.size()), index);
        texts_.push_back(std::move(copy));
        return index;
    } catch (const std::bad_alloc&) {
        return kNoIndex;  // the pool is as it was
    }
}

const char* StringPool::GetString(uint32_t index) const {
    return index < texts_.size() ? texts_[index].get() : "";
}

StringPool& TheStringPool() {
    // Made on first use, so no other static initialiser can reach it before
    // it exists; destroyed with the library's other statics when it unloads.
    static StringPool pool;
    return pool;
}

uint32_t StringPool_Intern(const char* text) {
    return TheStringPool().Intern(text == nullptr ? std::string_view() : std::string_view(text));
}

const char* StringPool_GetString(uint32_t index) {
    return TheStringPool().GetString(index);
}

ZAN_NAMESPACE_END
