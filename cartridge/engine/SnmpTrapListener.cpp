/*
 * Receives SNMP traps on at most one background thread per process and raises an event on the
 * profiles whose filters take them. Polls drive it: SnmpTrapProbe calls StartSnmpTrapListener,
 * which leaves a running thread alone and otherwise opens a receiver and starts a new thread, so a
 * failed socket is tried again at the next poll. On the thread, Receive hands each trap to
 * HandleTrap, which rereads the filters when the status list has changed, finds candidates by trap
 * type and writes the event under the record's lock. startLock orders starts and stops, while the
 * filters and their indexes belong to the thread and need no lock.
 */
#include "cartridge/engine/SnmpTrapListener.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/IniValues.h"
#include "cartridge/engine/MonitorPass.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/MonitorSettings.h"
#include "cartridge/engine/MonitorStatus.h"
#include "cartridge/engine/Recovery.h"
#include "cartridge/engine/MonitorThread.h"
#include "cartridge/engine/SnmpProbe.h"
#include "platform/ini/IniDocument.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

// A trap's type as the filters compare it: the generic number in the high
// half, and the specific one for an enterprise-specific trap in the low half.
uint64_t TypeKey(int32_t generic, int32_t specific) {
    // Each number passes through uint32_t first, so the sign bits of a negative one cannot spill
    // into the other half. Generic 6 with specific 12 gives 0x60000000C.
    return (uint64_t{static_cast<uint32_t>(generic)} << 32) | static_cast<uint32_t>(specific);
}
// For a generic number other than 6 the specific one is dropped, so the key equals the
// TypeKey(generic, 0) that ParseTypeEntry makes.
uint64_t TrapTypeKey(const qv::snmp::Trap& trap) { return TypeKey(trap.generic, trap.generic == 6 ? trap.specific : 0); }

uint32_t AddressKey(const std::array<uint8_t, 4>& a) {
    return (uint32_t{a[0]} << 24) | (uint32_t{a[1]} << 16) | (uint32_t{a[2]} << 8) | a[3];
}

// A decimal int exactly as "%d" prints it.
bool ParseInt(std::string_view text, int32_t* value) {
    const std::string t(text);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(t.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0' || number < INT32_MIN || number > INT32_MAX) return false;
    *value = static_cast<int32_t>(number);
    // Printing the number back refuses forms that strtoll accepts, such as " 5", "+5" and "007".
    return std::to_string(*value) == t;
}

// An entry of a type list as a key, when a trap's type can equal it: the
// code the profile page stores ("s%d" of a generic number other than 6, or
// "s6:%d"), or the same without its letter as older lists hold it; entries
// no trap can match give nothing.
bool ParseTypeEntry(const std::string& stored, uint64_t* key) {
    const std::string entry = !stored.empty() && stored[0] == 's' ? stored.substr(1) : stored;
    int32_t generic = 0;
    int32_t specific = 0;
    const size_t colon = entry.find(':');
    if (colon == std::string::npos) {
        if (!ParseInt(entry, &generic) || generic == 6) return false;
        *key = TypeKey(generic, 0);
        return true;
    }
    // "s6:12" splits into 6 and 12. A specific number after another generic one, as in "s3:1", is
    // refused.
    if (!ParseInt(std::string_view(entry).substr(0, colon), &generic) || generic != 6 ||
        !ParseInt(std::string_view(entry).substr(colon + 1), &specific))
        return false;
    *key = TypeKey(generic, specific);
    return true;
}

// An entry of an address list as a key, when it is "%d.%d.%d.%d" of four
// bytes exactly.
bool ParseAddressEntry(const std::string& entry, uint32_t* key) {
    uint32_t result = 0;
    size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        // The fourth part runs to the end of the text, so "1.2.3.4.5" leaves "4.5" for it, which
        // ParseInt refuses.
        const size_t dot = i < 3 ? entry.find('.', from) : entry.size();
        if (dot == std::string::npos) return false;
        int32_t part = 0;
        if (!ParseInt(std::string_view(entry).substr(from, dot - from), &part) || part < 0 || part > 255) return false;
        result = (result << 8) | static_cast<uint32_t>(part);
        from = dot + 1;
    }
    *key = result;
    return true;
}

// One SNMP Trap profile's filters, read in advance.
struct TrapFilter {
    // Shared ownership keeps the record alive for as long as the filters refer to it, even if the
    // status list drops it meanwhile.
    std::shared_ptr<MonitorStatus> record;
    bool typeFilter = false;
    std::vector<uint64_t> types;
    bool addressFilter = false;
    std::vector<uint32_t> addresses;

