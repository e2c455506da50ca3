/*
 * Applies a URL rewriting rule and moves it between memory and its settings section. ReadINI
 * passes the stored texts through the setters, which compile them into patterns; ApplyRule runs
 * those patterns over a URL and joins the part before the lead-in, the replacement and the part
 * from the trailer on. The match type decides how a text is compiled, or whether it is taken at
 * all, so a type has to be set before its text. ApplyRule reads match positions back from the
 * pattern members, so calls on one rule object must not overlap.
 */
#include "profile/qvURLReplacementProfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/StringHelpers.h"
#include "foundation/qvConfig.h"

ZAN_NAMESPACE_BEGIN

namespace {

struct TypeName {
    const char* name;
    int32_t type;
};

// Names as stored. The first name of a value is the one written, so type 0
// is written as the empty text; the second entry of type 0 is how it is
// shown.
constexpr TypeName kLeadinNames[] = {
    {"", 0},
    {"startOfString", 0},
    {"startOfFirstPattern", 1},
    {"endOfFirstPattern", 2},
    {"startOfLastPattern", 3},
    {"endOfLastPattern", 4},
};
constexpr TypeName kTrailerNames[] = {
    {"", 0},
    {"startOfNext", 0},
    {"endOfNext", 1},
    {"endOfString", 2},
};

// Takes the first row of the type. For type 0 that is the empty name when shown is false; when it
// is true, empty names are passed over and the second row answers. A type without a row, such as
// 5, gives null.
template <size_t N>
const char* FirstNameOf(const TypeName (&table)[N], int32_t type, bool shown) {
    for (const TypeName& entry : table)
        if (entry.type == type && !(shown && entry.name[0] == '\0')) return entry.name;
    return nullptr;
}

// A null name and an unknown one both give -1, so callers must test for >= 0 before using the
// result as a type.
template <size_t N>
int32_t TypeOf(const TypeName (&table)[N], const char* name) {
    if (!name) return -1;
    for (const TypeName& entry : table)
        if (AsciiCompareNoCase(entry.name, name) == 0) return entry.type;
    return -1;
}

std::string SectionOf(int index) {
    char section[48];
    std::snprintf(section, sizeof section, "URLReplacementProfile%d", index);
    return section;
}

// Looks at the first character alone: "yes" and "Y" are on, while "1", "true" and an empty value
// are off.
bool StartsWithY(const std::string& value) { return !value.empty() && (value[0] == 'Y' || value[0] == 'y'); }

// The array is taken by reference so that sizeof gives 256 and not the size of a pointer. A text
// of 255 characters fits with its terminator; one of 256 leaves the old value whole instead of
// being cut.
void CopyIfShorter(char (&field)[qvURLReplacementProfile::kTextSize], const char* text) {
    if (!text) return;
    size_t length = std::strlen(text);
    if (length >= sizeof field) return;
    std::memcpy(field, text, length + 1);
}

}  // namespace

const char* qvURLReplacementProfile::StoredLeadinName(int32_t type) { return FirstNameOf(kLeadinNames, type, false); }
const char* qvURLReplacementProfile::StoredTrailerName(int32_t type) {
    return FirstNameOf(kTrailerNames, type, false);
}
const char* qvURLReplacementProfile::LeadinName(int32_t type) { return FirstNameOf(kLeadinNames, type, true); }
const char* qvURLReplacementProfile::TrailerName(int32_t type) { return FirstNameOf(kTrailerNames, type, true); }
int32_t qvURLReplacementProfile::LeadinTypeOf(const char* name) { return TypeOf(kLeadinNames, name); }
int32_t qvURLReplacementProfile::TrailerTypeOf(const char* name) { return TypeOf(kTrailerNames, name); }

void qvURLReplacementProfile::SetGateString(const char* text) { Gate.Compile(text); }

void qvURLReplacementProfile::SetLeadinMatchType(int32_t type) {
    if (type < kStartOfString || type > kEndOfLastPattern) return;
    LeadinMatchType = type;
    // The same text needs a different pattern for the first and the last occurrence, so a switch
    // from type 1 to type 3 has to compile it again before ApplyRule can read group 1.
    SetLeadinString(Leadin.GetText());
}

void qvURLReplacementProfile::SetLeadinString(const char* text) {
    switch (LeadinMatchType) {
        case kStartOfFirstPattern:
        case kEndOfFirstPattern:
            Leadin.Compile(text);
            break;
        case kStartOfLastPattern:
        case kEndOfLastPattern:
            Leadin.CompileContains(text, 1);
            break;
        default:
            break;
    }
}

void qvURLReplacementProfile::SetTrailerMatchType(int32_t type) {
    if (type < kStartOfNext || type > kEndOfString) return;
    TrailerMatchType = type;
    SetTrailerString(Trailer.GetText());
}

void qvURLReplacementProfile::SetTrailerString(const char* text) {
    if (TrailerMatchType == kStartOfNext || TrailerMatchType == kEndOfNext) Trailer.Compile(text);
}

void qvURLReplacementProfile::SetReplacementString(const char* text) { CopyIfShorter(ReplacementString, text); }

void qvURLReplacementProfile::SetTestURL(const char* text) { CopyIfShorter(TestURL, text); }

