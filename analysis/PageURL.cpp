/*
 * Decides whether a URL counts as a page, judging by its extension, request method and query.
 * Assign turns a list of file types into an open-addressed hash table that holds, for each short
 * name, precomputed answers for three kinds of request. Match and MatchKnown pack an extension
 * into the same 64-bit key and probe that table through Lookup, while longer extensions go to
 * FileType_MatchExtension over the full list. IsPageURL uses the context's table, or just the
 * query when there is no extension.
 */
#include "analysis/PageURL.h"

#include <bit>
#include <cstring>

#include "analysis/AnalysisContextBase.h"
#include "foundation/FileType.h"
#include "foundation/UniqueNumber.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The product's high bits are the well-mixed ones, so callers shift right by shift_ to get a slot
// index.
uint64_t SlotHash(uint64_t name) { return name * 0x9E3779B97F4A7C15ull; }

}  // namespace

void FileTypeList::Assign(std::vector<FileType> types) {
    types_ = std::move(types);
    stamp_ = NewUniqueNumber();
    slots_.clear();
    // A shift by 64 is undefined for a 64-bit value, so matching must test slots_.empty() before
    // it calls Lookup.
    shift_ = 64;
    size_t shortNames = 0;
    for (const FileType& type : types_) {
        const size_t length = strnlen(type.Name, sizeof type.Name);
        if (length > 0 && length <= kShortName) ++shortNames;
    }
    if (shortNames == 0) return;
    // At most half the slots in use keeps the probes short.
    size_t room = 16;
    unsigned bits = 4;
    // Nine short names need 18 slots, so room becomes 32, bits 5 and shift_ 59.
    while (room < 2 * shortNames) {
        room *= 2;
        ++bits;
    }
    slots_.assign(room, Slot{});
    shift_ = 64 - bits;
    for (const FileType& type : types_) {
        const size_t length = strnlen(type.Name, sizeof type.Name);
        if (length == 0 || length > kShortName) continue;
        // The first character lands in the lowest byte: "PHP" becomes 0x706870. Zero marks a free
        // slot, which is why empty names are skipped.
        uint64_t name = 0;
        for (size_t i = 0; i < length; ++i)
            name |= uint64_t{static_cast<uint8_t>(qv::text::AsciiLower(type.Name[i]))} << (8 * i);
        uint8_t answers = 0;
        if (FileType_Accepts(type, true, 0)) answers |= kWithQuery;
        if (FileType_Accepts(type, false, 2)) answers |= kPost;
        if (FileType_Accepts(type, false, 0)) answers |= kOtherMethod;
        // The first entry of a name decides; later ones are never reached.
        for (size_t i = SlotHash(name) >> shift_;; i = (i + 1) & (room - 1)) {
            if (slots_[i].name == name) break;
            if (slots_[i].name == 0) {
                slots_[i] = Slot{name, answers};
                break;
            }
        }
    }
}

int FileTypeList::Match(const char* extension, uint16_t method) const {
    if (!extension) return 0;
    // The extension ends at the text's end or at a query's '?'.
    uint64_t name = 0;
    size_t length = 0;
    char next = extension[0];
    while (next != '\0' && next != '?') {
        if (length == kShortName) return FileType_MatchExtension(extension, types_.size(), types_.data(), method);
        name |= uint64_t{static_cast<uint8_t>(qv::text::AsciiLower(next))} << (8 * length);
        next = extension[++length];
    }
    if (length == 0 || slots_.empty()) return 0;
    // A query outranks the method, so a method 2 request with '?' tests kWithQuery.
    return Lookup(name, next == '?' ? kWithQuery : method == 2 ? kPost : kOtherMethod);
}

int FileTypeList::MatchKnown(const char* extension, size_t length, bool query, uint16_t method) const {
    if (length > kShortName) return FileType_MatchExtension(extension, types_.size(), types_.data(), method);
    if (length == 0 || slots_.empty()) return 0;
    uint64_t name = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes are read whatever the length, so the caller must keep that many readable
        // from extension.
        std::memcpy(&name, extension, 8);
        // The bytes past the extension are masked off before they are
        // lower-cased.
        name = qv::text::AsciiLower8(name & (~0ull >> (8 * (kShortName - length))));
    } else {
        for (size_t i = 0; i < length; ++i)
            name |= uint64_t{static_cast<uint8_t>(qv::text::AsciiLower(extension[i]))} << (8 * i);
    }
    return Lookup(name, query ? kWithQuery : method == 2 ? kPost : kOtherMethod);
}

int FileTypeList::Lookup(uint64_t name, uint8_t wanted) const {
    const size_t mask = slots_.size() - 1;
    // The probe ends because at least half the slots are free.
    for (size_t i = SlotHash(name) >> shift_;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.name == name) return (slot.answers & wanted) != 0;
        if (slot.name == 0) return 0;
    }
}

int IsPageURL(const AnalysisContextBase* context, const char* url, const char* extension, uint16_t method) {
    if (extension && *extension) {
        if (!context) return 0;
        return context->documentTypes.Match(extension, method);
    }
    // A null url also gives 1.
    return url && std::strchr(url, '?') ? 0 : 1;
}

ZAN_NAMESPACE_END
