/*
 * Turns the client and site addresses of log records into names and passes the records on in the
 * order they arrived. TakeRunRecord is the way in: with look-ups off and nothing queued a record
 * is processed at once, otherwise it goes into a ring of slots, and CheckDNS releases slots from
 * the head as soon as their look-ups are settled. Look-ups run as jobs of a pool and report back
 * through an atomic state; finished answers go to a cache. DNS_Open must come before the first
 * record, and DNS_Close empties the ring before it shuts down the pool and the cache.
 */
#include "analysis/ReverseDNS.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

#include "analysis/DNSCache.h"
#include "analysis/DNSFifo.h"
#include "analysis/DNSLookupPool.h"
#include "analysis/HitFilters.h"
#include "analysis/ReportRun.h"
#include "foundation/Engine.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/zanrec.h"
#include "logsource/zanrecHost.h"
#include "platform/net/ReverseLookup.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The time-out of a run whose setting gives none: a look-up that never
// answers must not hold the ordered FIFO for ever.
constexpr uint32_t kFallbackTimeoutMs = 25000;
// How long the queueing waits for a look-up to finish before it drains again.
constexpr uint32_t kWaitSliceMs = 10;
// Room of a record's target fields (szHost, szSite).
constexpr size_t kTargetRoom = 100;

struct LookupTrace {
    DNSLookupTrace trace = nullptr;
    void* context = nullptr;
};
// The engine's trace of finished look-ups (ZAN_SetDNSLookupTrace).
LookupTrace& Trace() { return TheEngine().State<LookupTrace>(); }

// Whether the engine's run has the FIFO in use (DNS_Open without DNS_Close
// yet).
struct RunUse {
    bool open = false;
};
bool& RunOpen() { return TheEngine().State<RunUse>().open; }

