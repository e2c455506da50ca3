/*
 * Turns new journal entries into alerts. A poll fixes its time window from the baseline and the
 * clock, reads and filters the entries, and only then raises the gathered matches one by one, each
 * with its recovery. LastEventTime links one poll to the next: the read advances it only after
 * running through to the end, so a failed read raises nothing and its entries come up again.
 */
#include "cartridge/engine/EventLogProbe.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/EventRecord.h"
#include "cartridge/engine/MonitorPass.h"
#include "cartridge/engine/MonitorStatus.h"
#include "cartridge/engine/Recovery.h"
#include "cartridge/engine/PerfDataReader.h"
#include "platform/services/SystemJournal.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

constexpr int kLogs = 3;
constexpr int32_t kAllTypes = 31;

JournalFactory& TestJournal() {
    static JournalFactory factory;
    return factory;
}

bool NamedType(int32_t type) { return type == 1 || type == 2 || type == 4 || type == 8 || type == 16; }

struct Match {
    int32_t Time;
    std::string Text;
};

void RaiseEvent(const ProbeTarget& target, EventBaseline* baseline, const Match& match) {
    ++baseline->Events;
    if (!target.Record) return;
    MonitorStatus& record = *target.Record;
    {
        // The lock covers just the fields and is released before RaiseAlert and RunEventRecovery,
        // which get the same record.
        std::lock_guard<std::mutex> fields(record.Lock);
        record.EventText = kEventLogEvent;
        record.EventMessage.assign(match.Text.substr(0, 255));
        record.EventTime = match.Time;
    }
    RaiseAlert(record, 1, match.Text.c_str());
    RunEventRecovery(record);
}

int CannotOpen(char* message, size_t size) {
    std::snprintf(message, size, "%s", kEventLogCannotOpen);
    return 0;
}

}  // namespace

void SetJournalForTesting(JournalFactory factory) { TestJournal() = std::move(factory); }

int EventLogProbe(const ProbeTarget& target, char* message, size_t size) {
    const EventLogTarget& watch = target.EventLog;
    EventBaseline own;
    // Without a stored baseline the poll uses one of its own, which starts anew each time.
    EventBaseline* baseline = watch.Baseline ? watch.Baseline : &own;
    const int32_t now = TheClock().Now();
    if (baseline->ResetBaseline) {
        baseline->LastEventTime = now;
        baseline->ResetBaseline = false;
    }
    // Only this machine's journal is read.
    if (!IsThisMachine(watch.Machine)) return CannotOpen(message, size);

    bool anyLog = false;
    for (const auto& sources : watch.Sources) anyLog = anyLog || !sources.empty();
    if (!anyLog) {
        // With nothing to read the window still moves on, so a source added later does not bring
        // up old entries.
        baseline->LastEventTime = now - 1;
        return 1;
    }
    std::string error;
    std::unique_ptr<qv::services::JournalReader> journal =
        TestJournal() ? TestJournal()(&error) : qv::services::OpenEventJournal(&error);
    if (!journal) {
        qvTrace("qvm_alrt: %s", error.c_str());
        return CannotOpen(message, size);
    }
    if (!watch.AllSources)
        for (const auto& sources : watch.Sources)
            for (const std::string& source : sources) journal->WantIdentifier(source);
    const int64_t last = baseline->LastEventTime;
    // The sum is 64-bit, and a negative start becomes 0 because the unsigned cast would make it a
    // huge time. With last = 1700000000 the seek goes to 1700000001000000 microseconds.
    if (!journal->SeekRealtime(static_cast<uint64_t>(std::max<int64_t>(last + 1, 0)) * 1000000)) {
        qvTrace("qvm_alrt: cannot seek in the event log");
        return CannotOpen(message, size);
    }

    const int32_t mask = target.Port;
    std::vector<Match> matches[kLogs];
    qv::services::JournalEntry entry;
    int r;
    while ((r = journal->Next(&entry)) == 1) {
        const int64_t written = static_cast<int64_t>(entry.RealtimeUsec / 1000000);
        // Takes the seconds last + 1 to now - 1. With last = now after a reset that range is
        // empty.
        if (written <= last || written >= now) continue;
        const int log = qv::services::EventLogOfFacility(entry.Facility);
        const std::vector<std::string>& sources = watch.Sources[log];
        if (sources.empty()) continue;  // a log without sources is not read
        if (!watch.AllSources && std::find(sources.begin(), sources.end(), entry.Identifier) == sources.end())
            continue;
        const int32_t type = qv::services::EventTypeOfPriority(entry.Priority);
        // With mask 5 (1 | 4) a Warning (2) is dropped, as 2 & 5 is 0; a type of 0 passes, since
        // NamedType is false for it.
        if (mask != kAllTypes && NamedType(type) && !(type & mask)) continue;
        EventRecord record;
        record.WrittenTime = static_cast<int32_t>(written);
        record.Source = entry.Identifier;
        record.Type = type;
        record.Category = qv::services::FacilityName(entry.Facility);
        record.Description = entry.Message;
        record.HasDescription = entry.HasMessage;
        const char* logName = qv::services::EventLogName(log);
        if (watch.Filter && !watch.Filter->Matches(record, logName)) continue;
        // The text is built here because the next turn overwrites entry.
        matches[log].push_back({record.WrittenTime, EventText(record, logName)});
    }
    if (r < 0) {
        qvTrace("qvm_alrt: the event log cannot be read");
        return CannotOpen(message, size);
    }
    // Matches were gathered in journal order, so walking backwards gives the newest first.
    for (int log = 0; log < kLogs; ++log)
        for (auto it = matches[log].rbegin(); it != matches[log].rend(); ++it) RaiseEvent(target, baseline, *it);
    baseline->LastEventTime = now - 1;
    return 1;
}

}  // namespace qvm
