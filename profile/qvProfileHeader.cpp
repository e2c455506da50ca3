/*
 * Makes the ids of named profiles, turns them into base-62 text and back, and moves a header
 * between memory and a configuration section. New ids come from one IDMaker per engine, which
 * joins clock time and a random number under a lock and remembers the numbers used in the latest
 * millisecond. Reading and writing share one repair path: an id below kFirstValidID is replaced
 * through NewIDNotIn, checked against the ids that ConfigProfileIDs gathers from the other
 * sections.
 */
#include "profile/qvProfileHeader.h"

#include <bitset>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "profile/AnalysisProfileFiles.h"
#include "foundation/Engine.h"
#include "foundation/StringHelpers.h"
#include "foundation/qvConfig.h"
#include "foundation/qvSyncLock.h"

ZAN_NAMESPACE_BEGIN

namespace {

// DigitValue computes the inverse of this order by arithmetic, so the two must change together; a
// new order would also give every stored id text another value.
constexpr char kDigits[] = "0123456789AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz";
constexpr const char* kIDKey = "ProfileID";
constexpr const char* kNameKey = "ProfileName";

// The value of a base-62 digit, or -1.
int DigitValue(char c) {
    // Upper case takes the even values from 10 and lower case the odd ones from 11: 'C' is 10 + 2
    // * 2 = 14 and 'c' is 15.
    if (c >= '0' && c <= '9') return c - '0';
    // Each letter: upper case, then the same letter in lower case.
    if (c >= 'A' && c <= 'Z') return 10 + 2 * (c - 'A');
    if (c >= 'a' && c <= 'z') return 11 + 2 * (c - 'a');
    return -1;
}

void ClockNow(uint32_t* seconds, uint16_t* milliseconds) {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A clock set before 1970 counts as 0; a negative remainder would otherwise become a large
    // unsigned number outside 0 to 999.
    if (ms < 0) ms = 0;
    *seconds = static_cast<uint32_t>(ms / 1000);
    *milliseconds = static_cast<uint16_t>(ms % 1000);
}

// Where new ids come from. The random numbers come from the system's random
// source, so two processes making ids in the same millisecond almost never
// draw the same number; within the process the ids of one millisecond are
// kept apart by remembering the numbers already drawn in it.
class IDMaker {
public:
    // The lock is held from reading the clock to marking the number, so two threads cannot draw
    // the same number for the same millisecond.
    uint64_t Make() {
        std::lock_guard<std::mutex> guard(mutex_);
        for (;;) {
            uint32_t seconds = 0;
            uint16_t milliseconds = 0;
            (sources_.now ? sources_.now : ClockNow)(&seconds, &milliseconds);
            // The time is part of the id, so a number used in another millisecond gives a
            // different id and the marks can start afresh.
            if (seconds != lastSeconds_ || milliseconds != lastMilliseconds_) {
                lastSeconds_ = seconds;
                lastMilliseconds_ = milliseconds;
                drawn_.reset();
            }
            if (drawn_.all()) continue;  // every number of this millisecond is taken: wait for the next
            // Redrawing ends only because the check above has made sure that at least one number
            // is still free.
            uint16_t random = Random();
            while (drawn_.test(random)) random = Random();
            drawn_.set(random);
            return qvProfileHeader::MakeID(seconds, random, milliseconds);
        }
    }

    void SetSources(const ProfileIDSources& sources) {
        std::lock_guard<std::mutex> guard(mutex_);
        sources_ = sources;
        lastSeconds_ = 0;
        // 0xFFFF lies outside the 0 to 999 that ClockNow gives, so the next call to Make sees a
        // new millisecond.
        lastMilliseconds_ = 0xFFFF;
        drawn_.reset();
    }

private:
    // Called from Make with mutex_ held. A handed-in source goes first, then the system device;
    // once fallback_ exists it is used from then on and the device is not tried again.
    uint16_t Random() {
        if (sources_.random) return sources_.random();
        if (!fallback_) {
            try {
                // Both opening the device and reading from it can throw, so both stand inside the
                // try block.
                if (!device_) device_ = std::make_unique<std::random_device>();
                return static_cast<uint16_t>((*device_)() & 0xFFFF);
            } catch (...) {
                // No system random source: a generator seeded from the clock,
                // the process and this object stands in.
                auto tick = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
                // The seed has 32 bits, so the upper half of the tick count is folded into the
                // lower half instead of being cut off.
                fallback_ = std::make_unique<std::mt19937>(
                    static_cast<uint32_t>(tick ^ (tick >> 32) ^ reinterpret_cast<uintptr_t>(this)));
            }
        }
        return static_cast<uint16_t>((*fallback_)() & 0xFFFF);
    }

    std::mutex mutex_;
    ProfileIDSources sources_;
    std::unique_ptr<std::random_device> device_;
    std::unique_ptr<std::mt19937> fallback_;
    uint32_t lastSeconds_ = 0;
    uint16_t lastMilliseconds_ = 0xFFFF;
    // One bit for each 16-bit number, set once that number is used in the millisecond remembered
    // above.
    std::bitset<0x10000> drawn_;
};

// The current engine's maker: the ids one engine makes are kept apart.
IDMaker& Maker() { return TheEngine().State<IDMaker>(); }

// The section a section argument names ("" = the current section).
std::string SectionName(const qvConfig& config, std::string_view section) {
    return std::string(section.empty() ? std::string_view(config.GetCurrentSection()) : section);
}

}  // namespace