// `clockMs` can replace the clock. Otherwise the steady clock is used, so a change of the system
// time neither ends a look-up early nor prolongs it.
uint64_t NowMs(DNSFifo& fifo) {
    if (fifo.clockMs) return fifo.clockMs();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

uint32_t TimeoutOf(const ReportRun* run) {
    return run && run->dnsTimeout ? run->dnsTimeout : kFallbackTimeoutMs;
}

// The slots form a ring: with 4 slots, index 3 is followed by 0.
int32_t Next(const DNSFifo& fifo, int32_t index) {
    return index + 1 >= static_cast<int32_t>(fifo.size()) ? 0 : index + 1;
}

bool IsFull(DNSFifo& fifo) {
    // A tail of -1 marks the empty FIFO, so every slot can be used. With 4 slots, head 0 and tail
    // 3, the slot after the tail is the head and the FIFO is full.
    if (fifo.tail < 0) return false;
    return Next(fifo, fifo.tail) == fifo.head;
}

// The FIFO must wait before it takes another record: it is full, or (threaded)
// its own look-ups fill the thread limit.
bool MustWait(DNSFifo& fifo) {
    if (IsFull(fifo)) return true;
    // Slots that wait for another slot's answer are not in runningLookups. Without threads
    // StartLookup finishes each look-up before it returns, so the limit need not be tested.
    return fifo.threaded && fifo.runningLookups >= fifo.maxDNSThreads;
}

// The three label fields of a record whose client stays unresolved, as one
// block: the engine's labels, each cut to its field and zero-filled to the
// field's end. Every record of a run without look-ups gets them, so the
// block is made once and again only when the engine's labels change.
struct UnresolvedLabels {
    // Needed besides the version, because an engine whose version is still 0 would otherwise match
    // a block that was never filled.
    bool made = false;
    uint32_t version = 0;  // the engine's DefaultLabelsVersion the block shows
    char block[REC_DOMAIN_SIZE + REC_ORGTYPE_SIZE + REC_COUNTRY_SIZE] = {};
};
// ApplyLookupResult overwrites the three fields with a single memcpy that starts at szDomain. If
// the fields moved apart, that copy would hit other members.
static_assert(offsetof(ZanRecord, szOrgType) == offsetof(ZanRecord, szDomain) + REC_DOMAIN_SIZE &&
                  offsetof(ZanRecord, szCountry) == offsetof(ZanRecord, szOrgType) + REC_ORGTYPE_SIZE,
              "the label fields follow one another");

const char* UnresolvedLabelBlock() {
    Engine& engine = TheEngine();
    UnresolvedLabels& labels = engine.State<UnresolvedLabels>();
    if (!labels.made || labels.version != engine.DefaultLabelsVersion()) [[unlikely]] {
        // Clears the whole field and then copies at most room - 1 bytes, so the text stays
        // terminated and no remains of a longer label are left behind.
        auto put = [](char* field, size_t room, const std::string& text) {
            std::memset(field, 0, room);
            std::memcpy(field, text.data(), text.size() < room - 1 ? text.size() : room - 1);
        };
        put(labels.block, REC_DOMAIN_SIZE, engine.DefaultDomain());
        put(labels.block + REC_DOMAIN_SIZE, REC_ORGTYPE_SIZE, engine.DefaultOrgType());
        put(labels.block + REC_DOMAIN_SIZE + REC_ORGTYPE_SIZE, REC_COUNTRY_SIZE, engine.DefaultCountry());
        labels.version = engine.DefaultLabelsVersion();
        labels.made = true;
    }
    return labels.block;
}

void CopyText(char* target, const char* text) {
    // Cuts the text to 99 characters plus the terminating zero. memmove allows source and target
    // to overlap.
    size_t length = std::strlen(text);
    if (length > kTargetRoom - 1) length = kTargetRoom - 1;
    std::memmove(target, text, length);
    target[length] = '\0';
}

// Moves a slot out of state 1 once its own look-up is final (or too old).
void SettleLookup(DNSFifo& fifo, int32_t index, const ReportRun* run, bool abandon) {
    DNSFifoSlot& slot = fifo.slots()[index];
    DNSSlotLookup& lookup = fifo.lookups()[index];
    // A slot that waits for another one gets its state from CheckDNS when that one is released, so
    // it is skipped here. So is a slot without a job, which has nothing left to settle.
    if (slot.state != kDNSRunning || slot.duplicateOf != -1 || !lookup.job) return;
    // The acquire load keeps the read of `name` below from being moved ahead of the check of the
    // state.
    int32_t state = lookup.job->state.load(std::memory_order_acquire);
    if (state == DNSLookupJob::kResolved) {
        CopyText(slot.target, lookup.job->name);
        slot.state = kDNSResolved;
    } else if (state == DNSLookupJob::kFailed) {
        slot.state = kDNSFailed;
    } else if (abandon || NowMs(fifo) - lookup.startedMs >= TimeoutOf(run)) {
        // Tells the job that its answer is no longer wanted. The target is not written, so the
        // record keeps its address. With a time-out of 25000 ms, a look-up started at 1000 ends
        // here from 26000 on.
        lookup.job->abandoned.store(true);
        slot.state = kDNSTimedOut;
    } else {
        return;
    }
    // Without a name the tracer gets the address a second time, so neither text is null.
    if (const LookupTrace& t = Trace(); t.trace) {
        std::string address = qv::net::DottedAddress(lookup.job->address);
        t.trace(t.context, address.c_str(), slot.state == kDNSResolved ? slot.target : address.c_str(), slot.state);
    }
    // Dropping the job makes sure that a look-up is traced and counted down once, however often
    // the slot is polled afterwards.
    lookup.job.reset();
    if (fifo.runningLookups) --fifo.runningLookups;
}

void PollHost() {
    // A cancel is passed on as an abort request to the engine. The loops that poll do not stop by
    // themselves on it.
    if (DispatchProgress(1, nullptr, "", 0, -1, 0) == kDispatchCancel) TheEngine().RequestAbort();
}

// Starts the look-up of text (the slot's record's szHost or szSite).
void StartLookup(ReportRun* run, DNSFifo& fifo, int32_t index, uint32_t which, char* text) {
    DNSFifoSlot& slot = fifo.slots()[index];
    slot.which = which;
    slot.target = text;
    std::optional<uint32_t> address = qv::net::ParseDottedAddress(text);
    if (!address) {
        // In mode 2 a client that is already a name switches look-ups off for the rest of the run.
        // Later records then take the path for dnsLookup 0, while those already queued still leave
        // in order.
        if (run->dnsLookup == 2 && which == 0) run->dnsLookup = 0;
        slot.state = kDNSName;
        return;
    }
    // A pending look-up of the same address: wait for it.
    for (int32_t j = fifo.head; j != index; j = Next(fifo, j)) {
        const DNSFifoSlot& other = fifo.slots()[j];
        // Slots that are waiting themselves are passed over, so duplicateOf points at a slot with
        // an answer of its own and no chains arise. CheckDNS relies on this: it serves the slots
        // that name the released one directly.
        if (other.duplicateOf != -1 || other.address != *address) continue;
        if (other.state == kDNSRunning || other.state == kDNSResolved || other.state == kDNSFailed ||
            other.state == kDNSTimedOut) {
            slot.duplicateOf = j;
            slot.state = kDNSRunning;
            return;
        }
    }
    slot.address = *address;
    // Asked after the search through the queue, because an answer enters the cache when its slot
    // is released, not when the look-up ends.
    if (DNSCache_Lookup(&slot.address, text, kTargetRoom) == kDNSCacheFound) {
        slot.state = kDNSCached;
        return;
    }
    if (*address == 0) {  // "0.0.0.0"
        slot.state = kDNSFailed;
        return;
    }
    auto job = std::make_shared<DNSLookupJob>(*address);
    DNSLookupPool& pool = TheDNSLookupPool();
    pool.SetLimit(fifo.threaded ? fifo.maxDNSThreads : 1);
    // A job the pool refuses counts as a failed look-up, so the record still moves on and keeps
    // its address.
    if (!pool.Submit(job)) {
        slot.state = kDNSFailed;
        return;
    }
    DNSSlotLookup& lookup = fifo.lookups()[index];
    lookup.job = job;
    lookup.startedMs = NowMs(fifo);
    slot.state = kDNSRunning;
    ++fifo.runningLookups;
    if (fifo.threaded) return;
    // One look-up at a time: wait for it here, letting the host run.
    for (;;) {
        // Settling comes first in each turn, so an answer that is there is taken without polling
        // or waiting. The time-out in SettleLookup ends the loop if no answer comes.
        SettleLookup(fifo, index, run, false);
        if (slot.state != kDNSRunning) return;
        PollHost();
        pool.WaitForCompletion(kWaitSliceMs);
    }
}

// Gives the slot's record back and puts the slot in its free state.
void FreeSlot(DNSFifo& fifo, int32_t index) {
    DNSFifoSlot& slot = fifo.slots()[index];
    DNSSlotLookup& lookup = fifo.lookups()[index];
    if (lookup.job) {
        lookup.job->abandoned.store(true);
        lookup.job.reset();
        // SettleLookup has already lowered the count for settled slots. Lowering it just for a
        // slot that still runs its own look-up keeps the number right.
        if (slot.state == kDNSRunning && slot.duplicateOf == -1 && fifo.runningLookups) --fifo.runningLookups;
    }
    // The slot owns its record, and `target` points into that record, so nothing may use the
    // target after this.
    if (slot.record) ZanRecord_Free(static_cast<ZanRecord*>(slot.record));
    DNSFifo_InitSlot(&slot);
}

// The site copy at the head has its name: it goes to the record behind it.
void ApplySiteName(ReportRun* run, DNSFifo& fifo, int32_t index) {
    DNSFifoSlot& slot = fifo.slots()[index];
    // A discarded copy, or one at the tail, has no record behind it that the name could go to.
    if (slot.discard || index == fifo.tail) return;
    auto* copy = static_cast<ZanRecord*>(slot.record);
    auto* next = static_cast<ZanRecord*>(fifo.slots()[Next(fifo, index)].record);
    // A site that is not an address stays as it is.
    if (!copy || !next || !IsItAnIPAddr(next->szSite)) return;
    if (copy->szSite[0] == '\0') {
        next->szSite[0] = '\0';
        return;
    }
    if (IsItAnIPAddr(copy->szSite)) return;  // no name: both keep the address
    CopyText(next->szSite, copy->szSite);
    // With overrideMultiHome set, the record gets the site name but its URL keeps the numeric
    // host.
    if (!run->overrideMultiHome) ReplaceNumericUrlHost(next, next->szSite);
}

}  // namespace