bool qvURLReplacementProfile::ReadINI(qvConfig* config, int index) {
    if (!config) return false;
    const std::string section = SectionOf(index);
    auto text = [&](const char* key, const char* fallback) { return config->GetString(key, fallback, section); };

    if (!header_.ReadINI(config, section)) return false;
    if (config->GetInt("ProfileVersion", 0, section) == 0) return false;
    UseGateString = StartsWithY(text("UseGateString", "N"));
    // Empty values are skipped here and below, so a rule that already holds texts keeps them; read
    // into a fresh rule to get the section alone.
    if (std::string gate = text("GateString", ""); !gate.empty()) SetGateString(gate.c_str());
    // The type goes in before the text: a fresh rule has type 0, under which SetLeadinString would
    // drop the text. An unknown name leaves the type as it was.
    if (int32_t type = LeadinTypeOf(text("LeadinMatchType", "").c_str()); type >= 0) SetLeadinMatchType(type);
    if (std::string leadin = text("LeadinString", ""); !leadin.empty()) SetLeadinString(leadin.c_str());
    if (int32_t type = TrailerTypeOf(text("TrailerMatchType", "").c_str()); type >= 0) SetTrailerMatchType(type);
    if (std::string trailer = text("TrailerString", ""); !trailer.empty()) SetTrailerString(trailer.c_str());
    if (std::string replacement = text("ReplacementString", ""); !replacement.empty())
        SetReplacementString(replacement.c_str());
    if (std::string sample = text("TestURL", ""); !sample.empty()) SetTestURL(sample.c_str());
    UseToTrackSession = StartsWithY(text("UseToTrackSession", "N"));
    return true;
}

bool qvURLReplacementProfile::WriteINI(qvConfig* config, int index) {
    if (!config) return false;
    const std::string section = SectionOf(index);
    if (!header_.WriteINI(config, section)) return false;
    // Must stay nonzero, because ReadINI refuses a section whose version is 0.
    if (!config->SetInt("ProfileVersion", 1, section)) return false;
    config->SetString("UseGateString", UseGateString ? "Y" : "N", section);
    config->SetString("GateString", Gate.GetText(), section);
    config->SetString("LeadinMatchType", StoredLeadinName(LeadinMatchType), section);
    config->SetString("LeadinString", Leadin.GetText(), section);
    config->SetString("TrailerMatchType", StoredTrailerName(TrailerMatchType), section);
    config->SetString("TrailerString", Trailer.GetText(), section);
    config->SetString("ReplacementString", ReplacementString, section);
    config->SetString("UseToTrackSession", UseToTrackSession ? "Y" : "N", section);
    config->SetString("TestURL", TestURL, section);
    return true;
}

bool qvURLReplacementProfile::ApplyRule(const char* url, char* out, int outSize, char* session, int sessionSize) {
    if (session && sessionSize > 0) session[0] = '\0';
    if (!url) return false;
    // With the flag on but no gate text held, the test is skipped and the rule goes on.
    if (UseGateString && Gate.GetText()[0] != '\0' && !Gate.Match(url)) return false;

    // The lead-in point and where the trailer is looked for.
    const char* leadin = url;
    const char* searchFrom = url;
    switch (LeadinMatchType) {
        case kStartOfFirstPattern:
        case kEndOfFirstPattern:
            if (!Leadin.Match(url)) return false;
            leadin = LeadinMatchType == kStartOfFirstPattern ? Leadin.MatchStart(0) : Leadin.MatchEnd(0);
            // The trailer search starts behind the whole match even when the stretch begins at its
            // start. In "/shop/cart.jsp;jsessionid=ABC123?item=5" the lead-in starts at 14, the
            // search at 26, and a "?" trailer is found at 32.
            searchFrom = Leadin.MatchEnd(0);
            break;
        case kStartOfLastPattern:
        case kEndOfLastPattern:
            // Group 1 of the last-occurrence form is the last occurrence.
            if (!Leadin.Match(url) || !Leadin.MatchStart(1)) return false;
            leadin = LeadinMatchType == kStartOfLastPattern ? Leadin.MatchStart(1) : Leadin.MatchEnd(1);
            searchFrom = Leadin.MatchEnd(1);
            break;
        default:
            break;
    }
    if (!leadin || !searchFrom) return false;

    const char* trailer = nullptr;
    if (TrailerMatchType == kEndOfString) {
        trailer = url + std::strlen(url);
    } else {
        if (!Trailer.Match(searchFrom)) return false;
        trailer = TrailerMatchType == kStartOfNext ? Trailer.MatchStart(0) : Trailer.MatchEnd(0);
        if (!trailer) return false;
    }
    // Keeps trailer - leadin from being negative, which the casts to size_t below would turn into
    // a huge length.
    if (trailer < leadin) trailer = leadin;

    // The session id is handed over before the size test, so it is there even
    // when the rewritten URL does not fit.
    if (session && sessionSize > 0) {
        size_t length = std::min(static_cast<size_t>(trailer - leadin), static_cast<size_t>(sessionSize - 1));
        std::memcpy(session, leadin, length);
        session[length] = '\0';
    }

    size_t head = static_cast<size_t>(leadin - url);
    size_t replacement = std::strlen(ReplacementString);
    size_t tail = std::strlen(trailer);
    // The 1 is for the terminator: 14 characters of head, no replacement and a tail of 7 need
    // outSize 22. This is the one failure that writes to out; the earlier returns leave it
    // untouched, so callers must check the result before reading it.
    if (!out || outSize <= 0 || head + replacement + tail + 1 > static_cast<size_t>(outSize)) {
        if (out && outSize > 0) out[0] = '\0';
        return false;
    }
    std::memcpy(out, url, head);
    std::memcpy(out + head, ReplacementString, replacement);
    std::memcpy(out + head + replacement, trailer, tail + 1);
    return true;
}

ZAN_NAMESPACE_END
