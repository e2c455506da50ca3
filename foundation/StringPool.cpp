/*
 * Interns texts: Intern hashes a text, looks for it through PlaceOf and, when it is new, appends a
 * copy, its length and its hash to three parallel lists whose shared position is the index. The
 * table places_ only speeds up the search and can be rebuilt from those lists, as Grow does. The
 * free functions use the pool held as a state of the engine.
 */
#include "foundation/StringPool.h"

#include <cstring>
#include <new>

#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN

namespace {

// FNV-1a of the text's bytes, folded to 32 bits.
uint32_t HashText(std::string_view text) {
    uint64_t h = 14695981039346656037ull;
    for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

size_t StringPool::PlaceOf(std::string_view text, uint32_t hash) const {
    // places_ must not be empty here, or the mask would be meaningless. The loop ends because the
    // table always keeps empty places.
    const size_t mask = places_.size() - 1;
    for (size_t place = hash & mask;; place = (place + 1) & mask) {
        const uint32_t held = places_[place];
        if (held == 0) return place;
        const uint32_t index = held - 1;
        // Hash and length are checked first, which spares most byte comparisons and keeps memcmp
        // within the stored copy.
        if (hashes_[index] == hash && lengths_[index] == text.size() &&
            (text.empty() || std::memcmp(texts_[index].get(), text.data(), text.size()) == 0))
            return place;
    }
}

void StringPool::Grow() {
    std::vector<uint32_t> grown(places_.empty() ? 64 : places_.size() * 2, 0);
    const size_t mask = grown.size() - 1;
    for (uint32_t index = 0; index < texts_.size(); ++index) {
        // The stored texts are all different, so the first empty place will do and no text is
        // compared.
        size_t place = hashes_[index] & mask;
        while (grown[place] != 0) place = (place + 1) & mask;
        grown[place] = index + 1;
    }
    // Swapped in last, so that a failed allocation above leaves the old table in use.
    places_.swap(grown);
}

uint32_t StringPool::Intern(std::string_view text) {
    const uint32_t hash = HashText(text);
    if (!places_.empty()) {
        const uint32_t held = places_[PlaceOf(text, hash)];
        if (held != 0) return held - 1;
    }
    // The last index stays free (index + 1 must fit a place), and a length
    // must fit its 32 bits.
    if (texts_.size() >= kNoIndex - 1 || text.size() > 0xFFFFFFFFu) return kNoIndex;
    try {
        auto copy = std::make_unique<char[]>(text.size() + 1);
        if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
        copy[text.size()] = '\0';
        // Room first, so that nothing below can fail once the copy is placed.
        auto room = [](auto& list) {
            if (list.size() == list.capacity()) list.reserve(list.empty() ? 64 : list.size() * 2);
        };
        room(texts_);
        room(lengths_);
        room(hashes_);
        // Counts the new text as well: with 64 places the 33rd text gives 66 > 64 and doubles the
        // table to 128. An empty table grows here too.
        if (2 * (texts_.size() + 1) > places_.size()) Grow();
        const auto index = static_cast<uint32_t>(texts_.size());
        // Searched afresh, since Grow may have replaced the table after the first search.
        places_[PlaceOf(text, hash)] = index + 1;
        texts_.push_back(std::move(copy));
        lengths_.push_back(static_cast<uint32_t>(text.size()));
        hashes_.push_back(hash);
        return index;
    } catch (const std::bad_alloc&) {
        return kNoIndex;  // the pool is as it was
    }
}

const char* StringPool::GetString(uint32_t index) const {
    return index < texts_.size() ? texts_[index].get() : "";
}

StringPool& TheStringPool() { return TheEngine().State<StringPool>(); }

uint32_t StringPool_Intern(const char* text) {
    return TheStringPool().Intern(text == nullptr ? std::string_view() : std::string_view(text));
}

const char* StringPool_GetString(uint32_t index) {
    return TheStringPool().GetString(index);
}

ZAN_NAMESPACE_END
