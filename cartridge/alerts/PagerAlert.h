// A pager alert: how to reach the paging service (the modem's port and line,
// the modem commands, the service's number, the pager's identifiers and PIN,
// the pauses of a numeric page, or a web paging service), what to send (a
// message, or the template it is made from), when a page may be sent (a week
// schedule) and how (alphanumeric or numeric, by modem or by web). One class
// serves as the "Pager" section of a named pager alert profile and as the
// queued alert of a ".pap" queue file.
//
// The "Pager" section, keys in write order: PreDial, PostDial, InitString,
// DialString, Number, PagerID, ActiveID, DownID (texts); AlphaPassword,
// WebPassword (enciphered); UserName, PIN, PortName, Description, Message
// (texts; Message loses its line breaks, in the object too, when written);
// MessageFormat; ProfileName; WebPageUrl, WebPagerId (as stored); TestMode,
// Mode, DeliveryMode, BaudRate, DataBits, DialDelay, StopBits, Parity,
// Priority, PINDelay, ConnectDelay, MaxLength (integers). The schedule is the
// section "Pager_TimeRange_WEEK_BOOL_SCHED_T". An empty text (or password) is
// written "<mt>" and reads back empty.
//
// As stored files have it: the writer spells "UserName" where the reader and
// the validity test spell "Username" (INI keys ignore case, so both find the
// one key); a missing DialDelay reads 40 and PINDelay 8, while a new object
// has 60 and 15. MaxLength (20 to 220, default 180) is stored so that the
// length a user sets survives a save; a file without it, or with a value
// outside 20 to 220, reads 180.
#pragma once

#include <cstdint>
#include <string>

#include "cartridge/alerts/MessageText.h"
#include "common/WeekSchedule.h"
#include "platform/ini/IniDocument.h"

namespace qvm {

class PagerAlert {
public:
    // Every default: "COM1", "ATZ", "ATDT", "9999", "0000", the default
    // template, every hour of the week.
    PagerAlert();
    // Read from the file, then the defaults of PortName, InitString,
    // DialString, ActiveID and DownID where they are empty.
    explicit PagerAlert(const std::string& file);
    // A copy without FileName.
    PagerAlert(const PagerAlert& other);
    PagerAlert& operator=(const PagerAlert&) = delete;

    // Whether a queue file holds a complete "Pager" section (both passwords
    // deciphering to a non-empty text: an empty one is stored as an
    // enciphered "<mt>").
    static bool IsValidFile(const std::string& file);
    // The current form, profiles of MinorVersion 1 (schedule from the time
    // range "Pager_TimeRange") and of MinorVersion 0 (old Mode 0 alphanumeric
    // by modem with AlphaNumber, 1 numeric by modem with NumNumber, 2 web).
    bool Read(const std::string& file = "");
    bool ReadVersion1(const std::string& file = "");
    bool ReadOld(const std::string& file = "");
    bool Write(const std::string& file = "");
    // *inClear is set when a password was stored in clear.
    void Read(const qv::ini::Document& doc, bool* inClear);
    void ReadVersion1(const qv::ini::Document& doc, bool* inClear);
    void ReadOld(const qv::ini::Document& doc, bool* inClear);
    // Strips the line breaks of Message first. False when a password cannot
    // be enciphered.
    bool Write(qv::ini::Document& doc);
    void DeleteFile();
    // Drops every text and gives the schedule every hour again.
    void Clear();

    // Sends the page: alphanumeric by modem (SendAlphaPage), numeric by modem
    // (SendNumericPage), or through a web paging service (SendWebPage,
    // whenever DeliveryMode is 0). True when sent, cancelled or not
    // deliverable as configured (a DeliveryMode that selects no path: the
    // notice "Invalid Profile Configuration. Page Aborted."); false when
    // another attempt is worth it. Runs on the pager queue's worker thread.
    bool Deliver();
    // The paging protocol by modem: initialise, dial, log in, one block with
    // PagerID and Message (cut to MaxLength), confirm, hang up. PagerID and
    // Message of the object lose what is not sent (DialableDigits,
    // StripLineBreaks).
    bool SendAlphaPage();
    // Dials and keys the numeric message as touch tones after pauses.
    bool SendNumericPage();
    // One HTTP/1.0 request made from the template of WebPageUrl, directly or
    // through the suite's proxy; sent when the status is 2xx or 3xx.
    bool SendWebPage();
    // The block checksum of the paging protocol over length characters of
    // block: three characters and a NUL into out. Always true.
    static bool TapChecksum(const char* block, size_t length, char out[4]);

    // Removes, in place, every character but "0"-"9", "#", "*" and ",".
    static std::string& DialableDigits(std::string& text);
    // Removes, in place, every carriage return and line feed.
    static std::string& StripLineBreaks(std::string& text);