const DNSRecordSteps& TheDNSRecordSteps() { return TheEngine().Wiring<DNSRecordSteps>(); }
void SetDNSLookupTrace(DNSLookupTrace trace, void* context) { Trace() = {trace, context}; }

void DNS_Open(ReportRun* run) {
    DNSFifo& fifo = TheDNSFifo();
    // Opening twice without closing begins the use of the FIFO once, which matches the single
    // EndUse in DNS_Close.
    if (!RunOpen()) {
        fifo.BeginUse();
        RunOpen() = true;
    }
    TheDNSLookupPool().SetLimit(fifo.threaded ? fifo.maxDNSThreads : 1);
    if (run && run->dnsLookup != 0) DNSCache_Open();
}

void DNS_Close(ReportRun* run) {
    DNSFifo& fifo = TheDNSFifo();
    if (fifo.allocated() && fifo.tail >= 0) {
        // Discarded records still get their labels but skip the filters and the analysis, so no
        // step can fail during the drain below.
        DNSFifo_CancelPending();
        for (int32_t i = fifo.head;; i = Next(fifo, i)) {
            // Settling with `abandon` set leaves no look-up running, so the drain has nothing to
            // wait for. Slots waiting for another one are served when that one is released.
            SettleLookup(fifo, i, run, true);
            if (i == fifo.tail) break;
        }
        DNSFifo_DrainAll(run);
    }
    // The pool and the cache are closed after the drain, because releasing slots still adds
    // answers to the cache.
    TheDNSLookupPool().Shutdown();
    DNSCache_Close();
    if (RunOpen()) {
        RunOpen() = false;
        fifo.EndUse();
    }
}

