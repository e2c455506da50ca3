/*
 * Carries a monitor's settings between memory and the [Monitor] section of its profile, and turns
 * the numbered types of older files into current ones. The overloads that take a file name settle
 * FileName first, then pass a loaded document to the overload that maps the fields. Reading the
 * current form can end in a write to the same file, when a PING port is normalised or a credential
 * was found in clear. Types travel by name, because protocol codes depend on the loaded protocol
 * table, which therefore has to be in place before settings are constructed, read or written.
 */
#include "cartridge/engine/MonitorSettings.h"

#include <strings.h>

#include <ctime>
#include <iterator>

#include "cartridge/engine/IniSecrets.h"
#include "cartridge/engine/IniValues.h"
#include "cartridge/engine/ProtocolTable.h"

namespace qvm {
namespace {

constexpr const char* kSection = "Monitor";
// Each list name goes unchanged to both ReadStringList and WriteStringList, so renaming one here
// would leave the lists already stored in profiles unread.
constexpr const char* kTrapAddr = "Monitor_SNMP_Trap_Addr";
constexpr const char* kTrapOid = "Monitor_SNMP_Trap_OID";
constexpr const char* kEventApp = "Monitor_Event_App";
constexpr const char* kEventSec = "Monitor_Event_Sec";
constexpr const char* kEventSys = "Monitor_Event_Sys";
// Same text as kSection but a separate name: it is handed to the event filter, whose own section
// is built from it, so the two must not be merged or changed together without thought.
constexpr const char* kFilterName = "Monitor";

// The position in this array is the type code, so the order has to follow the enum in the header:
// index 5 is "DNS" and kDns is 5. The texts are also what profiles store, so a changed spelling
// would no longer be recognised in existing files.
const char* const kTypeNames[] = {"Disk Space", "NT Event", "NT Service", "ODBC",           "URL",
                                  "DNS",        "SNMP Get", "SNMP Trap",  "Windows System", "Netware Server",
                                  "File",       "Log File", "NT PerfMon"};

int32_t Now() { return static_cast<int32_t>(std::time(nullptr)); }

// The type of a protocol named by the old type table: the exact name, or
// else the name in another case (the old table spells FINGER, GOPHER and
// TELNET in capitals where the protocol table may not).
int32_t OldProtocol(const char* name) {
    // The exact spelling wins, so a table with two names that differ only in case still gives the
    // one that was asked for.
    int32_t type = GetProtocolType(name);
    if (type != -1) return type;
    // Relies on protocol codes running without a gap from kFirstProtocolType, as the walk ends at
    // the first code that is no protocol. With PING, Finger, HTTP and FTP loaded, "FINGER" fails
    // the exact lookup, passes over 13 and matches at 14.
    for (int code = kFirstProtocolType; IsProtocolType(code); ++code)
        if (::strcasecmp(GetProtocolName(code), name) == 0) return code;
    // The -1 travels through TypeOfOldCode into MonitorType, where TypeName answers "UNKNOWN" for
    // it.
    return -1;
}

}  // namespace

// The code of "PING" is looked up once, at construction. Loading another protocol table later does
// not adjust objects that already exist.
MonitorSettings::MonitorSettings() : MonitorType(GetProtocolType("PING")), LastPollTime(Now()) {}

// Delegating first gives every field its new-object value before the file is read; with an empty
// name Read answers false and those values simply stay. Constructing from a file can also change
// that file, since Read may write the settings back.
MonitorSettings::MonitorSettings(const std::string& file) : MonitorSettings() { Read(file); }

// Written out by hand because the unique_ptr to the event filter cannot be copied and needs a new
// object. A field added to the class must be added here too, or copies silently get its default.
// FileName is left out, so Write() on a copy without a file name answers false and cannot
// overwrite the source's profile.
MonitorSettings::MonitorSettings(const MonitorSettings& o)
    : MonitorType(o.MonitorType),
      HostName(o.HostName),
      HostPath(o.HostPath),
      HostDesc(o.HostDesc),
      UserName(o.UserName),
      Password(o.Password),
      PortID(o.PortID),
      IPAdvanced(o.IPAdvanced),
      SNMPCompareId(o.SNMPCompareId),
      SNMPComparator(o.SNMPComparator),
      SnmpTrapAddrList(o.SnmpTrapAddrList),
      SnmpTrapOidList(o.SnmpTrapOidList),
      EnableSNMPTrapIPFilter(o.EnableSNMPTrapIPFilter),
      EnableSNMPTrapOIDFilter(o.EnableSNMPTrapOIDFilter),
      EnableSNMPTrapSpecificFilter(o.EnableSNMPTrapSpecificFilter),
      SNMPTrapType(o.SNMPTrapType),
      SNMPTrapSpec(o.SNMPTrapSpec),
      FileMonitorFlags(o.FileMonitorFlags),
      FileChanged(o.FileChanged),
      FileCreateTime(o.FileCreateTime),
      FileModTime(o.FileModTime),
      FileSize(o.FileSize),
      FileEoln(o.FileEoln),
      FileComparator(o.FileComparator),
      LogFileComparison(o.LogFileComparison),
      LogFileFieldDelim(o.LogFileFieldDelim),
      LogFileFilter(o.LogFileFilter),
      LogFileField(o.LogFileField),
      PerfmonObjectID(o.PerfmonObjectID),
      PerfmonCounterID(o.PerfmonCounterID),
      PerfmonCompare(o.PerfmonCompare),
      PerfmonComparator(o.PerfmonComparator),
      PerfmonThreshold(o.PerfmonThreshold),
      LastEventTime(o.LastEventTime),
      EventFilter(o.EventFilter ? std::make_unique<EventLogFilter>(*o.EventFilter) : nullptr),
      EventHostName(o.EventHostName),
      EventAppList(o.EventAppList),
      EventSecList(o.EventSecList),
      EventSysList(o.EventSysList),
      EventAllSources(o.EventAllSources),
      EnableODBCQuery(o.EnableODBCQuery),
      ODBCQuery(o.ODBCQuery),
      LastPollTime(o.LastPollTime),
      NextPollTime(o.NextPollTime),
      PollTime(o.PollTime),
      FailTime(o.FailTime),
      PollTimeUnit(o.PollTimeUnit),
      FailTimeUnit(o.FailTimeUnit),
      UpAlarm(o.UpAlarm),
      Disabled(o.Disabled),
      ResetBaseline(o.ResetBaseline) {}

// Codes 0 to 12 come from the array and later ones from the protocol table. A negative code such
// as -1 fails the first test before it could be used as an index.
const char* MonitorSettings::TypeName(int32_t type) {
    if (type >= 0 && type < static_cast<int32_t>(std::size(kTypeNames))) return kTypeNames[type];
    if (IsProtocolType(type)) return GetProtocolName(type);
    return "UNKNOWN";
}

const char* MonitorSettings::GetTypeName() const { return TypeName(MonitorType); }

// Built-in names are tried before protocols, so "DNS" gives 5 even if the protocol table has an
// entry of that name.
bool MonitorSettings::SetTypeByName(const char* name) {
    if (!name) return false;
    for (size_t code = 0; code < std::size(kTypeNames); ++code) {
        if (std::string_view(kTypeNames[code]) == name) {
            MonitorType = static_cast<int32_t>(code);
            return true;
        }
    }
    // Checked before the assignment, because GetProtocolType answers -1 for an unknown name and
    // that would overwrite the current type.
    if (!IsProtocolName(name)) return false;
    MonitorType = GetProtocolType(name);
    return true;
}

// Old numbers name protocols by a fixed list, so each is looked up by name in the table now
// loaded: old code 3 becomes 14 where Finger is the second protocol. *pingPort is cleared first,
// so the caller gets a definite answer for every code.
int32_t MonitorSettings::TypeOfOldCode(int code, bool* pingPort) {
    if (pingPort) *pingPort = false;
    switch (code) {
        case 1: return kDiskSpace;
        case 2: return kDns;
        case 3: return OldProtocol("FINGER");
        case 4: return OldProtocol("FTP");
        case 5: return OldProtocol("GOPHER");
        case 6: return OldProtocol("HTTP");
        case 7: return OldProtocol("IRCHAT");
        case 8: return OldProtocol("NNTP");
        case 9: return kOdbc;
        // The one code that asks for port -1. The default case gives the same type but leaves the
        // port alone: code 10 with PortID 7 ends with -1, code 0 with PortID 7 keeps 7.
        case 10:
            if (pingPort) *pingPort = true;
            return OldProtocol("PING");
        case 11: return OldProtocol("POP3");
        case 12: return OldProtocol("RWHOIS");
        case 13: return OldProtocol("SMTP");
        case 14: return OldProtocol("TELNET");
        case 15: return OldProtocol("WHOIS");
        default: return OldProtocol("PING");
    }
}

// A missing key gets the reader's default, not the new-object value: PollTime becomes 5 where a
// new object has 1, and FileMonitorFlags 0 where it has 2. FileChanged, NextPollTime and
// ResetBaseline are not stored and keep what they held.
void MonitorSettings::Read(const qv::ini::Document& doc, bool* rewrite) {
    bool inClear = false;
    HostName = GetText(doc, kSection, "HostName", "", kTextLength);
    EventHostName = GetText(doc, kSection, "EventHostName", "", kTextLength);
    // Taken whole: an enciphered community is longer than its field.
    std::string hostDesc(doc.Get(kSection, "HostDesc").value_or(""));
    Password = ReadSecret(doc, kSection, "Password", kTextLength, &inClear);
    UserName = GetText(doc, kSection, "UserName", "", kTextLength);
    HostPath = GetText(doc, kSection, "HostPath", "", kTextLength);
    // The answer is not used: with a missing or unknown name the type stays as it was, PING on a
    // new object. This has to come before the HostDesc and PING steps at the end, which depend on
    // the type.
    SetTypeByName(GetText(doc, kSection, "MonitorType", "", kTextLength).c_str());
    LastEventTime = GetInt(doc, kSection, "LastEventTime", Now());
    SNMPComparator = GetText(doc, kSection, "SNMPComparator", "", kTextLength);
    FileComparator = GetText(doc, kSection, "FileComparator", "", kTextLength);
    EnableODBCQuery = GetInt(doc, kSection, "EnableODBCQuery", 0) != 0;
    ODBCQuery = GetText(doc, kSection, "ODBCQuery", "", kQueryLength);
    SNMPCompareId = GetInt(doc, kSection, "SNMPCompareId", 0);
    SNMPTrapType = GetInt(doc, kSection, "SNMPTrapType", 0);
    SNMPTrapSpec = GetText(doc, kSection, "SNMPTrapSpec", "", kTextLength);
    EnableSNMPTrapIPFilter = GetInt(doc, kSection, "EnableSNMPTrapIPFilter", 0) != 0;
    EnableSNMPTrapOIDFilter = GetInt(doc, kSection, "EnableSNMPTrapOIDFilter", 0) != 0;
    EnableSNMPTrapSpecificFilter = GetInt(doc, kSection, "EnableSNMPTrapSpecificFilter", 0) != 0;
    SnmpTrapAddrList = ReadStringList(doc, kTrapAddr);
    SnmpTrapOidList = ReadStringList(doc, kTrapOid);
    FileMonitorFlags = GetInt(doc, kSection, "FileMonitorFlags", 0);
    LogFileComparison = GetInt(doc, kSection, "LogFileComparison", 0);
    LogFileFieldDelim = GetInt(doc, kSection, "LogFileFieldDelim", 0);
    LogFileField = GetInt(doc, kSection, "LogFileField", 0);
    LogFileFilter = GetInt(doc, kSection, "LogFileFilter", 0);
    // The 64-bit values are stored as two 32-bit halves, high half first: "3;17" stands for 3 x
    // 2^32 + 17 = 12884901905.
    FileCreateTime = GetUInt64(doc, kSection, "FileCreateTime", 0);
    FileModTime = GetUInt64(doc, kSection, "FileModTime", 0);
    FileSize = GetUInt64(doc, kSection, "FileSize", 0);
    FileEoln = GetUInt64(doc, kSection, "FileEoln", 0);
    PerfmonObjectID = GetInt(doc, kSection, "PerfmonObjectID", 0);
    PerfmonCounterID = GetInt(doc, kSection, "PerfmonCounterID", 0);
    PerfmonCompare = GetInt(doc, kSection, "PerfmonCompare", 0);
    PerfmonThreshold = GetInt(doc, kSection, "PerfmonThreshold", 0);
    PerfmonComparator = GetText(doc, kSection, "PerfmonComparator", "", kTextLength);
    EventAllSources = GetInt(doc, kSection, "EventAllSources", 0) != 0;
    EventAppList = ReadStringList(doc, kEventApp);
    EventSecList = ReadStringList(doc, kEventSec);
    EventSysList = ReadStringList(doc, kEventSys);
    if (GetInt(doc, kSection, "EventFilter", 0) != 0) {
        // An existing filter is read in place, so the object keeps its address; a new one is made
        // only where there was none.
        if (EventFilter) {
            EventFilter->Read(doc, kFilterName);
        } else {
            EventFilter = std::make_unique<EventLogFilter>(doc, kFilterName);
        }
    }
    // UpAlarm and Disabled count as on for exactly 1, unlike the switches above, which accept any
    // value but 0. A stored 2 therefore turns EnableODBCQuery on but leaves UpAlarm off.
    UpAlarm = GetInt(doc, kSection, "UpAlarm", 1) == 1;
    Disabled = GetInt(doc, kSection, "Disabled", 0) == 1;
    LastPollTime = GetInt(doc, kSection, "LastPollTime", Now());
    PollTime = GetInt(doc, kSection, "PollTime", 5);
    FailTime = GetInt(doc, kSection, "FailTime", 5);
    PollTimeUnit = GetInt(doc, kSection, "PollTimeUnit", 1);
    FailTimeUnit = GetInt(doc, kSection, "FailTimeUnit", 1);
    PortID = GetInt(doc, kSection, "PortID", 0);
    IPAdvanced = GetInt(doc, kSection, "IPAdvanced", 0);

    // The community name of an SNMP Get profile is a credential.
    if (MonitorType == kSnmpGet) {
        // Decided this late because it needs MonitorType. The full stored text is decoded, with
        // the width limit passed along, as cutting the enciphered form first would damage it.
        HostDesc = DecodeSecret(hostDesc, kTextLength, &inClear);
    } else {
        HostDesc = hostDesc.substr(0, kTextLength);
    }
    // The test against -1 matters when the table has no PING: GetProtocolType then answers -1 too,
    // and an unknown type would pass for PING. The PortID test stops repeated rewrites, since a
    // file once corrected reads as -1 and asks for nothing more.
    bool pingPort = MonitorType != -1 && MonitorType == GetProtocolType("PING") && PortID != -1;
    if (pingPort) PortID = -1;
    if (rewrite) *rewrite = pingPort || inClear;
}

// Fills only the fields named here; the others keep their values. No rewrite is requested, and a
// password found in clear is not reported.
void MonitorSettings::ReadVersion0(const qv::ini::Document& doc) {
    HostName = GetText(doc, kSection, "HostName", "", kTextLength);
    Password = ReadSecret(doc, kSection, "Password", kTextLength, nullptr);
    UserName = GetText(doc, kSection, "UserName", "", kTextLength);
    HostPath = GetText(doc, kSection, "HostPath", "", kTextLength);
    UpAlarm = GetInt(doc, kSection, "UpAlarm", 1) == 1;
    Disabled = GetInt(doc, kSection, "Disabled", 0) == 1;
    LastPollTime = GetInt(doc, kSection, "LastPollTime", Now());
    PollTime = GetInt(doc, kSection, "PollTime", 5);
    FailTime = GetInt(doc, kSection, "FailTime", 5);
    PollTimeUnit = GetInt(doc, kSection, "PollTimeUnit", 1);
    FailTimeUnit = GetInt(doc, kSection, "FailTimeUnit", 1);
    // A missing type number is no old code of its own: it reads as PING.
    int oldCode = GetInt(doc, kSection, "MonitorType", 0);
    // Read before the type is converted, because old code 10 then replaces the stored port with
    // -1.
    PortID = GetInt(doc, kSection, "PortID", 0);
    bool pingPort = false;
    MonitorType = TypeOfOldCode(oldCode, &pingPort);
    if (pingPort) PortID = -1;
}

// Sets keys in a document that may already have content, so a key not named here, such as
// LastPollTime, keeps its stored value.
bool MonitorSettings::Write(qv::ini::Document& doc) const {
    SetUInt(doc, kSection, "UpAlarm", UpAlarm ? 1 : 0);
    SetUInt(doc, kSection, "Disabled", Disabled ? 1 : 0);
    SetUInt(doc, kSection, "EnableODBCQuery", EnableODBCQuery ? 1 : 0);
    SetText(doc, kSection, "ODBCQuery", ODBCQuery);
    // Signed values are stored in unsigned form: a PortID of -1 is written as 4294967295, and
    // GetInt gives -1 back.
    SetUInt(doc, kSection, "LastEventTime", static_cast<uint32_t>(LastEventTime));
    SetText(doc, kSection, "HostName", HostName);
    SetText(doc, kSection, "EventHostName", EventHostName);
    // Must choose by the same type test as Read, or an enciphered text would be taken for a plain
    // description, or the reverse.
    if (MonitorType == kSnmpGet) {
        if (!WriteSecret(doc, kSection, "HostDesc", HostDesc)) return false;
    } else {
        SetText(doc, kSection, "HostDesc", HostDesc);
    }
    SetText(doc, kSection, "UserName", UserName);
    if (!WriteSecret(doc, kSection, "Password", Password)) return false;
    SetText(doc, kSection, "HostPath", HostPath);
    // A code that has no name in the loaded protocol table is stored as "UNKNOWN", so the table
    // must not be freed before settings are written.
    SetText(doc, kSection, "MonitorType", GetTypeName());
    SetText(doc, kSection, "SNMPComparator", SNMPComparator);
    SetText(doc, kSection, "FileComparator", FileComparator);
    SetUInt(doc, kSection, "SNMPCompareId", static_cast<uint32_t>(SNMPCompareId));
    SetUInt(doc, kSection, "SNMPTrapType", static_cast<uint32_t>(SNMPTrapType));
    SetText(doc, kSection, "SNMPTrapSpec", SNMPTrapSpec);
    SetUInt(doc, kSection, "EnableSNMPTrapIPFilter", EnableSNMPTrapIPFilter ? 1 : 0);
    SetUInt(doc, kSection, "EnableSNMPTrapOIDFilter", EnableSNMPTrapOIDFilter ? 1 : 0);
    SetUInt(doc, kSection, "EnableSNMPTrapSpecificFilter", EnableSNMPTrapSpecificFilter ? 1 : 0);
    WriteStringList(doc, kTrapAddr, SnmpTrapAddrList);
    WriteStringList(doc, kTrapOid, SnmpTrapOidList);
    SetUInt(doc, kSection, "FileMonitorFlags", static_cast<uint32_t>(FileMonitorFlags));
    SetUInt(doc, kSection, "LogFileComparison", static_cast<uint32_t>(LogFileComparison));
    SetUInt(doc, kSection, "LogFileFieldDelim", static_cast<uint32_t>(LogFileFieldDelim));
    SetUInt(doc, kSection, "LogFileField", static_cast<uint32_t>(LogFileField));
    SetUInt(doc, kSection, "LogFileFilter", static_cast<uint32_t>(LogFileFilter));
    SetUInt64(doc, kSection, "FileCreateTime", FileCreateTime);
    SetUInt64(doc, kSection, "FileModTime", FileModTime);
    SetUInt64(doc, kSection, "FileSize", FileSize);
    SetUInt64(doc, kSection, "FileEoln", FileEoln);
    SetUInt(doc, kSection, "PollTime", static_cast<uint32_t>(PollTime));
    SetUInt(doc, kSection, "PollTimeUnit", static_cast<uint32_t>(PollTimeUnit));
    SetUInt(doc, kSection, "FailTime", static_cast<uint32_t>(FailTime));
    SetUInt(doc, kSection, "FailTimeUnit", static_cast<uint32_t>(FailTimeUnit));
    SetUInt(doc, kSection, "PortID", static_cast<uint32_t>(PortID));
    SetUInt(doc, kSection, "IPAdvanced", static_cast<uint32_t>(IPAdvanced));
    SetUInt(doc, kSection, "PerfmonObjectID", static_cast<uint32_t>(PerfmonObjectID));
    SetUInt(doc, kSection, "PerfmonCounterID", static_cast<uint32_t>(PerfmonCounterID));
    SetUInt(doc, kSection, "PerfmonCompare", static_cast<uint32_t>(PerfmonCompare));
    SetUInt(doc, kSection, "PerfmonThreshold", static_cast<uint32_t>(PerfmonThreshold));
    SetText(doc, kSection, "PerfmonComparator", PerfmonComparator);
    SetUInt(doc, kSection, "EventAllSources", EventAllSources ? 1 : 0);
    WriteStringList(doc, kEventApp, EventAppList);
    WriteStringList(doc, kEventSec, EventSecList);
    WriteStringList(doc, kEventSys, EventSysList);
    // The reader looks at the filter's section only when this is not 0, so a section left from an
    // earlier filter is ignored once the filter is gone.
    SetUInt(doc, kSection, "EventFilter", EventFilter ? 1 : 0);
    if (EventFilter) EventFilter->Write(doc, kFilterName);
    return true;
}

bool MonitorSettings::Read(const std::string& file) {
    if (!file.empty()) FileName = file;
    if (FileName.empty()) return false;
    qv::ini::Document doc;
    qv::ini::LoadFile(FileName, &doc);
    bool rewrite = false;
    Read(doc, &rewrite);
    // Runs after all fields are read, so the file gets complete settings. Its result does not
    // change the answer; a port still stored as 7 would raise the flag again at the next Read.
    if (rewrite) Write();
    return true;
}

// Leaves the file in its old form. A later Write stores the type by name, as Read expects, but
// does not touch the profile's MinorVersion.
bool MonitorSettings::ReadVersion0(const std::string& file) {
    if (!file.empty()) FileName = file;
    if (FileName.empty()) return false;
    qv::ini::Document doc;
    qv::ini::LoadFile(FileName, &doc);
    ReadVersion0(doc);
    return true;
}

bool MonitorSettings::Write(const std::string& file) {
    if (!file.empty()) FileName = file;
    if (FileName.empty()) return false;
    // Keeps the outcome of the field mapping, which is also the callback's answer to Update. Both
    // this and the save must succeed, so a credential that cannot be enciphered makes the whole
    // call fail. Mode 0600 means read and write for the owner only, as profiles hold credentials.
    bool written = true;
    bool saved = qv::ini::Update(
        FileName, [&](qv::ini::Document& doc) { return written = Write(doc); }, 0600);
    return written && saved;
}

}  // namespace qvm
