// What ClassifyHit wrote lately for raw URLs (as logged: neither replaced nor
// translated) of hits on the context's own site: szURL, szURLLower and where
// the path, the extension and the query start in them. Such a URL is rebuilt
// from its raw text, the context's site and its default pages alone; the
// site is made once per context, and the memo forgets everything when the
// default page list is replaced. Two slots for each hash of the raw URL: a
// URL is kept in its first, and the URL it finds there moves to that one's
// second. A slot also keeps whether its URL is a page, for a
// POST and for any other method, as the document types answered (the memo
// forgets those answers when the types list changes). The context owns it (webanalysis/AnalysisContext.h);
// webanalysis/HitClassifier.cpp fills and reads it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Flavor.h"

struct FilterString;

ZAN_NAMESPACE_BEGIN

struct RebuiltURLMemo {
    static constexpr size_t kSlotBits = 10;
    static constexpr size_t kKeySize = 96;    // the longest raw URL kept
    static constexpr size_t kTextSize = 128;  // the longest rebuilt URL kept, with its NUL
    static constexpr uint16_t kNone = 0xFFFF;
    struct Slot {
        uint16_t keyLength = 0;  // 0: empty (an empty raw URL is never kept)
        uint16_t textLength = 0;
        uint16_t pathAt = 0;
        uint16_t extensionAt = kNone;
        uint16_t queryAt = kNone;
        uint16_t extensionLength = 0;
        uint8_t pageAnswers = 0;  // kPostKnown | kPostPage | kOtherKnown | kOtherPage
        uint64_t keyHash = 0;     // the hash of key, which picked the slot
        char key[kKeySize];
        char text[kTextSize];
        char lower[kTextSize];
    };
    enum : uint8_t { kPostKnown = 1, kPostPage = 2, kOtherKnown = 4, kOtherPage = 8 };
    const FilterString* defaultPages = nullptr;
    uint64_t documentTypesStamp = 0;  // the types list's stamp the answers are of
    Slot slots[size_t{1} << kSlotBits];
};

ZAN_NAMESPACE_END