    // Both filters must agree. A filter that is off takes everything, but one that is on with no
    // readable entry takes nothing, which is why the flags are kept apart from the lists.
    bool Accepts(uint64_t type, uint32_t address) const {
        if (typeFilter && std::find(types.begin(), types.end(), type) == types.end()) return false;
        if (addressFilter && std::find(addresses.begin(), addresses.end(), address) == addresses.end()) return false;
        return true;
    }
};

// Everything of the one listener of the process.
struct Listener {
    std::mutex startLock;  // one start or stop at a time
    // 1 from just before the thread is made until the thread ends or a stop has joined it.
    std::atomic<int> running{0};
    std::atomic<bool> stop{false};
    std::thread thread;
    // Replaced or dropped only while no listener thread runs, because the thread uses it without a
    // lock.
    std::unique_ptr<qv::snmp::TrapReceiver> receiver;
    std::string lastError;  // the failure traced last

    // The listener thread's own: the filters in list order, and where to
    // look: the filters with a type filter by each type they take, and those
    // without one (both lists in list order).
    std::vector<TrapFilter> filters;
    // The numbers here and in anyType are positions in filters, so all three must be rebuilt
    // together.
    std::unordered_map<uint64_t, std::vector<uint32_t>> byType;
    std::vector<uint32_t> anyType;
    uint64_t filtersGeneration = 0;
    // Only compared as an address, to notice that the cartridge is a different one; it is not read
    // through.
    const AlertCartridge* filtersCartridge = nullptr;
    bool filtersRead = false;
};

Listener& TheListener() {
    static Listener listener;
    return listener;
}

void ReadFilters(Listener& l, AlertCartridge& cartridge) {
    // The generation is read before the snapshot. A change that moves it in between leaves the
    // older number stored, so the next trap reads the filters again; read afterwards, it could
    // mark an old list as current.
    const uint64_t generation = cartridge.StatusList.Generation.load(std::memory_order_acquire);
    if (l.filtersRead && l.filtersCartridge == &cartridge && l.filtersGeneration == generation) return;
    std::vector<std::shared_ptr<MonitorStatus>> records = cartridge.StatusList.Snapshot();
    std::vector<TrapFilter> filters;
    {
        // Held while the settings' lists are walked. The entries are turned into keys of the
        // listener's own, so matching a trap later does not need this lock.
        std::shared_lock<std::shared_mutex> lists(cartridge.ListsLock);
        for (auto& record : records) {
            const MonitorProfile* profile = record->Profile.get();
            if (!profile) continue;
            const MonitorSettings& settings = *profile->GetSettings();
            if (settings.MonitorType != kSnmpTrap) continue;
            TrapFilter& filter = filters.emplace_back();
            filter.record = record;
            filter.typeFilter = settings.EnableSNMPTrapOIDFilter;
            if (filter.typeFilter)
                for (const std::string& entry : settings.SnmpTrapOidList)
                    if (uint64_t key; ParseTypeEntry(entry, &key)) filter.types.push_back(key);
            filter.addressFilter = settings.EnableSNMPTrapIPFilter;
            if (filter.addressFilter)
                for (const std::string& entry : settings.SnmpTrapAddrList)
                    if (uint32_t key; ParseAddressEntry(entry, &key)) filter.addresses.push_back(key);
        }
    }
    l.byType.clear();
    l.anyType.clear();
    // Rising positions leave each list sorted, which the merge in HandleTrap depends on.
    for (uint32_t i = 0; i < filters.size(); ++i) {
        if (!filters[i].typeFilter) {
            l.anyType.push_back(i);
            continue;
        }
        for (uint64_t type : filters[i].types) {
            std::vector<uint32_t>& list = l.byType[type];
            // A profile that lists both "s2" and "2" has the same key twice and would otherwise
            // get two events for one trap. Positions only rise, so looking at the last one is
            // enough.
            if (list.empty() || list.back() != i) list.push_back(i);
        }
    }
    l.filters = std::move(filters);
    l.filtersGeneration = generation;
    l.filtersCartridge = &cartridge;
    l.filtersRead = true;
}

