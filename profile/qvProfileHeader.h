// The header every named profile kind begins with (URL replacements, content
// groups, path profiles, query profiles, the commerce products, categories
// and campaigns): a 64-bit ProfileID that names the profile for its whole
// life, whatever it is renamed to, and the ProfileName users see. Analysis
// profiles refer to named profiles by id: their include lists hold id texts.
//
// An id made here holds the seconds since 1970 in its high 32 bits, a random
// number in bits 16 to 31 and the milliseconds (0 to 999) in the low 16 bits,
// so a later id is a larger one and rules ordered by id are in the order of
// their creation. Ids made by one process are all different, and a header
// that gets a new id while it is read from or written to a settings file
// never takes an id another profile of that file already has.
//
// Id texts are base-62, least significant digit first, with the digits
// "0123456789AaBbCc...Zz": 61 is "z", 62 is "01", the id 0 is the empty text
// and the largest id has 11 digits.
//
// Nothing is reported as an error: an unreadable or too small id read from a
// file is replaced by a new one, a name that is too long is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "foundation/Flavor.h"
#include "zanthor/Filters.h"

ZAN_NAMESPACE_BEGIN

class Engine;
class qvConfig;

// A set of ids, in their order as unsigned 64-bit numbers.
using ProfileIDSet = std::set<uint64_t>;

class qvProfileHeader {
public:
    static constexpr size_t kIDTextSize = 12;  // 11 digits and the terminator
    static constexpr size_t kNameSize = 64;    // 63 characters and the terminator
    // The smallest valid id: the high 32 bits must exceed 0xFFFF.
    static constexpr uint64_t kFirstValidID = uint64_t{1} << 48;

    // No id, empty name.
    qvProfileHeader() = default;

    // ProfileID := 0, the id text empty.
    void ClearID();
    // A new id from the clock and a random number, different from every id
    // this process made before.
    void NewID();
    // NewID, again until the id is not in taken.
    void NewIDNotIn(const ProfileIDSet& taken);
    // True when the high 32 bits of ProfileID exceed 0xFFFF.
    bool IsIDValid() const { return ProfileID >= kFirstValidID; }

    // Writes the base-62 text of ProfileID into buffer (at least kIDTextSize
    // bytes) and answers the position of its terminator.
    char* IDToText(char* buffer) const;
    // The base-62 text of ProfileID, kept in the header until the next call.
    const char* IDText();
    // ProfileID := the value of text; 0 when text is null or holds a
    // character that is not a base-62 digit (the empty text gives 0 too).
    // Texts of more than 11 digits wrap modulo 2^64. The kept text is not
    // changed. SetIDText is the same operation.
    void IDFromText(const char* text) { ProfileID = IDOfText(text); }
    void SetIDText(const char* text) { IDFromText(text); }

    void AssignID(const qvProfileHeader& other) { ProfileID = other.ProfileID; }
    bool IsSameID(const qvProfileHeader& other) const { return ProfileID == other.ProfileID; }
    uint64_t GetID() const { return ProfileID; }
    void SetID(uint64_t id) { ProfileID = id; }

    // Copies name when it is shorter than kNameSize characters; a longer
    // name (or null) is ignored and the old name stays.
    void SetName(const char* name);
    const char* GetName() const { return ProfileName; }
    // ClearID, then SetName(name).
    void InitWithName(const char* name);
    // ClearID and an empty name.
    void Reset();

    // Reads "ProfileID" and "ProfileName" of a section of the configuration
    // (the empty text names its current section). A missing, empty,
    // unreadable or too small id is replaced by a new one that no section of
    // the configuration holds. Answers 1 when the name is not empty, else 0
    // (loaders skip such profiles).
    int ReadINI(qvConfig* config, std::string_view section);
    // Writes "ProfileID" (base-62) and then "ProfileName" into a section;
    // a header without a valid id first gets a new one that no other section
    // of the configuration holds. Answers 1 when both were stored, else 0.
    int WriteINI(qvConfig* config, std::string_view section);

    // The value of an id text (see IDFromText).
    static uint64_t IDOfText(const char* text);
    // The id made at a time with a random number.
    static constexpr uint64_t MakeID(uint32_t seconds, uint16_t random, uint16_t milliseconds) {
        return (uint64_t{seconds} << 32) | (uint64_t{random} << 16) | milliseconds;
    }

private:
    uint64_t ProfileID = 0;
    char IDTextCache[kIDTextSize] = {};
    char ProfileName[kNameSize] = {};
};

// Adds every valid id written in the entries of list (entries with a null
// text or an invalid id are skipped) to ids.
void CollectProfileIDs(const FilterString* list, ProfileIDSet* ids);

// The valid ids of the "ProfileID" keys of every section of the
// configuration but the one named except (compared without regard to case).
ProfileIDSet ConfigProfileIDs(const qvConfig& config, std::string_view except = {});

// The folder of the analysis profiles (ending with '/') into buffer (room for
// size bytes) and answers buffer; a folder that does not fit gives the empty
// text, never a shortened path. The settings files of every
// named profile kind live in folders below it ("URLReplacement/Default.ini").
char* GetAnalysisProfilePath(char* buffer, size_t size);

// Where the new ids an engine makes take their time and random number (a
// test hands its stand-ins to its own engine): now() gives the seconds since
// 1970 and the milliseconds, random() a 16-bit random number. A null
// function restores the clock or the system's random source. The engine's
// memory of ids already made is forgotten.
struct ProfileIDSources {
    void (*now)(uint32_t* seconds, uint16_t* milliseconds) = nullptr;
    uint16_t (*random)() = nullptr;
};
void SetProfileIDSources(Engine& engine, const ProfileIDSources& sources);

ZAN_NAMESPACE_END
