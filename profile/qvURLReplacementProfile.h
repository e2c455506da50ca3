// One URL-replacement rule: it finds a stretch of a hit's URL between a
// lead-in point and a trailer point and puts a fixed replacement text in its
// place, for example to cut the session id a server writes into its URLs out
// of them, so that one page counts as one page. The removed stretch can be
// handed over as the visitor's session id.
//
// Where the stretch begins (LeadinMatchType):
//   0 startOfString        the start of the URL
//   1 startOfFirstPattern  the start of the first match of the lead-in text
//   2 endOfFirstPattern    the end of that match
//   3 startOfLastPattern   the start of the last occurrence of the lead-in text
//   4 endOfLastPattern     the end of that occurrence
// The trailer is looked for after the lead-in match (from the start of the
// URL for type 0). Where the stretch ends (TrailerMatchType):
//   0 startOfNext  the start of the first match of the trailer text
//   1 endOfNext    the end of that match
//   2 endOfString  the end of the URL
//
// The gate, lead-in and trailer texts are qvURLReplacementPatterns: '|'
// separates alternatives, every other character stands for itself, and case
// is ignored. A text is held only while its pattern is compiled, so a text
// that does not compile is dropped and a rule that needs it never applies.
//
// A rule is one section of the settings file (see URLReplacement.h). Rules
// are copied by value; a copy compiles its own patterns.
#pragma once

#include <cstdint>

#include "common/qvPattern.h"
#include "foundation/Flavor.h"
#include "profile/qvProfileHeader.h"

ZAN_NAMESPACE_BEGIN

class qvConfig;

class qvURLReplacementProfile {
public:
    enum LeadinType : int32_t {
        kStartOfString = 0,
        kStartOfFirstPattern = 1,
        kEndOfFirstPattern = 2,
        kStartOfLastPattern = 3,
        kEndOfLastPattern = 4,
    };
    enum TrailerType : int32_t {
        kStartOfNext = 0,
        kEndOfNext = 1,
        kEndOfString = 2,
    };
    static constexpr int kTextSize = 256;

    // Both flags off, both types 0, every text empty.
    qvURLReplacementProfile() = default;

    qvProfileHeader& Header() { return header_; }
    const qvProfileHeader& Header() const { return header_; }

    // Compiles the gate text (a text that does not compile leaves no gate).
    void SetGateString(const char* text);
    void SetUseGateString(bool on) { UseGateString = on; }
    // Stores a type 0 to 4 (any other is ignored), then compiles the current
    // lead-in text in the form the type needs.
    void SetLeadinMatchType(int32_t type);
    // Types 1 and 2: compiles text; types 3 and 4: compiles it in the form
    // that finds the last occurrence; type 0: nothing changes (the lead-in
    // keeps what it holds).
    void SetLeadinString(const char* text);
    // Stores a type 0 to 2 (any other is ignored), then SetTrailerString with
    // the current trailer text.
    void SetTrailerMatchType(int32_t type);
    // Types 0 and 1: compiles text; type 2: nothing changes.
    void SetTrailerString(const char* text);
    // Copied when shorter than kTextSize characters, ignored otherwise.
    void SetReplacementString(const char* text);
    void SetTestURL(const char* text);
    void SetUseToTrackSession(bool on) { UseToTrackSession = on; }

    bool GetUseGateString() const { return UseGateString; }
    bool GetUseToTrackSession() const { return UseToTrackSession; }
    int32_t GetLeadinMatchType() const { return LeadinMatchType; }
    int32_t GetTrailerMatchType() const { return TrailerMatchType; }
    const char* GetGateString() const { return Gate.GetText(); }
    const char* GetLeadinString() const { return Leadin.GetText(); }
    const char* GetTrailerString() const { return Trailer.GetText(); }
    const char* GetReplacementString() const { return ReplacementString; }
    // A sample URL kept for the user; rewriting never uses it.
    const char* GetTestURL() const { return TestURL; }

    // Reads the section "URLReplacementProfile<index>". False when the header
    // has no name or "ProfileVersion" is missing or 0 (the rule is then not
    // to be used); a lead-in or trailer type name that is not known reads as
    // type 0.
    bool ReadINI(qvConfig* config, int index);
    // Writes the section "URLReplacementProfile<index>": the header (a rule
    // without a valid id gets one first), "ProfileVersion" = 1, then the
    // rule's keys. False when the header or the version cannot be stored.
    bool WriteINI(qvConfig* config, int index);

    // Rewrites url into out (room for outSize bytes): the URL up to the
    // lead-in point, the replacement text, the URL from the trailer point on.
    // The session output, when given, is cleared first and then receives the
    // replaced stretch (at most sessionSize - 1 characters), even when the
    // result does not fit. False when the gate, lead-in or trailer does not
    // match or the result with its terminator does not fit (out is then
    // empty). out must not overlap url. Allocates nothing.
    bool ApplyRule(const char* url, char* out, int outSize, char* session, int sessionSize);

    // The name a type is stored under (the empty text for type 0, which is
    // how type 0 is written) and the name it is shown with; null for a type
    // outside the table.
    static const char* StoredLeadinName(int32_t type);
    static const char* StoredTrailerName(int32_t type);
    static const char* LeadinName(int32_t type);
    static const char* TrailerName(int32_t type);
    // The type of a stored name (without regard to case), or -1 for a name
    // that is not in the table. The empty name is type 0.
    static int32_t LeadinTypeOf(const char* name);
    static int32_t TrailerTypeOf(const char* name);

private:
    qvProfileHeader header_;
    bool UseGateString = false;
    bool UseToTrackSession = false;
    int32_t LeadinMatchType = kStartOfString;
    int32_t TrailerMatchType = kStartOfNext;
    char ReplacementString[kTextSize] = {};
    char TestURL[kTextSize] = {};
    qv::qvURLReplacementPattern Gate;
    qv::qvURLReplacementPattern Leadin;
    qv::qvURLReplacementPattern Trailer;
};

ZAN_NAMESPACE_END
