// The event log of this machine: the system journal, read entry by entry.
// The three logs the monitors know are journal entries by syslog facility:
// Security holds auth and authpriv, System kern, daemon, syslog and cron,
// Application everything else (also entries without a facility). An entry's
// source is its SYSLOG_IDENTIFIER, its type comes from PRIORITY (0 to 3
// Error, 4 Warning, 5 to 7 Information; none without a priority), its
// description is MESSAGE, its category the facility's name and its written
// time the entry's realtime stamp.
//
// Two backends: the system journal (sd-journal, this machine's entries only;
// SystemJournal.h, linked only where it is used) and a stand-in that reads the
// JSON lines `journalctl -o json` writes, for tests and for machines without
// journald (QUORVANE_JOURNAL_FILE names the file).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace qv::services {

enum EventLogKind : int {
    kApplicationLog = 0,
    kSecurityLog = 1,
    kSystemLog = 2,
};

// Event types: 1 Error, 2 Warning, 4 Information (8 and 16, the audit types,
// never come from the journal); 0 none.
int EventTypeOfPriority(int priority);
int EventLogOfFacility(int facility);
// "kern", "user", ..., "local7"; null for no facility (-1) or an unknown one.
const char* FacilityName(int facility);
// "Application", "Security", "System".
const char* EventLogName(int log);

// One entry. Its texts point into the reader and live until its next call.
struct JournalEntry {
    uint64_t RealtimeUsec = 0;  // microseconds since 1970
    int Facility = -1;          // -1: none
    int Priority = -1;          // -1: none
    std::string_view Identifier;
    std::string_view Message;
    bool HasMessage = false;
};

class JournalReader {
public:
    virtual ~JournalReader() = default;
    // Positions the reader before the first entry written at or after usec
    // (the entries after it in journal order follow). False on an error.
    virtual bool SeekRealtime(uint64_t usec) = 0;
    // Only entries of one of the identifiers given so far are wanted; the
    // reader may pass over others without returning them (a reader that
    // cannot filter returns every entry; the caller tests them anyway).
    virtual void WantIdentifier(std::string_view identifier) { (void)identifier; }
    // 1: *entry is the next entry; 0: no more entries; -1: the journal
    // cannot be read.
    virtual int Next(JournalEntry* entry) = 0;
    // Lines of a stand-in file that were not entries (skipped).
    virtual uint64_t Skipped() const { return 0; }
};

// The distinct sources (SYSLOG_IDENTIFIER) of each log, indexed by
// EventLogKind, of the entries from the start of the journal, at most `most`
// entries read. False when the journal cannot be read (the sets then hold
// what was read before).
bool CollectEventSources(JournalReader& reader, std::set<std::string> (&sources)[3], uint64_t most);

// The stand-in on a JSON-lines file (opened now, read block by block at each
// walk). Null, with *error set, when the file cannot be read.
std::unique_ptr<JournalReader> OpenJsonJournal(const std::string& path, std::string* error);

// The stand-in file named by QUORVANE_JOURNAL_FILE, or "".
std::string StandInJournalFile();

// Whether this machine has an event log to read: the stand-in is named, or
// journald runs (its socket exists) or has left journal files.
bool JournalAvailable();

}  // namespace qv::services
