/*
 * Owns the look-up ring's slot array and decides when it is freed. Prepare builds it, BeginUse and
 * EndUse count its users, and Release frees it at once or leaves that to the EndUse that brings
 * the count to 0. One mutex guards these steps, while allocated_ mirrors the array's existence for
 * readers without the lock.
 */
#include "analysis/DNSFifo.h"

#include <new>

#include "analysis/DNSLookupPool.h"

#include "foundation/Engine.h"
#include "foundation/EngineEnvironment.h"
#include "platform/ini/Ini.h"

ZAN_NAMESPACE_BEGIN

void DNSFifo_InitSlot(DNSFifoSlot* slot) {
    slot->asyncHandle = -1;
    slot->state = 6;
    slot->duplicateOf = -1;
    slot->record = nullptr;
    slot->hostBuffer = nullptr;
    slot->address = 0;
    slot->thread = -1;
    slot->target = nullptr;
    slot->which = 0;
    slot->discard = 0;
}

bool DNSFifo::Prepare(uint32_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cancels a release still waiting for the last user, even when the array is kept as it is.
    releasePending_ = false;
    if (!slots_.empty() && (slots_.size() == count || users_ > 0)) return true;
    try {
        // Both arrays are built in full before the swaps, so running out of memory leaves the
        // existing ones untouched.
        std::vector<DNSFifoSlot> slots(count);
        for (DNSFifoSlot& slot : slots) DNSFifo_InitSlot(&slot);
        std::vector<DNSSlotLookup> lookups(count);
        slots_.swap(slots);
        lookups_.swap(lookups);
        allocated_.store(!slots_.empty(), std::memory_order_release);
        head = 0;
        tail = -1;
        runningLookups = 0;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

void DNSFifo::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (users_ > 0) {
        releasePending_ = true;
        return;
    }
    allocated_.store(false, std::memory_order_release);
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    std::vector<DNSFifoSlot>().swap(slots_);
    std::vector<DNSSlotLookup>().swap(lookups_);
}

void DNSFifo::BeginUse() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++users_;
}

void DNSFifo::EndUse() {
    std::lock_guard<std::mutex> lock(mutex_);
    // An EndUse without a BeginUse must not wrap the unsigned count.
    if (users_ > 0) --users_;
    if (users_ == 0 && releasePending_) {
        releasePending_ = false;
        allocated_.store(false, std::memory_order_release);
        std::vector<DNSFifoSlot>().swap(slots_);
        std::vector<DNSSlotLookup>().swap(lookups_);
    }
}

bool DNSFifo::InUse() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return users_ > 0;
}

uint32_t DNSFifo::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<uint32_t>(slots_.size());
}

void DNS_ReadSettings() {
    DNSFifo& fifo = TheDNSFifo();
    std::string moduleIni = ModuleIniPath();
    // This platform always has usable threads; only the setting turns them off.
    fifo.threaded = GetPrivateProfileInt("defaults", "ForceSlowDNS", 0, moduleIni.c_str()) == 0;
    // Set first, so a missing, zero or negative MaxDNSThreads leaves 32 and no earlier value
    // lingers.
    fifo.maxDNSThreads = 32;
    if (fifo.threaded) {
        int configured = GetPrivateProfileInt("defaults", "MaxDNSThreads", 0, moduleIni.c_str());
        if (configured > 0) fifo.maxDNSThreads = static_cast<uint32_t>(configured);
    }
}

ZAN_NAMESPACE_END
