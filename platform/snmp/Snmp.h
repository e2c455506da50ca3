// The SNMP manager of the platform, on net-snmp: object identifiers read from
// and written as text, and one get request to an agent (version 1, one
// object, a community). The trap side is TrapReceiver.h.
//
// Bind sets the library up once per process (no configuration files of the
// machine or the user are read, no state is stored, and the library stays
// loaded until the process ends) and hands the library's messages to the
// trace sink until Release; Available answers whether that worked.
// Object identifiers are written in the numeric dotted form with a leading
// dot (".1.3.6.1.2.1.1.6.0"); both that form and the form without the first
// dot are read.
//
// Every call may run on any thread: each get opens a session of its own.
// Trouble is reported by the status of the answer, never by an exception.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::snmp {

// The ASN.1 types of values, as SNMP codes them.
enum ValueType : uint8_t {
    kInteger = 0x02,
    kOctetString = 0x04,
    kNull = 0x05,
    kObjectId = 0x06,
    kSequence = 0x30,
    kIpAddress = 0x40,
    kCounter = 0x41,
    kGauge = 0x42,
    kTimeTicks = 0x43,
    kOpaque = 0x44,
    kCounter64 = 0x46,
    kNoSuchObject = 0x80,
    kNoSuchInstance = 0x81,
    kEndOfMibView = 0x82,
};

using Oid = std::vector<uint32_t>;

// One value: Integer in integer; Counter, Gauge, TimeTicks in number;
// Counter64 in number64; OctetString, Opaque and IpAddress (its 4 bytes) in
// bytes; ObjectId in oid. The other types carry nothing.
struct Value {
    uint8_t type = kNull;
    int32_t integer = 0;
    uint32_t number = 0;
    uint64_t number64 = 0;
    std::string bytes;
    Oid oid;
};

struct VarBind {
    Oid name;
    Value value;
};

// Sets the library up (once per process; later calls answer the first
// outcome). True when SNMP can be used.
bool Bind();
// Whether Bind succeeded.
bool Available();
// Takes the trace hand-over back (before the module that bound the library
// may be unloaded); a later Bind gives it again.
void Release();

// Reads an identifier ("1.3.6.1.2.1.1.6.0" or ".1.3.6.1.2.1.1.6.0"); false for
// a text the library cannot read or an empty one. Needs Bind.
bool ParseOid(const std::string& text, Oid* oid);
// The identifier's text as the library prints it (numeric, leading dot).
std::string OidText(const Oid& oid);
// The identifier as ".%u" per component, without the library.
std::string DottedOid(const Oid& oid);

// A get of one object from an agent.
struct GetRequest {
    std::string peer;  // "udp:ADDRESS:PORT" of the agent (a numeric address)
    std::string community;
    Oid oid;
    int timeoutMs = 6000;  // per try
    int retries = 3;       // tries after the first
    // Set to end the wait early (checked every 100 ms); may be null.
    const std::atomic<bool>* stop = nullptr;
};

enum class GetStatus {
    kOk,          // value holds the agent's answer
    kNoSession,   // the library is not bound, or no session could be opened
    kNoResponse,  // every try timed out (or the wait was stopped)
    kErrorStatus, // the agent answered with errorStatus not 0
    kFailed,      // the request could not be sent or the answer was unusable
};

struct GetResult {
    GetStatus status = GetStatus::kFailed;
    long errorStatus = 0;
    Value value;
};

// Sends a version 1 get request and waits for the answer.
GetResult Get(const GetRequest& request);

}  // namespace qv::snmp