// Returns the slot's index, or -1 when the FIFO has no slots or a record step failed while room
// was being made. On -1 the record still belongs to the caller; otherwise the slot owns it.
int32_t AddToDNSFifo(ReportRun* run, ZanRecord* record) {
    DNSFifo& fifo = TheDNSFifo();
    if (!fifo.allocated()) return -1;
    if (fifo.tail < 0) {
        fifo.head = 0;
        fifo.tail = 0;
    } else {
        while (MustWait(fifo)) {
            TheDNSLookupPool().WaitForCompletion(kWaitSliceMs);
            if (CheckDNS(run) == kCheckDNSStepFailed) return -1;
        }
        // CheckDNS may have emptied the FIFO in the loop above and set the tail to -1; the record
        // then starts again at slot 0.
        fifo.tail = fifo.tail < 0 ? 0 : Next(fifo, fifo.tail);
    }
    DNSFifoSlot& slot = fifo.slots()[fifo.tail];
    DNSFifo_InitSlot(&slot);
    slot.record = record;
    return fifo.tail;
}

int QueueRecordForDNS(ReportRun* run, ZanRecord* record) {
    // 0 means that the record was not queued and stays with the caller; after 1 the FIFO frees it.
    if (!run || !record) return 0;
    DNSFifo& fifo = TheDNSFifo();
    if (run->dnsLookup == 0) {
        int32_t index = AddToDNSFifo(run, record);
        if (index < 0) return 0;
        DNSFifoSlot& slot = fifo.slots()[index];
        slot.target = record->szHost;
        // Without look-ups the state is known at once. The record still takes a slot, because
        // older ones may be waiting ahead of it.
        slot.state = IsItAnIPAddr(record->szHost) ? kDNSNumeric : kDNSName;
        return 1;
    }
    // The site copy carries a numeric site address to the record behind it;
    // a site that is a name already has nothing to look up.
    int32_t copyIndex = -1;
    // The copy is queued ahead of its record, so its name is known before the record is processed.
    // If no copy can be made, the record goes on with its numeric site.
    if (TheEngine().Settings().DisableServerLookup == 0 && record->szSite[0] != '\0' &&
        IsItAnIPAddr(record->szSite)) {
        if (ZanRecord* copy = ZanRecord_Duplicate(record, 0, 0)) {
            copyIndex = AddToDNSFifo(run, copy);
            if (copyIndex < 0) {
                ZanRecord_Free(copy);
                return 0;
            }
        }
    }
    // Making room here can run CheckDNS while the copy is already queued. The copy has not been
    // started and is still in its free state, where CheckDNS stops, so it cannot leave before its
    // record stands behind it.
    int32_t index = AddToDNSFifo(run, record);
    if (index < 0) {
        // The copy stays queued without a record behind it: it leaves unused.
        if (copyIndex >= 0) {
            fifo.slots()[copyIndex].discard = 1;
            fifo.slots()[copyIndex].which = 1;
            fifo.slots()[copyIndex].state = kDNSFailed;
        }
        return 0;
    }
    if (copyIndex >= 0) StartLookup(run, fifo, copyIndex, 1, static_cast<ZanRecord*>(fifo.slots()[copyIndex].record)->szSite);
    // Started after the copy, so when site and client have the same address the second slot waits
    // for the first one's answer instead of asking again.
    StartLookup(run, fifo, index, 0, record->szHost);
    return 1;
}

