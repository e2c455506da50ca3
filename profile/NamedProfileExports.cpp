// The C interface of profile ids and URL replacements
// (include/zanthor/NamedProfiles.h): each export checks its arguments and
// calls the classes; nothing throws past it.
#include <cstring>
#include <new>
#include <string>

#include "foundation/Flavor.h"
#include "platform/qvui/SuiteLibrary.h"
#include "profile/URLReplacement.h"
#include "profile/qvProfileHeader.h"
#include "qv/ExportGuard.h"
#include "zanthor/NamedProfiles.h"

// The header exists only to produce the id, which is returned by value. 0 is the answer when the
// guarded call fails.
uint64_t ZAN_ProfileID_New(void) {
    return qv::Guarded(uint64_t{0}, [] {
        zan::qvProfileHeader header;
        header.NewID();
        return header.GetID();
    });
}

char* ZAN_ProfileID_ToText(uint64_t id, char* out) {
    // No size is passed, so out must have room for everything IDToText writes. The result is out
    // itself, or null on failure.
    if (!out) return nullptr;
    return qv::Guarded(static_cast<char*>(nullptr), [&] {
        zan::qvProfileHeader header;
        header.SetID(id);
        header.IDToText(out);
        return out;
    });
}

uint64_t ZAN_ProfileID_FromText(const char* text) {
    return qv::Guarded(uint64_t{0}, [&] { return zan::qvProfileHeader::IDOfText(text); });
}

// A plain range test against the lowest valid id; it does not tell whether a profile with that id
// exists.
int32_t ZAN_ProfileID_IsValid(uint64_t id) {
    return qv::Guarded(0, [&] { return id >= zan::qvProfileHeader::kFirstValidID ? 1 : 0; });
}

#if !ZAN_FLAVOR_STREAM

namespace {

// The cast cannot detect a wrong pointer: list must be a handle that came from
// ZAN_URLReplacement_Load, or null where the function allows it.
zan::qvURLReplacementList* ListOf(void* list) { return static_cast<zan::qvURLReplacementList*>(list); }

}  // namespace

char* ZAN_URLReplacement_GetFilePath(int32_t predefined, char* out, int32_t size) {
    if (!out || size <= 0) return out;
    // Emptied first, so a failure or a path that is too long leaves an empty text and never a
    // cut-off path.
    out[0] = '\0';
    qv::Guarded([&] {
        std::string path = zan::URLReplacementFilePath(predefined != 0);
        // Strictly less, to leave room for the NUL: with size 10 a path of 9 characters is copied
        // and one of 10 is not.
        if (path.size() < static_cast<size_t>(size)) std::memcpy(out, path.c_str(), path.size() + 1);
    });
    return out;
}

void* ZAN_URLReplacement_Load(int32_t predefined, int32_t* loaded) {
    // Set before the guarded part, so that it also reads 0 when loading throws.
    if (loaded) *loaded = 0;
    return qv::Guarded(static_cast<void*>(nullptr), [&]() -> void* {
        zan::qvURLReplacementList* list = nullptr;
        bool ok = predefined ? zan::URLReplacement_LoadPredefined(&list) : zan::URLReplacement_Load(&list);
        if (loaded) *loaded = ok ? 1 : 0;
        // Returned whether or not loading succeeded. The caller looks at loaded for success and
        // has to free any list it gets, even when loaded is 0.
        return list;
    });
}

void ZAN_URLReplacement_Free(void* list) {
    qv::Guarded([&] { zan::URLReplacement_Free(ListOf(list)); });
}

int32_t ZAN_URLReplacement_Count(void* list) {
    return qv::Guarded(0, [&] { return zan::URLReplacement_Count(ListOf(list)); });
}

int32_t ZAN_URLReplacement_GetRule(void* list, int32_t index, ZanURLReplacementRule* out) {
    zan::qvURLReplacementList* rules = ListOf(list);
    // A 0 from this test leaves out untouched, while a failure inside the guarded part can leave
    // it partly filled. Callers should use the record only after a 1.
    if (!rules || !out || index < 0 || static_cast<size_t>(index) >= rules->size()) return 0;
    return qv::Guarded(0, [&] {
    zan::qvURLReplacementProfile& rule = (*rules)[static_cast<size_t>(index)];
    using Rule = zan::qvURLReplacementProfile;
    // Clears the whole record first, so the bytes behind the shorter texts are zero and not left
    // from an earlier rule.
    std::memset(out, 0, sizeof *out);
    out->ProfileID = rule.Header().GetID();
    rule.Header().IDToText(out->IDText);
    QVUI_BufCopy(out->ProfileName, rule.Header().GetName(), sizeof out->ProfileName);
    out->UseGateString = rule.GetUseGateString() ? 1 : 0;
    out->UseToTrackSession = rule.GetUseToTrackSession() ? 1 : 0;
    out->LeadinMatchType = rule.GetLeadinMatchType();
    out->TrailerMatchType = rule.GetTrailerMatchType();
    const char* leadinName = Rule::LeadinName(rule.GetLeadinMatchType());
    const char* trailerName = Rule::TrailerName(rule.GetTrailerMatchType());
    // A match type may have no name, in which case the pointer is null; an empty text is copied in
    // its place.
    QVUI_BufCopy(out->LeadinMatchName, leadinName ? leadinName : "", sizeof out->LeadinMatchName);
    QVUI_BufCopy(out->TrailerMatchName, trailerName ? trailerName : "", sizeof out->TrailerMatchName);
    QVUI_BufCopy(out->GateString, rule.GetGateString(), sizeof out->GateString);
    QVUI_BufCopy(out->LeadinString, rule.GetLeadinString(), sizeof out->LeadinString);
    QVUI_BufCopy(out->TrailerString, rule.GetTrailerString(), sizeof out->TrailerString);
    QVUI_BufCopy(out->ReplacementString, rule.GetReplacementString(), sizeof out->ReplacementString);
    QVUI_BufCopy(out->TestURL, rule.GetTestURL(), sizeof out->TestURL);
    return 1;
    });
}

void ZAN_URLReplacement_Select(void* list, FilterString* include) {
    qv::Guarded([&] { zan::URLReplacement_Select(ListOf(list), include); });
}

int32_t ZAN_URLReplacement_Apply(void* list, const char* url, char* out, int32_t outSize, char* session,
                                 int32_t sessionSize) {
    if (!url || !out || outSize <= 0) return 0;
    return qv::Guarded(0, [&] {
        // Shifts the index, which counts from 0, to a number counting from 1: the first rule gives
        // 1 and the third gives 3. That keeps 0 free for rejected arguments and for a failure
        // inside the guard.
        return zan::URLReplacement_ApplyIndex(ListOf(list), url, out, outSize, session, sessionSize) + 1;
    });
}

#endif
