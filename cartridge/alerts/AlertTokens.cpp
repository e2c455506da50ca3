/*
 * Copies a monitor's state into plain values and puts them into texts in two ways. For alerts,
 * TakeAlertFacts fills an AlertFacts, AlertTokenList turns it into entries, and ExpandAlertTokens
 * looks them up while building a string that grows as needed. For recovery commands,
 * ExpandRecoveryCommand reads the profile directly and fills a caller's buffer of fixed size. Both
 * scanners write the first percent sign of a run and take it back when a second one follows.
 */
#include "cartridge/alerts/AlertTokens.h"

#include <cstring>
#include <ctime>
#include <mutex>

#include "cartridge/alerts/RecoverySettings.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/MonitorStatus.h"

namespace qvm {
namespace {

// The longest token name that can match.
constexpr size_t kMaxTokenName = 255;

// Changes ASCII letters only, so the result does not depend on the locale and bytes above 127 pass
// through as they are.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Upper(c);
    return out;
}

// Writes exactly two digits and no terminator: 7 gives "07", and of a larger value only the last
// two digits remain.
void Two(char* at, int value) {
    at[0] = static_cast<char>('0' + (value / 10) % 10);
    at[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

AlertFacts TakeAlertFacts(const MonitorStatus& record, int state) {
    AlertFacts facts;
    // Any state other than 1 counts as down.
    facts.Up = state == 1;
    {
        // The mutex is not recursive, so the caller must not hold record.Lock. The lock ends with
        // this block, before the profile is read.
        std::lock_guard<std::mutex> fields(record.Lock);
        facts.Host = record.Host;
        facts.Port = record.Port;
        facts.StateTime = static_cast<uint32_t>(record.StateSinceTime);
        facts.EventTime = static_cast<uint32_t>(record.EventTime);
        facts.EventName = record.EventText;
        facts.EventMessage = record.EventMessage;
        facts.StatusText = record.StatusText;
        facts.DisplayState = record.DisplayState;
    }
    if (const MonitorProfile* profile = record.Profile.get()) {
        facts.ProfileDesc = profile->GetDescription();
        facts.ProfileID = profile->ProfileID;
        if (const MonitorSettings* settings = profile->GetSettings()) facts.TypeName = settings->GetTypeName();
        // Without recovery settings both counters keep their default of 0.
        if (const RecoverySettings* recovery = profile->Recovery.get()) {
            facts.RecoveryStage = recovery->LastRecoveryAction;
            facts.RecoveryAttempt = recovery->LastRecoveryActionAttempt;
        }
    }
    return facts;
}

std::string AlertTimeText(uint32_t secondsSince1970) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t t = static_cast<time_t>(secondsSince1970);
    struct tm local {};
    if (!localtime_r(&t, &local)) return "Thu Jan 01 00:00:00 1970";
    // Written field by field: no locale, and a two-digit day.
    char text[25] = "Www Mmm dd hh:mm:ss yyyy";
    // The placeholder text already holds the blanks and colons; each write replaces only the
    // letters at its fixed offset.
    std::memcpy(text, kDays[local.tm_wday % 7], 3);
    std::memcpy(text + 4, kMonths[local.tm_mon % 12], 3);
    Two(text + 8, local.tm_mday);
    Two(text + 11, local.tm_hour);
    Two(text + 14, local.tm_min);
    Two(text + 17, local.tm_sec);
    const int year = local.tm_year + 1900;
    // The year goes in as two pairs: 1980 gives "19" at offset 20 and "80" at offset 22.
    Two(text + 20, (year / 100) % 100);
    Two(text + 22, year % 100);
    return std::string(text, 24);
}

AlertTokenList::AlertTokenList(const AlertFacts& f) {
    entries_ = {
        "PROFILE_DESC:" + f.ProfileDesc,
        "HOST_NAME:" + f.Host,
        "MONITOR_DEVICE:" + f.Host,
        "MONITOR_TYPE:" + f.TypeName,
        "PORT:" + std::to_string(f.Port),
        std::string("MONITOR_STATE:") + (f.Up ? "UP" : "DOWN"),
        "MONITOR_STATE_TIME:" + AlertTimeText(f.StateTime),
        "MONITOR_EVENT:" + f.EventName,
        "MONITOR_EVENT_TIME:" + AlertTimeText(f.EventTime),
        "MONITOR_EVENT_MESSAGE:" + f.EventMessage,
        "RECOVERY_STAGE:" + std::to_string(f.RecoveryStage),
        "RECOVERY_ATTEMPT:" + std::to_string(f.RecoveryAttempt),
    };
}

// The lambda releases the lock when it returns, before TakeAlertFacts locks the same mutex again.
// Holding it across the call would deadlock.
AlertTokenList::AlertTokenList(const MonitorStatus& record) : AlertTokenList(TakeAlertFacts(record, [&] {
    std::lock_guard<std::mutex> fields(record.Lock);
    return record.State == 1 ? 1 : 0;
}())) {}

const char* FindAlertToken(const AlertTokenList& list, std::string_view name) {
    for (const std::string& entry : list.entries()) {
        const size_t colon = entry.find(':');
        if (colon == std::string::npos) continue;
        // The whole name is compared, so MONITOR_STATE does not match the MONITOR_STATE_TIME
        // entry. An empty value gives a pointer to the terminator, not null, and the pointer lasts
        // only as long as the list.
        if (std::string_view(entry).substr(0, colon) == name) return entry.c_str() + colon + 1;
    }
    return nullptr;
}

// Scans once from left to right. With a port of 25, "on %%port%%" first writes "on %"; the second
// percent sign at index 4 removes that "%", the closing pair is found at index 9, PORT adds "25",
// and scanning goes on at index 11.
std::string ExpandAlertTokens(std::string_view t, const AlertTokenList& list) {
    std::string out;
    out.reserve(t.size() * 2);
    int percents = 0;
    size_t i = 0;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '\\') {
            // An escape ends a run of percent signs, so an escaped "%" is plain text and never
            // half of a token opener.
            percents = 0;
            if (i + 1 == t.size()) {
                out += '\\';
                ++i;
                continue;
            }
            const char next = t[i + 1];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
            i += 2;
        } else if (c == '%') {
            if (++percents == 1) {
                out += '%';
                ++i;
                continue;
            }
            // The second "%" of a run opens a token: the first one is taken
            // back, and the token runs to the next "%%".
            out.pop_back();
            const size_t close = t.find("%%", i + 1);
            if (close == std::string_view::npos) return out;
            const std::string text = UpperCase(t.substr(i + 1, close - (i + 1)));
            // The name ends at a single "%" inside the token, so "%%PORT%x%%" still looks up PORT.
            const std::string name = text.substr(0, text.find('%'));
            if (name.size() <= kMaxTokenName) {
                if (const char* value = FindAlertToken(list, name)) out += value;
            }
            i = close + 2;
            percents = 0;
        } else {
            percents = 0;
            out += c;
            ++i;
        }
    }
    return out;
}

