// What a monitor profile tests: its monitor type, the device and how to reach
// it, the type's parameters, the poll and fail intervals, the up-alarm and
// disabled switches. Stored as the [Monitor] section of the profile file with
// a few list sections of its own (the SNMP trap address and OID lists, the
// event source lists, the event filter's section "EVL_Monitor").
//
// Monitor type codes: 0 "Disk Space", 1 "NT Event", 2 "NT Service", 3 "ODBC",
// 4 "URL", 5 "DNS", 6 "SNMP Get", 7 "SNMP Trap", 8 "Windows System",
// 9 "Netware Server", 10 "File", 11 "Log File", 12 "NT PerfMon"; 13 and up the
// IP protocols of the protocol table, named by their protocol; any other
// "UNKNOWN". The file stores the type by name, so codes 13 and up follow the
// protocol table of the machine.
//
// Credentials: Password is stored enciphered, and so is HostDesc of an SNMP
// Get profile (its community name). A clear value of an older file is read
// once and the file rewritten enciphered. Neither is ever traced or shown.
//
// Texts are kept as strings cut to the width of their stored field (255
// characters, ODBCQuery 2047).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cartridge/engine/EventLogFilter.h"
#include "cartridge/engine/IniLists.h"
#include "platform/ini/IniDocument.h"

namespace qvm {

enum MonitorType : int32_t {
    kDiskSpace = 0,
    kNtEvent = 1,
    kNtService = 2,
    kOdbc = 3,
    kUrl = 4,
    kDns = 5,
    kSnmpGet = 6,
    kSnmpTrap = 7,
    kWindowsSystem = 8,
    kNetwareServer = 9,
    kFileMonitor = 10,
    kLogFile = 11,
    kNtPerfMon = 12,
};

class MonitorSettings {
public:
    static constexpr size_t kTextLength = 255;
    static constexpr size_t kQueryLength = 2047;

    // A new object: the type of "PING" (-1 when the protocol table has none),
    // every other field at its new-object value.
    MonitorSettings();
    // A new object read from the file.
    explicit MonitorSettings(const std::string& file);
    // Every stored field and FileChanged, ResetBaseline and LastPollTime of
    // the source, with lists and event filter of its own; FileName stays
    // empty.
    MonitorSettings(const MonitorSettings& other);
    MonitorSettings& operator=(const MonitorSettings&) = delete;

    // Reads [Monitor] (current form) from the document. A PING profile whose
    // PortID is not -1 gets -1; *rewrite is then set (and also when a
    // credential was stored in clear), so the caller writes the settings back.
    void Read(const qv::ini::Document& doc, bool* rewrite);
    // Reads the [Monitor] section of files of MinorVersion 0: the old type
    // number turned into the current type.
    void ReadVersion0(const qv::ini::Document& doc);
    // Writes [Monitor] and the lists; LastPollTime is never written. False
    // when a credential cannot be enciphered (the document is then partly
    // changed; do not save it).
    bool Write(qv::ini::Document& doc) const;

    // The same on a file: with a file, FileName = file first; an empty
    // FileName answers false without touching any file. Read writes the
    // settings back when Read of the document asks for it.
    bool Read(const std::string& file = "");
    bool ReadVersion0(const std::string& file = "");
    bool Write(const std::string& file = "");

    int32_t GetType() const { return MonitorType; }
    void SetType(int32_t type) { MonitorType = type; }
    // The type's name (see above); a protocol's name lives while the table is
    // loaded.
    const char* GetTypeName() const;
    static const char* TypeName(int32_t type);
    // Takes the type of name: a built-in name, else a protocol name (both
    // with case); false and the type unchanged for any other name.
    bool SetTypeByName(const char* name);
    // The current type of an old (MinorVersion 0) type number; *pingPort set
    // when the old code stood for a PING profile with port -1.
    static int32_t TypeOfOldCode(int code, bool* pingPort);

    const std::string& GetHostName() const { return HostName; }
    void SetHostName(const char* text) { HostName = Cut(text, kTextLength); }
    const std::string& GetHostPath() const { return HostPath; }
    void SetHostPath(const char* text) { HostPath = Cut(text, kTextLength); }
    const std::string& GetHostDesc() const { return HostDesc; }
    const std::string& GetUserName() const { return UserName; }
    void SetUserName(const char* text) { UserName = Cut(text, kTextLength); }
    const std::string& GetPassword() const { return Password; }
    void SetPassword(const char* text) { Password = Cut(text, kTextLength); }
    int32_t GetPort() const { return PortID; }
    void SetPort(int32_t port) { PortID = port; }
    bool GetUpAlarm() const { return UpAlarm; }
    void SetUpAlarm(bool on) { UpAlarm = on; }
    int32_t GetPollTime() const { return PollTime; }
    void SetPollTime(int32_t value) { PollTime = value; }
    int32_t GetFailTime() const { return FailTime; }
    void SetFailTime(int32_t value) { FailTime = value; }
    int32_t GetPollTimeUnit() const { return PollTimeUnit; }
    void SetPollTimeUnit(int32_t value) { PollTimeUnit = value; }
    int32_t GetFailTimeUnit() const { return FailTimeUnit; }
    void SetFailTimeUnit(int32_t value) { FailTimeUnit = value; }

    std::string FileName;
    int32_t MonitorType;
    std::string HostName;
    std::string HostPath;
    std::string HostDesc;
    std::string UserName;
    std::string Password;
    int32_t PortID = 0;
    int32_t IPAdvanced = 0;
    int32_t SNMPCompareId = 0;
    std::string SNMPComparator;
    TextList SnmpTrapAddrList;
    TextList SnmpTrapOidList;
    bool EnableSNMPTrapIPFilter = false;
    bool EnableSNMPTrapOIDFilter = false;
    bool EnableSNMPTrapSpecificFilter = false;
    int32_t SNMPTrapType = 0;
    std::string SNMPTrapSpec;
    int32_t FileMonitorFlags = 2;
    int32_t FileChanged = 0;
    uint64_t FileCreateTime = 0;
    uint64_t FileModTime = 0;
    uint64_t FileSize = 0;
    uint64_t FileEoln = 0;
    std::string FileComparator;
    int32_t LogFileComparison = 0;
    int32_t LogFileFieldDelim = 0;
    int32_t LogFileFilter = 0;
    int32_t LogFileField = 0;
    int32_t PerfmonObjectID = 0;
    int32_t PerfmonCounterID = 0;
    int32_t PerfmonCompare = 0;
    std::string PerfmonComparator;
    int32_t PerfmonThreshold = 0;
    int32_t LastEventTime = 0;
    std::unique_ptr<EventLogFilter> EventFilter;
    std::string EventHostName;
    TextList EventAppList;
    TextList EventSecList;
    TextList EventSysList;
    bool EventAllSources = true;
    bool EnableODBCQuery = false;
    std::string ODBCQuery;
    int32_t LastPollTime;
    int32_t NextPollTime = 0;
    int32_t PollTime = 1;
    int32_t FailTime = 1;
    int32_t PollTimeUnit = 1;
    int32_t FailTimeUnit = 1;
    bool UpAlarm = true;
    bool Disabled = false;
    bool ResetBaseline = true;

private:
    static std::string Cut(const char* text, size_t max) { return std::string(text ? text : "").substr(0, max); }
};

}  // namespace qvm