bool PassesWithoutLookup(const ReportRun* run) {
    if (!run || run->dnsLookup != 0) return false;
    const DNSFifo& fifo = TheDNSFifo();
    // The FIFO must be empty, otherwise this record would overtake those still queued.
    return fifo.tail < 0 && fifo.allocated();
}

int PassWithoutLookup(ReportRun* run, ZanRecord* record) {
    int32_t state = IsFieldAnIPAddr(record->szHost) ? kDNSNumeric : kDNSName;
    bool failed = ProcessResolvedRecord(state, record, run) == 0;
    // The record is freed whether or not its step succeeded, so the caller must not touch it
    // afterwards.
    ZanRecord_Free(record);
    return failed ? kCheckDNSStepFailed : kCheckDNSEmpty;
}

// Takes over the record in every case: it is processed and freed, queued, or freed after a
// failure. Null means success, and that includes a record still waiting for its look-up.
const char* TakeRunRecord(ReportRun* run, ZanRecord* record) {
    if (PassesWithoutLookup(run))
        return PassWithoutLookup(run, record) == kCheckDNSStepFailed ? kRecordStepFailedText : nullptr;
    if (!QueueRecordForDNS(run, record)) {
        ZanRecord_Free(record);
        return kRecordQueueFailedText;
    }
    return CheckDNS(run) == kCheckDNSStepFailed ? kRecordStepFailedText : nullptr;
}

int CheckDNS(ReportRun* run) {
    DNSFifo& fifo = TheDNSFifo();
    if (!fifo.allocated() || fifo.tail < 0) return kCheckDNSEmpty;
    bool lookupsOn = run && run->dnsLookup != 0;
    for (;;) {
        if (lookupsOn) PollHost();
        int32_t index = fifo.head;
        DNSFifoSlot& slot = fifo.slots()[index];
        SettleLookup(fifo, index, run, false);
        // The head alone decides. Slots behind it may be finished, but they wait, which keeps the
        // records in order. The two results tell the caller whether there is room for another
        // record.
        if (slot.state == kDNSRunning || slot.state == kDNSFree) return MustWait(fifo) ? kCheckDNSMustWait : kCheckDNSWaiting;

        auto* record = static_cast<ZanRecord*>(slot.record);
        bool failed = false;
        // A site copy is there to carry a name and is never analysed or counted.
        if (slot.which == 1) {
            ApplySiteName(run, fifo, index);
        } else if (slot.discard) {
            if (record) ApplyLookupResult(slot.state, record, run ? run->dnsLookup : 0);
        } else if (record) {
            failed = ProcessResolvedRecord(slot.state, record, run) == 0;
        }
        if (slot.duplicateOf == -1) {
            // A failed look-up is stored too, with the address as its text, so it is not repeated.
            // A time-out is not stored, and an address of 0 marks a slot that looked nothing up
            // itself.
            if (slot.state != kDNSCached && slot.state != kDNSTimedOut && slot.address != 0 && slot.target)
                DNSCache_Add(slot.address, slot.target);
            // The answer must be handed on before FreeSlot, since slot.target points into the
            // record that is freed there. The slots served here keep duplicateOf, so they do not
            // add the same answer to the cache again.
            for (int32_t j = index; j != fifo.tail;) {
                j = Next(fifo, j);
                DNSFifoSlot& later = fifo.slots()[j];
                if (later.duplicateOf != index || later.state != kDNSRunning) continue;
                if (later.target && slot.target) CopyText(later.target, slot.target);
                later.state = slot.state;
            }
        }
        bool last = index == fifo.tail;
        FreeSlot(fifo, index);
        if (last) {
            fifo.head = 0;
            fifo.tail = -1;
        } else {
            fifo.head = Next(fifo, index);
        }
        // Reported after the slot has been freed, so the next call goes on with the record behind
        // instead of meeting the failed one again.
        if (failed) return kCheckDNSStepFailed;
        if (last) return kCheckDNSEmpty;
    }
}

int DNSFifo_DrainAll(ReportRun* run) {
    for (;;) {
        int result = CheckDNS(run);
        // Also ends at the first record whose step fails; the records behind it then stay queued.
        if (result != kCheckDNSWaiting && result != kCheckDNSMustWait) return result;
        TheDNSLookupPool().WaitForCompletion(kWaitSliceMs);
    }
}

void DNSFifo_CancelPending() {
    DNSFifo& fifo = TheDNSFifo();
    if (!fifo.allocated() || fifo.tail < 0) return;
    for (int32_t i = fifo.head;; i = Next(fifo, i)) {
        // Just a mark: running look-ups go on, and the slots leave when CheckDNS releases them.
        fifo.slots()[i].discard = 1;
        if (i == fifo.tail) break;
    }
}