int ExpandRecoveryCommand(const MonitorProfile& profile, const char* templateText, char* out, size_t size) {
    if (!out || size == 0) return 0;
    const std::string_view t = templateText ? templateText : "";
    // One byte is set aside for the terminator. n never passes limit, so limit - n in the helpers
    // below cannot wrap around.
    const size_t limit = size - 1;
    size_t n = 0;
    // Copies as much of text as fits.
    auto put = [&](std::string_view text) {
        const size_t k = std::min(text.size(), limit - n);
        std::memcpy(out + n, text.data(), k);
        n += k;
    };
    // A text value is written whole or not at all.
    auto putWhole = [&](std::string_view text) {
        // A value that does not fit is left out and the text after it still follows: with 5 bytes
        // free, a 6-character host name adds nothing. Numbers and unknown tokens go through put
        // and may be cut.
        if (text.size() <= limit - n) put(text);
    };
    const MonitorSettings* settings = profile.GetSettings();
    const RecoverySettings* recovery = profile.Recovery.get();
    int percents = 0;
    size_t i = 0;
    while (i < t.size() && n < limit) {
        const char c = t[i];
        if (c != '%') {
            percents = 0;
            out[n++] = c;
            ++i;
            continue;
        }
        if (++percents == 1) {
            out[n++] = '%';
            ++i;
            continue;
        }
        // percents is 2 only directly after a "%" was written, so out[n - 1] is that character. If
        // it had filled the buffer, the loop would have ended and the "%" would stay.
        --n;  // the first "%" of the pair belongs to the token
        const size_t close = t.find("%%", i + 1);
        if (close == std::string_view::npos) {
            put(UpperCase(t.substr(i - 1)));
            break;
        }
        // Starts at the first "%" and includes the closing pair, so "%%port%%" becomes "%%PORT%%"
        // and an unknown token can be copied out complete.
        const std::string token = UpperCase(t.substr(i - 1, close + 2 - (i - 1)));
        if (token == "%%PROFILE_DESC%%") {
            putWhole(profile.GetDescription());
        } else if (token == "%%HOST_NAME%%") {
            if (settings) putWhole(settings->GetHostName());
        } else if (token == "%%PORT%%") {
            put(std::to_string(settings ? settings->GetPort() : 0));
        } else if (token == "%%MONITOR_TYPE%%") {
            if (settings) putWhole(settings->GetTypeName());
        } else if (token == "%%RECOVERY_STAGE%%") {
            // Without recovery settings this writes 0 + 1, so the command gets "1".
            put(std::to_string((recovery ? recovery->LastRecoveryAction.load() : 0) + 1));
        } else if (token == "%%RECOVERY_ATTEMPT%%") {
            put(std::to_string((recovery ? recovery->LastRecoveryActionAttempt.load() : 0) + 1));
        } else {
            put(token);
        }
        i = close + 2;
        percents = 0;
    }
    out[n] = '\0';
    return 0;
}

}  // namespace qvm
