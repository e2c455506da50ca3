// The SNMP trap settings of a monitor profile (its "SNMP" section), the alert
// made from them, and the queued alert of an ".sap" queue file. The trap
// itself is sent by the host (callback 17) with the alert's text.
//
// The "SNMP" section, keys in write order: Message (escaped as e-mail
// messages are), MessageFormat ("<mt>" reads the default template), Address,
// ProfileName, Community (a community name: stored enciphered like a
// password; a clear value of an older file is read once and rewritten),
// TestMode. An empty text is written "<mt>" and reads back empty.
#pragma once

#include <string>

#include "cartridge/alerts/MessageText.h"
#include "platform/ini/IniDocument.h"

namespace qvm {

class SnmpAlert {
public:
    SnmpAlert() = default;
    explicit SnmpAlert(const std::string& file);
    SnmpAlert(const SnmpAlert& other);
    SnmpAlert& operator=(const SnmpAlert&) = delete;

    // Whether a queue file holds ProfileName, Address, Community, Message
    // and TestMode.
    static bool IsValidFile(const std::string& file);
    bool Read(const std::string& file = "");
    bool Write(const std::string& file = "");
    // *inClear is set when the community was stored in clear.
    void Read(const qv::ini::Document& doc, bool* inClear);
    bool Write(qv::ini::Document& doc) const;
    void DeleteFile();
    // Drops Message and ProfileName.
    void Clear();

    // Hands the trap text ("Alert: " and the message, cut as the host's trap
    // takes it) to the host's trap sender (callback 17) on the calling
    // thread. True when the host sent it, or when the host sends no traps
    // (the alert is not deliverable as configured: one error notice says
    // so); false when the host failed to send it (the queue tries again).
    // A test delivery reports its begin, progress and end to the test status
    // window; outside test mode only a failure sends a notice, to the Alert
    // Errors window.
    bool Deliver();
    // The text handed to the host for a message (which is cut to
    // kMaxMessage characters first, as Deliver cuts the alert's).
    static std::string TrapText(const std::string& message);
    static constexpr size_t kMaxMessage = 4087;

    const std::string& GetAddress() const { return Address; }
    void SetMessage(const char* text) { Message = text ? text : ""; }
    void SetProfileName(const char* text) { ProfileName = text ? text : ""; }

    std::string Message;
    TemplateText MessageFormat;
    std::string Address;    // at most 2047 characters
    std::string Community;  // at most 255 characters
    std::string FileName;
    bool TestMode = false;
    std::string ProfileName;
};

}  // namespace qvm
