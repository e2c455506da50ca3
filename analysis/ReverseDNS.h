// Reverse DNS of a report run: every record of the run passes the DNS FIFO
// (analysis/DNSFifo.h). QueueRecordForDNS queues the record and starts its
// look-ups at once; CheckDNS lets records leave strictly in the order they
// entered, each as soon as its own look-up and those of the records before
// it are done. A record that leaves gets its look-up result
// (ApplyLookupResult), passes the run's record steps (the profile's filters,
// then the analysis or the activity detail: DNSRecordSteps) and goes back to
// the record pool.
//
// Look-ups: a record whose address is already being looked up waits for that
// look-up (one look-up per address in flight); the cache (analysis/DNSCache.h)
// answers addresses learned before; the rest run in the worker pool
// (analysis/DNSLookupPool.h), at most MaxDNSThreads at once. A look-up that
// takes longer than the run's time-out (DNSTimeout) ends in state 7: the
// record keeps its numeric address and a late answer is dropped. With
// [defaults] ForceSlowDNS the look-ups run one at a time and the queueing
// waits for each (polling the host's progress callback).
//
// Everything here runs on the host's thread; the workers touch only their
// jobs. DNS_Close joins every worker, so nothing outlives the run.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

struct ReportRun;

// Slot states (DNSFifoSlot::state).
enum DNSSlotState : int32_t {
    kDNSRunning = 1,    // look-up running, or waiting for the slot in duplicateOf
    kDNSResolved = 2,   // the name is in the record's target field
    kDNSFailed = 3,     // no name: the record keeps the numeric text
    kDNSCached = 4,     // the name came from the cache
    kDNSNumeric = 5,    // a numeric address, look-ups off
    kDNSFree = 6,       // free, or queued without a look-up started
    kDNSTimedOut = 7,   // the look-up took longer than the time-out
    kDNSName = 8,       // the text is a name already
};

// CheckDNS answers.
inline constexpr int kCheckDNSWaiting = 1;    // the oldest record still waits
inline constexpr int kCheckDNSMustWait = 2;   // ... and the FIFO is full or at its thread limit
inline constexpr int kCheckDNSStepFailed = 3;  // the per-record step failed: end the run
inline constexpr int kCheckDNSEmpty = 4;

// What happens to a record once it leaves the FIFO, after its look-up
// result and the profile's filters (Filters_PassHit, analysis/HitFilters.h;
// a record they drop goes no further): the analysis and the activity detail,
// the engine's own (Engine::Wiring), which the library fills in when it
// makes the engine. An empty field does nothing.
struct DNSRecordSteps {
    // Mode bit 0x2000: analyses the record; 0 ends the run.
    int (*analyze)(ReportRun* run, ZanRecord* record) = nullptr;
    // Mode bit 0x1000: writes the record as activity detail; 0 ends the run.
    int (*writeActivity)(ReportRun* run, ZanRecord* record) = nullptr;
};

// The current engine's record steps (empty in an engine the library did not
// wire). A test hands its own to its engine with Engine::SetWiring.
const DNSRecordSteps& TheDNSRecordSteps();

// Told of every look-up a run made, on the host's thread, once its result is
// known: the dotted address, the name (the address when there is none) and
// the state it ended in (kDNSResolved, kDNSFailed or kDNSTimedOut). Answers
// from the cache and duplicates of a pending look-up are not look-ups.
using DNSLookupTrace = void (*)(void* context, const char* address, const char* name, int32_t state);
// Installs the trace (null removes it).
void SetDNSLookupTrace(DNSLookupTrace trace, void* context);

// Run start: the FIFO is in use by the run, the worker limit is set, and the
// cache is opened when the run looks names up (DNSLookup not 0).
void DNS_Open(ReportRun* run);
// Run end: queued records are dropped (DNSFifo_CancelPending), look-ups still
// running are abandoned, the FIFO drained, every worker joined and the cache
// closed. Safe to call for a run that never opened.
void DNS_Close(ReportRun* run);

// Queues the record (the FIFO owns it from then on) and starts its
// look-ups: with DNSLookup 0 none; otherwise, unless [defaults]
// DisableServerLookup is set, a copy of the record for its site address (when
// that is numeric) first, then the record for its client host. May wait
// (draining) while the FIFO is full or at its thread limit. Answers 1; 0 when
// the record could not be queued (no slot array, or the drain while waiting
// failed): the caller keeps the record.
int QueueRecordForDNS(ReportRun* run, ZanRecord* record);

// Puts the record into the next slot (waiting and draining while the FIFO
// must wait) and answers the slot's index; -1 when the slot array is missing
// or a drain while waiting failed.
int32_t AddToDNSFifo(ReportRun* run, ZanRecord* record);

// Lets the finished records at the head leave, in order. Answers one of the
// kCheckDNS* values.
int CheckDNS(ReportRun* run);

// With look-ups off and nothing queued, a record needs no slot: it is passed
// on as the FIFO would pass it (its host a number or a name as it stands)
// and freed. PassesWithoutLookup says whether the run's next record may take
// this road; PassWithoutLookup answers kCheckDNSEmpty, or kCheckDNSStepFailed
// when the analysis of the record failed.
bool PassesWithoutLookup(const ReportRun* run);
int PassWithoutLookup(ReportRun* run, ZanRecord* record);

// A record read for the run on its way: analysed at once when it may pass
// without a look-up, otherwise queued and the finished look-ups analysed
// (the record then belongs to the FIFO, or is freed). Answers null, or the
// text of the failure that ends the run.
const char* TakeRunRecord(ReportRun* run, ZanRecord* record);

// The failures that end a run while its records are taken or drained.
inline constexpr const char kRecordStepFailedText[] =
    "The analysis of a record failed (out of memory); the report stops there.";
inline constexpr const char kRecordQueueFailedText[] =
    "A record could not be queued (out of memory); the report stops there.";

// Drains until the FIFO is empty, waiting for the look-ups: kCheckDNSEmpty,
// or kCheckDNSStepFailed.
int DNSFifo_DrainAll(ReportRun* run);

// Marks every queued record to be dropped without analysis (cancelled runs,
// the incremental update).
void DNSFifo_CancelPending();

// The per-record step of a record that leaves: its look-up result, the
// filters, the analysis and/or the activity detail. 1, or 0 when a step
// failed (the run ends).
int ProcessResolvedRecord(int32_t state, ZanRecord* record, ReportRun* run);

// Domain, organisation type and country of the record from its look-up
// state; dnsMode is the run's DNSLookup as it stands. kDNSName and
// kDNSNumeric are taken as found by the queueing (szHost is a name, an
// address): the host text is not examined again.
void ApplyLookupResult(int32_t state, ZanRecord* record, uint32_t dnsMode);

// Replaces a numeric host behind the first "//" of szURL (and szURLLower)
// by site (its lower case), moving the rest of both texts and the path,
// extension and query pointers by the length difference. False (nothing
// changed) when there is no numeric host or the result would not fit.
bool ReplaceNumericUrlHost(ZanRecord* record, const char* site);

ZAN_NAMESPACE_END
