/*
 * Asks an SNMP agent for one object and turns the answer into up or down. SnmpGetProbe refuses a
 * bad comparator or identifier before it touches the network, then resolves the agent, hands a
 * request to qv::snmp::Get and passes the answered value to CompareSnmpValue, which can also be
 * called alone. A failure writes its text to the caller's buffer, while a comparison that is
 * simply false leaves the buffer as it was. BindSnmpLibraries sets a process-wide flag and
 * ReleaseSnmpLibraries clears it; while it is 0, a get is down at once.
 */
#include "cartridge/engine/SnmpProbe.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "cartridge/engine/IpProbes.h"
#include "cartridge/engine/SnmpTrapListener.h"
#include "platform/features/Features.h"

namespace qvm {
namespace {

constexpr int kSnmpPort = 161;
constexpr int kTimeoutMs = 6000;
constexpr int kRetries = 3;
constexpr int kLeastTryMs = 100;
// The text an identifier's "contains" looks into is at most this long.
constexpr size_t kOidTextLimit = 256;

std::atomic<int> g_snmpAvailable{0};

// Writes a down message, cut to size, and returns 0, so that a caller can report and leave in one
// statement.
int Say(char* message, size_t size, const char* text) {
    std::snprintf(message, size, "%s", text);
    return 0;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Takes the whole text or nothing: "5x" stops strtoll before the end and fails. errno is cleared
// first because strtoll sets it only on an error such as overflow. *value may be overwritten even
// when the result is false.
bool ParseSigned(const std::string& text, long long* value) {
    const std::string t(Trimmed(text));
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtoll(t.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

bool ParseUnsigned(const std::string& text, unsigned long long* value) {
    const std::string t(Trimmed(text));
    // strtoull would accept "-1" and wrap it to a huge number, so a minus sign is refused before
    // the call.
    if (t.empty() || t[0] == '-') return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtoull(t.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

// Covers comparators 1 to 4; the callers deal with 5 themselves. They also choose T, so that both
// sides have the same width and sign.
template <typename T>
int Ordered(int comparator, T value, T other) {
    switch (comparator) {
        case 1: return value == other;
        case 2: return value != other;
        case 3: return value < other;
        case 4: return value > other;
        default: return 0;
    }
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// "host" or "host:port" (a single colon followed by digits only).
void SplitAgent(const std::string& agent, int defaultPort, std::string* host, int* port) {
    *host = agent;
    *port = defaultPort > 0 && defaultPort <= 65535 ? defaultPort : kSnmpPort;
    // "lab:1161" gives host "lab" and port 1161. With "::1" the first and last colon differ, so
    // the whole text stays the host; "lab:", "lab:0" and "lab:70000" also stay whole and keep the
    // default port.
    const size_t colon = agent.rfind(':');
    if (colon == std::string::npos || agent.find(':') != colon || colon + 1 >= agent.size()) return;
    unsigned long long number = 0;
    if (!ParseUnsigned(agent.substr(colon + 1), &number) || number == 0 || number > 65535) return;
    *host = agent.substr(0, colon);
    *port = static_cast<int>(number);
}

}  // namespace

int BindSnmpLibraries() {
    g_snmpAvailable = qv::snmp::Bind() ? 1 : 0;
    // The check reads the flag each time it is called, not a copy of this binding's result.
    qv::features::SetSnmpCheck([] { return SnmpAvailable() == 1; });
    return g_snmpAvailable;
}

void ReleaseSnmpLibraries() {
    // The listener's thread works through the SNMP library, so it is stopped and joined before the
    // flag drops and the library is released.
    StopSnmpTrapListener();
    g_snmpAvailable = 0;
    qv::features::SetSnmpCheck(nullptr);
    qv::snmp::Release();
}

int SnmpAvailable() { return g_snmpAvailable; }

int CompareSnmpValue(const qv::snmp::Value& value, int comparator, const std::string& compareValue, char* message,
                     size_t size) {
    if (comparator < 1 || comparator > 5) return Say(message, size, "5 Unknown comparison");
    const bool contains = comparator == 5;
    char number[32];
    switch (value.type) {
        case qv::snmp::kInteger: {
            // An empty compare value is found at position 0 of the decimal text, so comparator 5
            // is then up.
            if (contains) {
                std::snprintf(number, sizeof number, "%d", value.integer);
                return std::string_view(number).find(compareValue) != std::string_view::npos;
            }
            long long other = 0;
            if (!ParseSigned(compareValue, &other)) return Say(message, size, "2 Cannot read comparison value");
            // Both sides are long long, so a compare value beyond 32 bits, such as 3000000000,
            // still orders properly against the integer.
            return Ordered<long long>(comparator, value.integer, other);
        }
        case qv::snmp::kCounter:
        case qv::snmp::kGauge:
        case qv::snmp::kTimeTicks: {
            if (contains) {
                std::snprintf(number, sizeof number, "%u", value.number);
                return std::string_view(number).find(compareValue) != std::string_view::npos;
            }
            unsigned long long other = 0;
            if (!ParseUnsigned(compareValue, &other)) return Say(message, size, "2 Cannot read comparison value");
            return Ordered<unsigned long long>(comparator, value.number, other);
        }
        case qv::snmp::kOctetString:
        case qv::snmp::kIpAddress: {
            std::string text;
            if (value.type == qv::snmp::kIpAddress) {
                // The size check also keeps b[0] to b[3] inside the string.
                if (value.bytes.size() != 4) return Say(message, size, "3 SNMP request failed");
                const auto* b = reinterpret_cast<const unsigned char*>(value.bytes.data());
                std::snprintf(number, sizeof number, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
                text = number;
            } else {
                // Without a zero byte find gives npos, and substr then takes the whole string.
                text = value.bytes.substr(0, value.bytes.find('\0'));
            }
            if (contains) return text.find(compareValue) != std::string::npos;
            // compare may return any negative or positive number, so only its sign is kept and set
            // against 0: "abc" against "abd" becomes -1, which comparator 3 takes as less.
            const int order = std::string_view(text).compare(compareValue);
            return Ordered<int>(comparator, order < 0 ? -1 : order > 0 ? 1 : 0, 0);
        }
        case qv::snmp::kObjectId: {
            if (contains) {
                if (compareValue.empty()) return 1;
                // Upper leaves digits and dots alone, so the one wanted text serves both the named
                // form and the dotted one.
                const std::string wanted = Upper(compareValue.substr(0, kOidTextLimit));
                const std::string named = Upper(qv::snmp::OidText(value.oid)).substr(0, kOidTextLimit);
                const std::string dotted = qv::snmp::DottedOid(value.oid).substr(0, kOidTextLimit);
                return named.find(wanted) != std::string::npos || dotted.find(wanted) != std::string::npos;
            }
            qv::snmp::Oid other;
            if (!qv::snmp::ParseOid(compareValue, &other)) return Say(message, size, "2 Cannot read comparison value");
            // The order goes by component, not by text: 1.3.6.1.4.1.9 is less than
            // 1.3.6.1.4.1.8072, though "9" sorts after "8".
            const int order = value.oid < other ? -1 : value.oid == other ? 0 : 1;
            return Ordered<int>(comparator, order, 0);
        }
        default: return Say(message, size, "5 Value type cannot be compared");
    }
}

int SnmpTryTimeoutMs(uint32_t maxWaitMs) {
    // The first try and kRetries repeats make four waits. 60000 / 4 = 15000 is held to 6000, and a
    // maxWaitMs of 0 is raised to 100, so four tries then take about 400 ms.
    const uint32_t share = maxWaitMs / (kRetries + 1);
    return static_cast<int>(std::clamp<uint32_t>(share, kLeastTryMs, kTimeoutMs));
}

int SnmpGetProbe(const std::string& agent, int defaultPort, const std::string& community, const std::string& oidText,
                 int comparator, const std::string& compareValue, char* message, size_t size,
                 const std::atomic<bool>* stop, uint32_t maxWaitMs) {
    if (!SnmpAvailable()) return Say(message, size, "5 SNMP is not available");
    if (comparator < 1 || comparator > 5) return Say(message, size, "5 Unknown comparison");
    qv::snmp::GetRequest request;
    if (!qv::snmp::ParseOid(oidText, &request.oid)) return Say(message, size, "2 Cannot read object identifier");
    std::string host;
    int port = 0;
    SplitAgent(agent, defaultPort, &host, &port);
    sockaddr_in address{};
    if (host.empty() || !ResolveHostAddress(&address, host.c_str(), port))
        return Say(message, size, "1 Cannot Resolve Address");
    char dotted[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &address.sin_addr, dotted, sizeof dotted);
    request.peer = std::string("udp:") + dotted + ":" + std::to_string(port);
    request.community = community;
    request.timeoutMs = SnmpTryTimeoutMs(maxWaitMs);
    request.retries = kRetries;
    request.stop = stop;
    const qv::snmp::GetResult result = qv::snmp::Get(request);
    switch (result.status) {
        case qv::snmp::GetStatus::kOk: break;
        case qv::snmp::GetStatus::kNoResponse: return Say(message, size, "3 No response from SNMP agent");
        case qv::snmp::GetStatus::kErrorStatus:
            std::snprintf(message, size, "3 SNMP error status %ld", result.errorStatus);
            return 0;
        default: return Say(message, size, "3 SNMP request failed");
    }
    // The compare value is first read here, so an unreadable one is reported only once the agent
    // has answered.
    return CompareSnmpValue(result.value, comparator, compareValue, message, size) == 1 ? 1 : 0;
}

}  // namespace qvm
