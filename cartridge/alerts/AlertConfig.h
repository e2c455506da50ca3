// The alert part of a profile file: which of the four alert kinds are on, and
// the settings object of each kind. A monitor profile's audio and SNMP trap
// parts are its own alerts; its e-mail and pager alerts come from the named
// alert profiles it lists. In a named alert profile the e-mail or pager part
// is the profile's content.
//
// Section "AlertConfig": audio, email, pager, snmp (1 or 0; only the value 1
// switches a kind on; a missing key reads 0). The kinds' own sections
// ("Audio", "Email", "Pager" with its schedule, "SNMP") lie in the same file.
// A constructed object always has all four kind objects; copies are deep.
#pragma once

#include <memory>
#include <string>

#include "cartridge/alerts/AudioAlert.h"
#include "cartridge/alerts/EmailAlert.h"
#include "cartridge/alerts/PagerAlert.h"
#include "cartridge/alerts/SnmpAlert.h"
#include "platform/ini/IniDocument.h"

namespace qvm {

class AlertQueue;

class AlertConfig {
public:
    // Every kind off, with a default object of each.
    AlertConfig();
    // Read from the file.
    explicit AlertConfig(const std::string& file);
    AlertConfig(const AlertConfig& other);
    AlertConfig& operator=(const AlertConfig&) = delete;

    // The readers of the current form and of monitor profiles of
    // MinorVersion 0 and 1, and the writer. A non-empty file replaces the
    // object's file name; without one the answer is false and nothing
    // changes.
    bool Read(const std::string& file = "");
    bool ReadVersion0(const std::string& file = "");
    bool ReadVersion1(const std::string& file = "");
    bool Write(const std::string& file = "");
    // The same on a document: the kinds' FileName becomes file. *inClear is
    // set when a credential of a kind was stored in clear.
    void Read(const qv::ini::Document& doc, const std::string& file, bool* inClear);
    void ReadVersion0(const qv::ini::Document& doc, const std::string& file, bool* inClear);
    void ReadVersion1(const qv::ini::Document& doc, const std::string& file, bool* inClear);
    // False when a credential cannot be enciphered.
    bool Write(qv::ini::Document& doc);
    // Deletes the four kind objects.
    void Clear();

    // Hands every enabled kind to its queue's test slot (e-mail, audio,
    // pager, SNMP in this order): both cancel flags are cleared first, and
    // each kind handed over gets TestMode 1 and its byte of TestBusyFlags
    // set (also when its queue ignores it because a test of that kind is
    // pending). The queues are the cartridge's, or those given (null: the
    // kind is not handed over).
    void Generate();
    void Generate(AlertQueue* email, AlertQueue* audio, AlertQueue* pager, AlertQueue* snmp);

    bool IsAudioEnabled() const { return audioEnabled_; }
    void SetAudioEnabled(bool on) { audioEnabled_ = on; }
    AudioAlert* GetAudioAlert() const { return audio_.get(); }
    bool IsEmailEnabled() const { return emailEnabled_; }
    void SetEmailEnabled(bool on) { emailEnabled_ = on; }
    EmailAlert* GetEmailAlert() const { return email_.get(); }
    bool IsPagerEnabled() const { return pagerEnabled_; }
    void SetPagerEnabled(bool on) { pagerEnabled_ = on; }
    PagerAlert* GetPagerAlert() const { return pager_.get(); }
    bool IsSnmpEnabled() const { return snmpEnabled_; }
    void SetSnmpEnabled(bool on) { snmpEnabled_ = on; }
    SnmpAlert* GetSnmpAlert() const { return snmp_.get(); }
    // Replace a kind's object (a named alert profile made from a profile's
    // inline settings takes a copy of them).
    void SetEmailAlert(std::unique_ptr<EmailAlert> alert) { email_ = std::move(alert); }
    void SetPagerAlert(std::unique_ptr<PagerAlert> alert) { pager_ = std::move(alert); }
    // Gives the profile's description to each kind that exists.
    void SetProfileName(const char* name);

    const std::string& FileName() const { return fileName_; }

private:
    template <typename Reader>
    bool ReadFile(const std::string& file, Reader reader);

    std::unique_ptr<AudioAlert> audio_;
    std::unique_ptr<EmailAlert> email_;
    std::unique_ptr<PagerAlert> pager_;
    std::unique_ptr<SnmpAlert> snmp_;
    bool audioEnabled_ = false;
    bool emailEnabled_ = false;
    bool pagerEnabled_ = false;
    bool snmpEnabled_ = false;
    std::string fileName_;
};

}  // namespace qvm
