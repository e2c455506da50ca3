// The texts alerts carry: the message template that e-mail, pager and SNMP
// trap alerts are made from, and the escaping of alert texts in INI values.
//
// Escaping (e-mail and SNMP trap alerts): a line feed is written as "\r", a
// carriage return as "\n" and a backslash as "\\". The letters are swapped
// against the usual convention, and the reader undoes it the same way; queue
// files written by one version are read by the next, so it stays so.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qvm {

// The alert template shared by the e-mail, pager and SNMP trap alerts, in
// escaped form (a backslash sequence stands as two characters).
const std::string& DefaultMessageTemplate();

// A message template of at most 2047 characters: the one default text shared
// by every alert until it is changed, so that many profiles do not each hold
// a copy of it.
class TemplateText {
public:
    static constexpr size_t kMaxLength = 2047;

    TemplateText();
    const std::string& str() const { return *text_; }
    const char* c_str() const { return text_->c_str(); }
    bool empty() const { return text_->empty(); }
    bool IsDefault() const;
    // Takes a copy of text (cut to 2047 characters).
    void assign(std::string_view text);
    void SetDefault();
    bool operator==(const TemplateText& other) const { return str() == other.str(); }

private:
    std::shared_ptr<const std::string> text_;
};

// The escaped form of an alert text.
std::string EscapeMessage(std::string_view text);
// The text of an escaped form. A backslash followed by anything but "\", "n"
// or "r" is kept as it stands; a backslash that ends the value is dropped.
std::string UnescapeMessage(std::string_view stored);

}  // namespace qvm