// Clears the kept text as well, which SetID, IDFromText and NewID leave as it was until IDText is
// called again.
void qvProfileHeader::ClearID() {
    ProfileID = 0;
    IDTextCache[0] = '\0';
}

void qvProfileHeader::NewID() { ProfileID = Maker().Make(); }

// An id refused here stays marked as drawn in the maker, so the next round within the same
// millisecond brings a different one.
void qvProfileHeader::NewIDNotIn(const ProfileIDSet& taken) {
    do {
        NewID();
    } while (taken.count(ProfileID));
}

// Digits come out lowest first and need no reversing: 62 gives '0' for the remainder, then '1' for
// the quotient, hence "01". The id 0 skips the loop and leaves only the terminator.
char* qvProfileHeader::IDToText(char* buffer) const {
    uint64_t value = ProfileID;
    char* at = buffer;
    while (value != 0) {
        *at++ = kDigits[value % 62];
        value /= 62;
    }
    *at = '\0';
    return at;
}

const char* qvProfileHeader::IDText() {
    IDToText(IDTextCache);
    return IDTextCache;
}

// Runs from the last character to the first because the last is the most significant: "01" starts
// with 1, then gives 1 * 62 + 0 = 62.
uint64_t qvProfileHeader::IDOfText(const char* text) {
    if (!text) return 0;
    uint64_t value = 0;
    for (size_t i = std::strlen(text); i > 0; --i) {
        int digit = DigitValue(text[i - 1]);
        if (digit < 0) return 0;
        value = value * 62 + static_cast<uint64_t>(digit);  // wraps modulo 2^64
    }
    return value;
}

void qvProfileHeader::SetName(const char* name) {
    if (!name) return;
    size_t length = std::strlen(name);
    if (length >= kNameSize) return;
    std::memcpy(ProfileName, name, length + 1);
}

// SetName ignores null and overlong names, so in those cases the id is cleared but the previous
// name remains.
void qvProfileHeader::InitWithName(const char* name) {
    ClearID();
    SetName(name);
}

void qvProfileHeader::Reset() {
    ClearID();
    ProfileName[0] = '\0';
}

// A replacement id is set in this header only; the configuration keeps its old entry until
// WriteINI is called.
int qvProfileHeader::ReadINI(qvConfig* config, std::string_view section) {
    if (!config) return 0;
    std::string name = SectionName(*config, section);
    SetIDText(config->GetString(kIDKey, std::string(), name).c_str());
    if (!IsIDValid()) NewIDNotIn(ConfigProfileIDs(*config, name));
    SetName(config->GetString(kNameKey, std::string(), name).c_str());
    return ProfileName[0] != '\0';
}

int qvProfileHeader::WriteINI(qvConfig* config, std::string_view section) {
    if (!config) return 0;
    std::string name = SectionName(*config, section);
    // The section's own entry is left out of the check because it is about to be overwritten.
    if (!IsIDValid()) NewIDNotIn(ConfigProfileIDs(*config, name));
    char text[kIDTextSize];
    IDToText(text);
    // The name is not attempted when the id could not be stored; a newly made id stays in the
    // header even then.
    if (!config->SetString(kIDKey, text, name)) return 0;
    return config->SetString(kNameKey, ProfileName, name) ? 1 : 0;
}

void CollectProfileIDs(const FilterString* list, ProfileIDSet* ids) {
    if (!ids) return;
    for (const FilterString* entry = list; entry; entry = entry->Next) {
        if (!entry->Text) continue;
        uint64_t id = qvProfileHeader::IDOfText(entry->Text);
        // Unreadable texts come back as 0, so this one comparison drops them together with ids
        // that are too small.
        if (id >= qvProfileHeader::kFirstValidID) ids->insert(id);
    }
}

ProfileIDSet ConfigProfileIDs(const qvConfig& config, std::string_view except) {
    ProfileIDSet ids;
    // Held for the whole walk over the sections, until the function returns.
    qvSyncLockGuard lock(ConfigFileLock());
    for (const auto& [section, keys] : config.sections()) {
        // Lengths are compared first, so the copy of except is made just for sections of equal
        // length. An empty except leaves out no section.
        if (!except.empty() && section.size() == except.size() &&
            AsciiCompareNoCase(section.c_str(), std::string(except).c_str()) == 0)
            continue;
        auto found = keys.find(kIDKey);
        if (found == keys.end()) continue;
        uint64_t id = qvProfileHeader::IDOfText(found->second.c_str());
        if (id >= qvProfileHeader::kFirstValidID) ids.insert(id);
    }
    return ids;
}

char* GetAnalysisProfilePath(char* buffer, size_t size) {
    if (!buffer || size == 0) return buffer;
    buffer[0] = '\0';
    try {
        std::string folder = ProfileFolder();
        // Strictly smaller, to leave room for the terminator: a folder of 10 characters needs a
        // size of 11.
        if (folder.size() < size) std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    } catch (...) {
        buffer[0] = '\0';
    }
    return buffer;
}

void SetProfileIDSources(Engine& engine, const ProfileIDSources& sources) {
    engine.State<IDMaker>().SetSources(sources);
}

ZAN_NAMESPACE_END