// One trap: an event on every profile that takes it. True when one did.
bool HandleTrap(Listener& l, const qv::snmp::Trap& trap) {
    AlertCartridge* cartridge = TheCartridge();
    if (!cartridge) return false;
    ReadFilters(l, *cartridge);
    const uint64_t type = TrapTypeKey(trap);
    const uint32_t address = AddressKey(trap.agent);
    std::string description;
    bool raised = false;
    // Every profile's filters decide; only those that can take the trap's
    // type are looked at, in list order.
    static const std::vector<uint32_t> kNone;
    const auto typed = l.byType.find(type);
    const std::vector<uint32_t>& a = typed == l.byType.end() ? kNone : typed->second;
    const std::vector<uint32_t>& b = l.anyType;
    // Merges two sorted lists: {0, 3} and {1, 2} are visited as 0, 1, 2, 3. No position is in
    // both, because a filter goes either under its types or into anyType.
    for (size_t i = 0, j = 0; i < a.size() || j < b.size();) {
        const uint32_t index = j >= b.size() || (i < a.size() && a[i] < b[j]) ? a[i++] : b[j++];
        const TrapFilter& filter = l.filters[index];
        if (!filter.Accepts(type, address)) continue;
        MonitorStatus& record = *filter.record;
        const int32_t now = TheClock().Now();
        // Built for the first profile that takes the trap and reused for the others, so a trap
        // nobody takes costs no formatting.
        if (description.empty()) description = DescribeTrap(trap, now);
        {
            std::lock_guard<std::mutex> fields(record.Lock);
            // A disabled profile gets no event text, alert or recovery, and does not count as
            // raised; leaving the block releases the lock.
            if (record.DisplayState == kDisplayDisabled) continue;
            record.EventText = kSnmpTrapEvent;
            // The record keeps at most 255 characters, while RaiseAlert below gets the full text.
            record.EventMessage.assign(description, 0, 255);
            record.EventTime = now;
        }
        // Alert and recovery run after the block has let go of record.Lock, a std::mutex that one
        // thread cannot take twice.
        RaiseAlert(record, 1, description.c_str());
        RunEventRecovery(record);
        if (record.Profile) record.Profile->Changed = true;
        raised = true;
    }
    return raised;
}

void SnmpTrapListener() {
    Listener& l = TheListener();
    OutputDebugString("SnmpTrapListener\r\n");
    while (!l.stop.load(std::memory_order_acquire)) {
        bool raised = false;
        // HandleTrap stands on the left of ||, so it runs for each trap even after an earlier one
        // has set raised.
        const bool ok = l.receiver->Receive(1000, [&](const qv::snmp::Trap& trap) { raised = HandleTrap(l, trap) || raised; });
        // One notice covers all the traps a single Receive call delivered.
        if (raised) NotifyMonitorRun();
        if (!ok) {
            qvTrace("qvm_alrt: the SNMP trap listener's socket failed; the next poll starts it again");
            break;
        }
    }
    // Clearing the filters gives up their hold on the status records, and resetting filtersRead
    // makes the next thread read them afresh.
    l.filters.clear();
    l.byType.clear();
    l.anyType.clear();
    l.filtersRead = false;
    // Cleared once the thread is done with the filters: from here StartSnmpTrapListener may join
    // this thread and start another.
    l.running = 0;
    OutputDebugString("~SnmpTrapListener\r\n");
}

// The file is read at each start, so a changed TrapListen counts from the next start on. Without a
// cartridge, or with an empty value, the default address is used.
std::string ListenAddress() {
    const AlertCartridge* cartridge = TheCartridge();
    if (!cartridge) return kDefaultTrapListen;
    qv::ini::Document ini;
    qv::ini::LoadFile(cartridge->GetIniPath(), &ini);
    std::string address = GetText(ini, "SNMP", "TrapListen", kDefaultTrapListen, 255);
    return address.empty() ? kDefaultTrapListen : address;
}

const char* TrapTypeText(int32_t generic) {
    switch (generic) {
        case 0: return "Trap Type:\tSMTP Service Started\r\n";
        case 1: return "Trap Type:\tSMTP Service Restarted\r\n";
        case 2: return "Trap Type:\tA Link went Down\r\n";
        case 3: return "Trap Type:\tA Link came Up\r\n";
        case 4: return "Trap Type:\tSNMP Message Failed Authentication\r\n";
        case 5: return "Trap Type:\tConnection to peer EGP node lost\r\n";
        case 6: return "Trap Type:\tEnterprise Specific\r\n";
        default: return "Trap Type:\tUnknown\r\n";
    }
}

// Identifiers are written in the dotted form the library writes them in
// (no MIB is loaded), without a call into it per name.
std::string OidName(const qv::snmp::Oid& oid) { return qv::snmp::DottedOid(oid); }

// Each branch ends its text with a line end, so the next binding starts on a new line.
void AppendValue(std::string* text, const qv::snmp::Value& value) {
    char line[64];
    switch (value.type) {
        case qv::snmp::kInteger:
            std::snprintf(line, sizeof line, "%d\r\n", value.integer);
            *text += line;
            break;
        case qv::snmp::kOctetString:
            // A zero byte would end the description early where it is passed on as a C string, so
            // it is shown as a dot.
            for (char c : value.bytes) *text += c == '\0' ? '.' : c;
            *text += "\r\n";
            break;
        case qv::snmp::kObjectId:
            *text += OidName(value.oid);
            *text += "\r\n";
            break;
        case qv::snmp::kSequence: *text += "Sequence: Unable to print contents.\r\n"; break;
        case qv::snmp::kIpAddress: {
            const auto* b = reinterpret_cast<const unsigned char*>(value.bytes.data());
            if (value.bytes.size() == 4) {
                std::snprintf(line, sizeof line, "%u.%u.%u.%u\r\n", b[0], b[1], b[2], b[3]);
                *text += line;
            } else {
                *text += "Unknown ASN Type: Unable to print contents.\r\n";
            }
            break;
        }
        case qv::snmp::kCounter:
        case qv::snmp::kGauge:
        case qv::snmp::kTimeTicks:
            std::snprintf(line, sizeof line, "%u\r\n", value.number);
            *text += line;
            break;
        case qv::snmp::kOpaque: *text += "Opaque: Unable to print contents.\r\n"; break;
        default: *text += "Unknown ASN Type: Unable to print contents.\r\n"; break;
    }
}

}  // namespace