void ApplyLookupResult(int32_t state, ZanRecord* record, uint32_t dnsMode) {
    // The queueing already told names (kDNSName) from addresses
    // (kDNSNumeric); a resolved or cached text may still be the address (a
    // failure the cache remembers).
    bool named = state == kDNSName ||
                 ((state == kDNSResolved || state == kDNSCached) && !IsItAnIPAddr(record->szHost));
    if (named) {
        ClassifyHostDomain(record);
        return;
    }
    if (dnsMode != 0) return;  // a failed or timed-out look-up changes nothing
    std::memcpy(record->szDomain, UnresolvedLabelBlock(), sizeof(UnresolvedLabels::block));
}

int ProcessResolvedRecord(int32_t state, ZanRecord* record, ReportRun* run) {
    // Without a run the record is labelled as if look-ups were off, and the filters and steps are
    // left out.
    if (!run) {
        ApplyLookupResult(state, record, 0);
        return 1;
    }
    // The labels are set first, so the filters and both steps receive the record with its domain
    // fields filled.
    ApplyLookupResult(state, record, run->dnsLookup);
    const DNSRecordSteps& steps = TheDNSRecordSteps();
    // A record that the filters reject counts as handled, which is why this returns 1; 0 is kept
    // for a step that failed.
    if (Filters_PassHit(run, record) == 0) return 1;
    ++run->recordsPassed;
    if ((run->mode & kRunModeAnalyse) && steps.analyze && !steps.analyze(run, record)) return 0;
    if ((run->mode & kRunModeActivity) && steps.writeActivity && !steps.writeActivity(run, record)) return 0;
    return 1;
}

bool ReplaceNumericUrlHost(ZanRecord* record, const char* site) {
    char* url = record->szURL;
    char* slashes = std::strstr(url, "//");
    if (!slashes) return false;
    size_t hostStart = static_cast<size_t>(slashes - url) + 2;
    if (url[hostStart] < '0' || url[hostStart] > '9') return false;
    size_t hostEnd = hostStart;
    while ((url[hostEnd] >= '0' && url[hostEnd] <= '9') || url[hostEnd] == '.') ++hostEnd;
    size_t oldLength = hostEnd - hostStart;
    size_t newLength = std::strlen(site);
    size_t urlLength = std::strlen(url);
    size_t lowerLength = std::strlen(record->szURLLower);
    // Both length checks come before the first change, so a false result leaves the record as it
    // was. Using >= keeps room for the terminating zero.
    if (urlLength - oldLength + newLength >= sizeof record->szURL) return false;
    // The lower-case copy is cut at the same offsets as the URL, so it must reach at least to the
    // end of the host.
    if (lowerLength < hostEnd || lowerLength - oldLength + newLength >= sizeof record->szURLLower) return false;
    std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(newLength) - static_cast<std::ptrdiff_t>(oldLength);

    auto rewrite = [&](char* text, size_t length, bool lower) {
        // The rest of the text moves first, because a longer name would otherwise overwrite it.
        // The + 1 takes the terminating zero along: in the example, 17 - 15 + 1 = 3 bytes.
        std::memmove(text + hostStart + newLength, text + hostEnd, length - hostEnd + 1);
        for (size_t i = 0; i < newLength; ++i) {
            char c = site[i];
            text[hostStart + i] = lower && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    };
    auto move = [&](char*& pointer, char* text, size_t length) {
        // Pointers that are null, lie before the end of the host or lie outside the text stay as
        // they are. One at the terminating zero moves with it.
        if (!pointer || pointer < text + hostEnd || pointer > text + length) return;
        pointer += shift;
    };
    rewrite(url, urlLength, false);
    rewrite(record->szURLLower, lowerLength, true);
    // The lengths are those from before the rewrite, because the pointers still hold their old
    // positions.
    move(record->lpszURLPath, url, urlLength);
    move(record->lpszURLExt, url, urlLength);
    move(record->lpszURLQuery, url, urlLength);
    move(record->lpszURLLowerPath, record->szURLLower, lowerLength);
    move(record->lpszURLLowerExt, record->szURLLower, lowerLength);
    move(record->lpszURLLowerQuery, record->szURLLower, lowerLength);
    return true;
}

ZAN_NAMESPACE_END
