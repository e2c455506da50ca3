// Whether a URL names a page, by the document types of the run's context:
// the one rule both engines count pages by. Also the type lists themselves,
// which answer FileType_MatchExtension for every hit from a small table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/Flavor.h"
#include "zanthor/FileType.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContextBase;

// A document or download type list (FileType entries in their INI order)
// with a table of its short names, so that Match gives the answer of
// FileType_MatchExtension over the list without scanning it. The entries
// are read-only: the list changes only by assignment or clear(), which
// rebuild the table.
class FileTypeList {
public:
    FileTypeList() = default;
    explicit FileTypeList(std::vector<FileType> types) { Assign(std::move(types)); }
    FileTypeList& operator=(std::vector<FileType> types) {
        Assign(std::move(types));
        return *this;
    }

    size_t size() const { return types_.size(); }
    bool empty() const { return types_.empty(); }
    const FileType* data() const { return types_.data(); }
    const FileType& operator[](size_t i) const { return types_[i]; }
    std::vector<FileType>::const_iterator begin() const { return types_.begin(); }
    std::vector<FileType>::const_iterator end() const { return types_.end(); }
    operator const std::vector<FileType>&() const { return types_; }
    void clear() { Assign({}); }

    // FileType_MatchExtension(extension, size(), data(), method).
    int Match(const char* extension, uint16_t method) const;
    // Which contents the list holds: every assignment or clear() gives a
    // new stamp, and a copy keeps its source's; 0 for a list never assigned
    // (empty). A memo of the list's answers keeps the stamp it was made with.
    uint64_t stamp() const { return stamp_; }

    // Match for an extension whose length is known (it holds no '?' and no
    // NUL) and which a query follows or not: the same answer, with the
    // extension read as one word. extension[0, 8) must be readable.
    int MatchKnown(const char* extension, size_t length, bool query, uint16_t method) const;

private:
    // Names of up to kShortName characters, lower-cased and packed into the
    // bytes of a word (first letter lowest, zeros after the last), each with
    // the answers of its first entry in the list.
    static constexpr size_t kShortName = 8;
    enum : uint8_t { kWithQuery = 1, kPost = 2, kOtherMethod = 4 };
    struct Slot {
        uint64_t name = 0;  // 0: empty
        uint8_t answers = 0;
    };

    void Assign(std::vector<FileType> types);
    // The answer for a short name packed as in Slot, or 0 when it has none.
    int Lookup(uint64_t name, uint8_t wanted) const;

    std::vector<FileType> types_;
    std::vector<Slot> slots_;  // open addressing, a power of two long
    unsigned shift_ = 64;      // hash >> shift_ is the first slot to try
    uint64_t stamp_ = 0;
};

// 1 when the URL names a page: with an extension (the text after the dot,
// possibly followed by the query), when the context's DocumentTypes list
// has it for this method (FileType_MatchExtension); without one, when the
// URL holds no "?". A null context has no document types.
int IsPageURL(const AnalysisContextBase* context, const char* url, const char* extension, uint16_t method);

ZAN_NAMESPACE_END