std::string DescribeTrap(const qv::snmp::Trap& trap, time_t now) {
    std::string text = "Trap Time:\t";
    char when[64] = "";
    // ctime_r ends its text with a newline of its own, so none is added; it needs 26 bytes, which
    // when has room for.
    if (::ctime_r(&now, when)) text += when;
    char line[96];
    std::snprintf(line, sizeof line, "From Host:\t%u.%u.%u.%u\r\n", trap.agent[0], trap.agent[1], trap.agent[2],
                  trap.agent[3]);
    text += line;
    text += "Enterprise:\t";
    // The enterprise is named only for an enterprise-specific trap; the other generic types show
    // "N/A".
    text += trap.generic == 6 ? OidName(trap.enterprise) : std::string("N/A");
    text += "\r\n";
    text += TrapTypeText(trap.generic);
    // Written for all generic types and as unsigned, so a specific number of -1 shows as
    // 4294967295.
    std::snprintf(line, sizeof line, "Specific:\t%u\r\n", static_cast<uint32_t>(trap.specific));
    text += line;
    if (!trap.bindings.empty()) {
        text += "Values:\r\n";
        for (const qv::snmp::VarBind& binding : trap.bindings) {
            text += "Name = ";
            text += OidName(binding.name);
            text += "\r\nValue = ";
            AppendValue(&text, binding.value);
        }
    }
    return text;
}

int TrapListenerRunning() { return TheListener().running.load(std::memory_order_acquire); }

bool StartSnmpTrapListener() {
    Listener& l = TheListener();
    std::lock_guard<std::mutex> start(l.startLock);
    // Tested under startLock, so two polls at the same moment cannot both start a listener.
    if (l.running.load(std::memory_order_acquire)) return true;
    // A listener whose socket failed has ended: its thread is joined first.
    if (l.thread.joinable()) l.thread.join();
    // The old receiver goes only after the join, because the ended thread was still using it until
    // then.
    l.receiver.reset();
    if (!SnmpAvailable() || !TheCartridge()) return false;
    const std::string address = ListenAddress();
    auto receiver = std::make_unique<qv::snmp::TrapReceiver>();
    std::string error;
    if (!receiver->Open(address, &error)) {
        // Each poll tries again, so a failure that stays the same is traced once. A different
        // error is traced anew, and a successful start or a stop forgets the last one.
        if (error != l.lastError) qvTrace("qvm_alrt: cannot listen for SNMP traps: %s", error.c_str());
        l.lastError = error;
        return false;
    }
    l.lastError.clear();
    l.receiver = std::move(receiver);
    l.stop = false;
    // Set before the thread is made: a thread whose socket fails at once sets running to 0, and a
    // 1 written after that would keep later polls from starting the listener again.
    l.running = 1;
    l.thread = std::thread(SnmpTrapListener);
    return true;
}

void StopSnmpTrapListener() {
    Listener& l = TheListener();
    std::lock_guard<std::mutex> start(l.startLock);
    // stop is set before Wake, so the woken thread finds it at its next loop test. The receiver is
    // reset only after the join, since the thread uses it to its end. The listener's own thread
    // must not call this, as it would wait for itself.
    l.stop = true;
    if (l.receiver) l.receiver->Wake();
    if (l.thread.joinable()) l.thread.join();
    l.receiver.reset();
    l.running = 0;
    l.lastError.clear();
}

// Up means that the listener is running, not that a trap came in; traps reach the profile as
// events from HandleTrap.
int SnmpTrapProbe(const ProbeTarget&, char* message, size_t size) {
    if (StartSnmpTrapListener()) return 1;
    std::snprintf(message, size, "%s", kCannotListen);
    return 0;
}

// The listener keeps ownership: the pointer ends with the next stop or restart, so it must not be
// stored. It is null before a first successful start and after a stop.
const qv::snmp::TrapReceiver* TrapListenerReceiver() { return TheListener().receiver.get(); }

int TrapListenerPort() {
    const qv::snmp::TrapReceiver* receiver = TrapListenerReceiver();
    return receiver ? receiver->Port() : 0;
}

}  // namespace qvm
