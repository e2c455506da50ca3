// An e-mail alert: the e-mail settings of a named e-mail alert profile (the
// "Email" section of its ".rap" file), the alert made from them, and the
// queued alert of an ".eap" queue file.
//
// The "Email" section, keys in write order: Message (the alert text,
// escaped), MessageFormat (the template; "<mt>" or a missing key reads the
// default template), Address (recipients separated by ";", "," or blanks),
// ProfileName, Subject (texts), TestMode (1 or 0; true only for 1). An empty
// text is written "<mt>" and reads back empty.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cartridge/alerts/MessageText.h"
#include "platform/ini/IniDocument.h"

namespace qvm {

class EmailAlert {
public:
    EmailAlert() = default;
    explicit EmailAlert(const std::string& file);
    // A copy without FileName.
    EmailAlert(const EmailAlert& other);
    EmailAlert& operator=(const EmailAlert&) = delete;

    // Whether a queue file holds ProfileName, Address, Subject, Message and
    // TestMode (MessageFormat is not needed: older files lack it).
    static bool IsValidFile(const std::string& file);
    bool Read(const std::string& file = "");
    // The oldest profile layout: the same keys without MessageFormat, which
    // keeps the template the object holds.
    bool ReadOld(const std::string& file = "");
    bool Write(const std::string& file = "");
    void Read(const qv::ini::Document& doc);
    void ReadOld(const qv::ini::Document& doc);
    bool Write(qv::ini::Document& doc) const;
    void DeleteFile();
    // Drops Address, Subject and ProfileName.
    void Clear();

    // The escaping of alert texts (MessageText.h) into a caller's buffer of
    // size bytes; false, writing nothing, when source and destination are one
    // buffer or the result does not fit.
    static bool EscapeMessage(const char* source, char* destination, size_t size);
    static bool UnescapeMessage(const char* source, char* destination, size_t size);

    // Mails the alert to each recipient of Address, one message each, with
    // the subject ("Quorvane Alert" when empty) and the message ("This
    // message intentionally left blank." when empty), through the suite's
    // mail settings. True when every recipient took it; otherwise Address
    // keeps only the recipients that failed (for the retry), and the errors
    // go to the alert windows. No address: false without a notice.
    bool Deliver();
    // The recipients of an address: the texts between runs of ";", "," and
    // blanks, in order, none empty.
    static std::vector<std::string> SplitRecipients(std::string_view address);

    void SetAddress(const char* text) { Address = text ? text : ""; }
    const std::string& GetAddress() const { return Address; }
    void SetSubject(const char* text) { Subject = text ? text : ""; }
    const std::string& GetSubject() const { return Subject; }
    void SetMessage(const char* text) { Message = text ? text : ""; }
    void SetProfileName(const char* text) { ProfileName = text ? text : ""; }

    std::string Address;
    std::string Subject;
    std::string Message;
    TemplateText MessageFormat;
    std::string FileName;
    bool TestMode = false;
    std::string ProfileName;
};

}  // namespace qvm
