/*
 * Listens for SNMP traps on a UDP socket and turns version 1 and 2c messages into one Trap form.
 * Open makes the transport, the wake descriptor and the buffer; Receive polls both descriptors,
 * drains the socket in a batch and passes each datagram through DecodeTrap, which sends version 2c
 * traps on to MapVersion2. Good traps reach the callback, bad datagrams are counted by fault. The
 * library lock covers decoding and transport set-up, but not polling, reading or the callback.
 */
#include "platform/snmp/TrapReceiver.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/snmp/NetSnmp.h"
#include "platform/snmp/SnmpValues.h"
#include "platform/trace/Trace.h"

namespace qv::snmp {
namespace {

// More than the 65507 bytes a UDP datagram can carry over IPv4.
constexpr size_t kDatagramSize = 65536;
// Datagrams handled per Receive at most, so that a flood cannot hold the
// thread from its stop.
constexpr int kBatch = 512;

const Oid kSysUpTime = {1, 3, 6, 1, 2, 1, 1, 3, 0};
const Oid kSnmpTrapOid = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
const Oid kSnmpTrapEnterprise = {1, 3, 6, 1, 6, 3, 1, 1, 4, 3, 0};
const Oid kSnmpTrapAddress = {1, 3, 6, 1, 6, 3, 18, 1, 3, 0};
// Parent of the six standard traps, whose last component runs from 1 to 6.
const Oid kSnmpTraps = {1, 3, 6, 1, 6, 3, 1, 1, 5};

// Exact match, not a prefix match: the lengths are compared first, which also keeps the loop
// inside both arrays. A null variable is no match, so callers may pass the end of a list.
bool IsName(const netsnmp_variable_list* variable, const Oid& name) {
    if (!variable || variable->name_length != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (variable->name[i] != name[i]) return false;
    return true;
}

// Frees the PDU on every path.
struct PduHolder {
    netsnmp_pdu* pdu;
    ~PduHolder() {
        if (pdu) NetSnmp().free_pdu(pdu);
    }
};

// The version 2c trap as a version 1 trap.
bool MapVersion2(const netsnmp_pdu& pdu, const std::array<uint8_t, 4>& source, Trap* trap) {
    // The first two bindings must be sysUpTime.0 and snmpTrapOID.0, in this order. In an empty
    // list upTime is null, and IsName stops the test before its type is read.
    const netsnmp_variable_list* upTime = pdu.variables;
    const netsnmp_variable_list* trapOid = upTime ? upTime->next_variable : nullptr;
    if (!IsName(upTime, kSysUpTime) || upTime->type != ASN_TIMETICKS || !IsName(trapOid, kSnmpTrapOid) ||
        trapOid->type != ASN_OBJECT_ID)
        return false;
    Value stamp;
    ReadValue(*upTime, &stamp);
    trap->timeStamp = stamp.number;
    Value trapId;
    ReadValue(*trapOid, &trapId);
    const Oid& id = trapId.oid;
    if (id.empty()) return false;
    // The sender's address stands unless an snmpTrapAddress binding replaces it below.
    trap->agent = source;
    // For example .1.3.6.1.6.3.1.1.5.3 has one component more than kSnmpTraps and ends in 3, so it
    // becomes generic 2, specific 0.
    bool standard = id.size() == kSnmpTraps.size() + 1 && id.back() >= 1 && id.back() <= 6;
    for (size_t i = 0; standard && i < kSnmpTraps.size(); ++i) standard = id[i] == kSnmpTraps[i];
    if (standard) {
        trap->generic = static_cast<int32_t>(id.back()) - 1;
        trap->specific = 0;
        trap->enterprise = kSnmpTraps;
    } else {
        // Any other identifier is enterprise specific. .1.3.6.1.4.1.8072.4.0.2 gives specific 2;
        // the 2 and the 0 before it are dropped, which leaves enterprise .1.3.6.1.4.1.8072.4.
        // Without that 0 only the last component goes.
        trap->generic = 6;
        trap->specific = static_cast<int32_t>(id.back());
        size_t keep = id.size() - 1;
        if (keep >= 1 && id[keep - 1] == 0) --keep;
        trap->enterprise.assign(id.begin(), id.begin() + static_cast<std::ptrdiff_t>(keep));
    }
    // The two leading bindings are used up above. The enterprise and address bindings read here
    // also stay in the list. The enterprise one counts just for standard traps, since otherwise
    // the identifier has already given it.
    for (const netsnmp_variable_list* v = trapOid->next_variable; v; v = v->next_variable) {
        if (IsName(v, kSnmpTrapEnterprise) && v->type == ASN_OBJECT_ID && standard) {
            Value enterprise;
            ReadValue(*v, &enterprise);
            trap->enterprise = enterprise.oid;
        } else if (IsName(v, kSnmpTrapAddress) && v->type == ASN_IPADDRESS && v->val_len == 4) {
            std::memcpy(trap->agent.data(), v->val.string, 4);
        }
        VarBind& binding = trap->bindings.emplace_back();
        binding.name = ReadName(*v);
        ReadValue(*v, &binding.value);
    }
    return true;
}

}  // namespace

const char* TrapFaultText(TrapFault fault) {
    switch (fault) {
        case TrapFault::kBadMessage: return "not an SNMP message (damaged or truncated)";
        case TrapFault::kBadVersion: return "an SNMP version other than 1 and 2c";
        case TrapFault::kBadPdu: return "a message whose PDU cannot be read";
        case TrapFault::kNotATrap: return "a message that is not a trap";
        case TrapFault::kBadV2Trap: return "a version 2c trap without sysUpTime.0 and snmpTrapOID.0";
    }
    return "unknown";
}

bool DecodeTrap(const uint8_t* data, size_t size, const std::array<uint8_t, 4>& source, Trap* trap,
                TrapFault* fault) {
    *trap = Trap();
    if (!data || size == 0 || size > kDatagramSize) {
        *fault = TrapFault::kBadMessage;
        return false;
    }
    // The library's readers take writable pointers but only read.
    std::vector<u_char> bytes(data, data + size);
    // Held to the return, as the PDU's variables are read until then. The holder below is declared
    // later and so destroyed first: the PDU is freed under the lock.
    std::lock_guard<std::mutex> library(LibraryLock());
    // Goes in as the size of the message and comes out as the bytes left after the community;
    // pdu_parse needs that remainder.
    size_t length = bytes.size();
    u_char community[1024];
    size_t communityLength = sizeof community;
    long version = -1;
    // The result points into bytes, which must therefore live until the PDU is parsed.
    u_char* body = NetSnmp().comstr_parse(bytes.data(), &length, community, &communityLength, &version);
    // Nothing of the community stays behind.
    std::memset(community, 0, sizeof community);
    if (!body) {
        *fault = TrapFault::kBadMessage;
        return false;
    }
    if (version != SNMP_VERSION_1 && version != SNMP_VERSION_2c) {
        *fault = TrapFault::kBadVersion;
        return false;
    }
    // The 0 is a placeholder: parsing sets the command found in the message, which is tested
    // below.
    PduHolder holder{NetSnmp().pdu_create(0)};
    if (!holder.pdu) {
        *fault = TrapFault::kBadPdu;
        return false;
    }
    holder.pdu->version = version;
    if (NetSnmp().pdu_parse(holder.pdu, body, &length) != 0) {
        *fault = TrapFault::kBadPdu;
        return false;
    }
    const netsnmp_pdu& pdu = *holder.pdu;
    if (version == SNMP_VERSION_1) {
        if (pdu.command != SNMP_MSG_TRAP) {
            *fault = TrapFault::kNotATrap;
            return false;
        }
        // The version is kept as the message codes it: 0 for version 1, 1 for 2c.
        trap->version = 0;
        if (pdu.enterprise)
            for (size_t i = 0; i < pdu.enterprise_length; ++i)
                trap->enterprise.push_back(static_cast<uint32_t>(pdu.enterprise[i]));
        std::memcpy(trap->agent.data(), pdu.agent_addr, 4);
        trap->generic = static_cast<int32_t>(pdu.trap_type);
        trap->specific = static_cast<int32_t>(pdu.specific_type);
        trap->timeStamp = static_cast<uint32_t>(pdu.time);
        for (const netsnmp_variable_list* v = pdu.variables; v; v = v->next_variable) {
            VarBind& binding = trap->bindings.emplace_back();
            binding.name = ReadName(*v);
            ReadValue(*v, &binding.value);
        }
        return true;
    }
    // An inform request ends here as well: it would call for a response, and this receiver sends
    // none.
    if (pdu.command != SNMP_MSG_TRAP2) {
        *fault = TrapFault::kNotATrap;
        return false;
    }
    trap->version = 1;
    // The mapping may fail after it has stored the time stamp, so the trap is emptied again.
    if (!MapVersion2(pdu, source, trap)) {
        *trap = Trap();
        *fault = TrapFault::kBadV2Trap;
        return false;
    }
    return true;
}

TrapReceiver::~TrapReceiver() { Close(); }

bool TrapReceiver::Open(const std::string& address, std::string* error) {
    // Opening again drops the earlier socket and wake descriptor first.
    Close();
    if (!Available()) {
        *error = "the SNMP library is not available";
        return false;
    }
    // Cleared so that the message below cannot show an older error as the reason.
    errno = 0;
    std::unique_lock<std::mutex> library(LibraryLock());
    // The 1 asks for a local endpoint, one that is bound to the address and not aimed at it.
    transport_ = NetSnmp().tdomain_transport(address.c_str(), 1, "udp");
    if (!transport_ || transport_->sock < 0) {
        const int why = errno;
        if (transport_) NetSnmp().transport_free(transport_);
        transport_ = nullptr;
        *error = "cannot listen on " + address + (why ? std::string(": ") + std::strerror(why) : std::string());
        return false;
    }
    // Close takes the same mutex, which is not recursive: calling it below with the lock held
    // would deadlock.
    library.unlock();
    // Room for a burst of traps while the thread handles earlier ones (the
    // kernel caps it at its own limit).
    const int room = 4 << 20;
    ::setsockopt(transport_->sock, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) {
        *error = std::string("no event descriptor: ") + std::strerror(errno);
        Close();
        return false;
    }
    buffer_.resize(kDatagramSize);
    return true;
}

// Asks the kernel, so an address opened with port 0 gives the port really assigned. 0 means not
// open or unknown.
int TrapReceiver::Port() const {
    if (!transport_) return 0;
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(transport_->sock, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    if (local.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    if (local.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
    return 0;
}

// May be called repeatedly, also after a partly failed Open. Receive uses the socket and the
// buffer without a lock, so it must have returned before this runs.
void TrapReceiver::Close() {
    if (transport_) {
        std::lock_guard<std::mutex> library(LibraryLock());
        // transport_free releases only the memory; the socket is closed by this call, which has to
        // come first.
        if (transport_->f_close) transport_->f_close(transport_);
        NetSnmp().transport_free(transport_);
        transport_ = nullptr;
    }
    if (wake_ >= 0) ::close(wake_);
    wake_ = -1;
}

// The event counter keeps a wake that comes before the poll, so the next Receive returns at once.
// Several wakes before a read merge into one.
void TrapReceiver::Wake() {
    if (wake_ < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
}

// The counters are read one after another, so the sum is no snapshot of a single moment while
// Receive is counting.
uint64_t TrapReceiver::AllFaults() const {
    uint64_t sum = 0;
    for (const auto& count : faults_) sum += count.load(std::memory_order_relaxed);
    return sum;
}

void TrapReceiver::Count(TrapFault fault) {
    // fetch_add answers the old value, so just the first fault of a kind is traced and a flood
    // cannot fill the trace.
    const uint64_t before = faults_[static_cast<size_t>(fault)].fetch_add(1, std::memory_order_relaxed);
    if (before == 0) qvTrace("snmp: dropped a datagram: %s (further ones are only counted)", TrapFaultText(fault));
}

// False means that the socket can no longer be used. A timeout, a wake and a signal all answer
// true, so the caller has to check its own stop condition after each call. A negative timeout
// means no wait, unlike in poll.
bool TrapReceiver::Receive(int timeoutMs, const std::function<void(const Trap&)>& onTrap) {
    if (!transport_) return false;
    const int sock = transport_->sock;
    pollfd fds[2] = {{sock, POLLIN, 0}, {wake_, POLLIN, 0}};
    const int n = ::poll(fds, 2, timeoutMs < 0 ? 0 : timeoutMs);
    if (n < 0) return errno == EINTR;
    // Reading resets the counter; left set, it would make each later poll return at once.
    if (fds[1].revents & POLLIN) {
        uint64_t value;
        [[maybe_unused]] ssize_t got = ::read(wake_, &value, sizeof value);
    }
    if (fds[0].revents & POLLNVAL) return false;
    // A pending error of the socket is read (and passed over) below.
    if (!(fds[0].revents & (POLLIN | POLLERR))) return true;
    Trap trap;
    for (int i = 0; i < kBatch; ++i) {
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        // MSG_TRUNC makes the result the datagram's full length even when it did not fit, which
        // the size test below relies on. MSG_DONTWAIT ends the loop with EAGAIN once the queue is
        // empty.
        const ssize_t got = ::recvfrom(sock, buffer_.data(), buffer_.size(), MSG_DONTWAIT | MSG_TRUNC,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
            // An ICMP error of an earlier send, or the like: the socket lives on.
            if (errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH) continue;
            return false;
        }
        std::array<uint8_t, 4> source{};
        if (from.ss_family == AF_INET) {
            std::memcpy(source.data(), &reinterpret_cast<sockaddr_in*>(&from)->sin_addr, 4);
        } else if (from.ss_family == AF_INET6) {
            const auto* six = reinterpret_cast<sockaddr_in6*>(&from);
            if (IN6_IS_ADDR_V4MAPPED(&six->sin6_addr)) std::memcpy(source.data(), &six->sin6_addr.s6_addr[12], 4);
        }
        TrapFault fault;
        if (static_cast<size_t>(got) > buffer_.size() ||
            !DecodeTrap(buffer_.data(), static_cast<size_t>(got), source, &trap, &fault)) {
            // An oversized datagram skipped DecodeTrap, so its fault is not set yet.
            if (static_cast<size_t>(got) > buffer_.size()) fault = TrapFault::kBadMessage;
            Count(fault);
            continue;
        }
        traps_.fetch_add(1, std::memory_order_relaxed);
        // The library lock is free again here, so the callback may call functions that take it,
        // such as OidText. The trap is overwritten by the next datagram: the callback must copy
        // what it keeps.
        onTrap(trap);
    }
    // After a full batch the remaining datagrams wait in the socket, and the next call finds it
    // readable at once.
    return true;
}

}  // namespace qv::snmp