    bool IsAlphaNumeric() const { return Mode == 0; }
    bool IsNumeric() const { return Mode == 1; }
    bool IsWebDelivery() const { return DeliveryMode == 0; }
    bool IsModemDelivery() const { return DeliveryMode == 1; }
    void SetAlphaNumeric() { Mode = 0; }
    void SetNumeric() { Mode = 1; }
    void SetWebDelivery() { DeliveryMode = 0; }
    void SetModemDelivery() { DeliveryMode = 1; }

    const std::string& GetPortName() const { return PortName; }
    void SetPortName(const char* text) { PortName = text ? text : ""; }
    void SetProfileName(const char* text) { ProfileName = text ? text : ""; }
    const std::string& GetNumber() const { return Number; }
    void SetNumber(const char* text) { Number = text ? text : ""; }
    void SetMessage(const char* text) { Message = text ? text : ""; }
    int32_t GetDialDelay() const { return DialDelay; }
    void SetDialDelay(int32_t value) { DialDelay = value; }
    int32_t GetConnectDelay() const { return ConnectDelay; }
    void SetConnectDelay(int32_t value) { ConnectDelay = value; }
    int32_t GetPINDelay() const { return PINDelay; }
    void SetPINDelay(int32_t value) { PINDelay = value; }
    // Null when no password is set.
    const char* GetAlphaPassword() const { return AlphaPassword.empty() ? nullptr : AlphaPassword.c_str(); }
    void SetAlphaPassword(const char* text) { AlphaPassword = text ? text : ""; }
    const std::string& GetPagerID() const { return PagerID; }
    void SetPagerID(const char* text) { PagerID = text ? text : ""; }
    const std::string& GetActiveID() const { return ActiveID; }
    void SetActiveID(const char* text) { ActiveID = text ? text : ""; }
    const std::string& GetDownID() const { return DownID; }
    void SetDownID(const char* text) { DownID = text ? text : ""; }
    const std::string& GetPIN() const { return PIN; }
    void SetPIN(const char* text) { PIN = text ? text : ""; }
    const std::string& GetPostDial() const { return PostDial; }
    void SetPostDial(const char* text) { PostDial = text ? text : ""; }
    const std::string& GetPreDial() const { return PreDial; }
    // A PreDial is set by a text that is not empty, and by a file whose
    // PreDial key is present and empty ("<mt>" is none).
    void SetPreDial(const char* text) {
        PreDial = text ? text : "";
        PreDialSet = !PreDial.empty();
    }
    bool HasPreDial() const { return PreDialSet || !PreDial.empty(); }
    const std::string& GetDialString() const { return DialString; }
    void SetDialString(const char* text) { DialString = text ? text : ""; }
    const std::string& GetInitString() const { return InitString; }
    void SetInitString(const char* text) { InitString = text ? text : ""; }
    int32_t GetDataBits() const { return DataBits; }
    void SetDataBits(int32_t value) { DataBits = value; }
    int32_t GetBaudRate() const { return BaudRate; }
    void SetBaudRate(int32_t value) { BaudRate = value; }
    int32_t GetStopBits() const { return StopBits; }
    void SetStopBits(int32_t value) { StopBits = value; }
    int32_t GetParity() const { return Parity; }
    void SetParity(int32_t value) { Parity = value; }

    static constexpr int32_t kDefaultMaxLength = 180;

    std::string PortName;
    int32_t BaudRate = 300;
    int32_t DataBits = 7;
    int32_t StopBits = 2;
    int32_t Parity = 2;
    int32_t Mode = 0;
    int32_t DeliveryMode = 0;
    std::string PreDial;
    bool PreDialSet = false;  // set even when empty (see SetPreDial)
    std::string PostDial;
    std::string Number;
    std::string AlphaPassword;
    std::string WebPassword;
    std::string Description;
    int32_t Priority = 1;
    std::string UserName;
    std::string Message;
    std::string PagerID;
    std::string PIN;
    std::string InitString;
    std::string DialString;
    int32_t DialDelay = 60;
    int32_t ConnectDelay = 15;
    int32_t PINDelay = 15;
    std::string ActiveID;
    std::string DownID;
    TemplateText MessageFormat;
    std::string WebPageUrl;  // at most 511 characters
    std::string WebPagerId;  // at most 99 characters
    std::string FileName;
    bool TestMode = false;
    int32_t MaxLength = kDefaultMaxLength;
    std::string ProfileName;
    qv::WEEK_BOOL_SCHED_T TimeRange;

private:
    void ApplyTextDefaults();
    // PreDialSet from the file's PreDial key.
    void ReadPreDialSet(const qv::ini::Document& doc);
    bool ReadFile(const std::string& file, void (PagerAlert::*reader)(const qv::ini::Document&, bool*));
};

}  // namespace qvm
