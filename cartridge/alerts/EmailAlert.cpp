/*
 * Moves an e-mail alert between an EmailAlert object and the "Email" section of an ini document,
 * deletes its queue file, and puts escaped or unescaped message texts into a caller's buffer.
 * Reading, writing and the validity check share the table kFields. The overloads that take a file
 * name set FileName and load or update that file, and the overloads that take a document handle
 * the fields.
 */
#include "cartridge/alerts/EmailAlert.h"

#include <unistd.h>

#include <cstring>

#include "cartridge/alerts/AlertFields.h"
#include "platform/fs/Path.h"

namespace qvm {
namespace {

using namespace fields;

constexpr const char* kSection = "Email";
constexpr uint16_t kWidth = 4095;

// MessageFormat alone has Need::kNone, so a queue file without it still passes IsValidFile, and it
// alone is kCurrent, so ReadOld skips it.
const Field<EmailAlert> kFields[] = {
    {"Message", nullptr, Kind::kMessage, kWidth, 0, true, Need::kPresent, kBoth, &EmailAlert::Message},
    {"MessageFormat", nullptr, Kind::kTemplate, 2047, 0, true, Need::kNone, kCurrent, &EmailAlert::MessageFormat},
    {"Address", nullptr, Kind::kText, kWidth, 0, true, Need::kPresent, kBoth, &EmailAlert::Address},
    {"ProfileName", nullptr, Kind::kText, kWidth, 0, true, Need::kPresent, kBoth, &EmailAlert::ProfileName},
    {"Subject", nullptr, Kind::kText, kWidth, 0, true, Need::kPresent, kBoth, &EmailAlert::Subject},
    {"TestMode", nullptr, Kind::kFlag, 0, 0, false, Need::kPresent, kBoth, &EmailAlert::TestMode},
};

bool CopyOut(const std::string& text, const char* source, char* destination, size_t size) {
    // The added 1 is the terminating zero: "abc" needs a size of 4, and with 3 the destination
    // stays untouched.
    if (!source || !destination || source == destination || text.size() + 1 > size) return false;
    std::memcpy(destination, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

EmailAlert::EmailAlert(const std::string& file) { Read(file); }

// A new member must be added here by hand, or copies silently lose it.
EmailAlert::EmailAlert(const EmailAlert& o)
    : Address(o.Address),
      Subject(o.Subject),
      Message(o.Message),
      MessageFormat(o.MessageFormat),
      TestMode(o.TestMode),
      ProfileName(o.ProfileName) {}

// Message, MessageFormat and TestMode keep their values.
void EmailAlert::Clear() {
    Address.clear();
    Subject.clear();
    ProfileName.clear();
}

bool EmailAlert::IsValidFile(const std::string& file) {
    if (file.empty()) return false;
    qv::ini::Document doc;
    qv::ini::LoadFile(file, &doc);
    return Valid(doc, kSection, kFields);
}

void EmailAlert::Read(const qv::ini::Document& doc) { fields::Read(doc, kSection, kFields, kCurrent, *this, nullptr); }

void EmailAlert::ReadOld(const qv::ini::Document& doc) { fields::Read(doc, kSection, kFields, kOld, *this, nullptr); }

bool EmailAlert::Write(qv::ini::Document& doc) const { return fields::Write(doc, kSection, kFields, *this); }

bool EmailAlert::Read(const std::string& file) {
    // Runs before the name is checked, so a call that returns false for want of a file name has
    // still emptied the three texts.
    Clear();
    if (!file.empty()) FileName = file;
    if (FileName.empty()) return false;
    qv::ini::Document doc;
    qv::ini::LoadFile(FileName, &doc);
    Read(doc);
    return true;
}

bool EmailAlert::ReadOld(const std::string& file) {
    Clear();
    if (!file.empty()) FileName = file;
    if (FileName.empty()) return false;
    qv::ini::Document doc;
    qv::ini::LoadFile(FileName, &doc);
    ReadOld(doc);
    return true;
}

bool EmailAlert::Write(const std::string& file) {
    if (!file.empty()) FileName = file;
    if (FileName.empty()) return false;
    // Holds the callback's own answer beside that of Update; both must be true for the call to
    // succeed.
    bool written = true;
    bool saved = qv::ini::Update(FileName, [&](qv::ini::Document& doc) { return written = Write(doc); }, 0600);
    return written && saved;
}

void EmailAlert::DeleteFile() {
    // FileName is kept after the deletion, so a later Write without an argument goes to the same
    // path.
    if (!FileName.empty()) ::unlink(qv::fs::ResolvePath(FileName).c_str());
}

bool EmailAlert::EscapeMessage(const char* source, char* destination, size_t size) {
    // The null test has to stand here although CopyOut makes it too, because the escaped text is
    // an argument and is computed before CopyOut runs.
    return source && CopyOut(qvm::EscapeMessage(source), source, destination, size);
}

bool EmailAlert::UnescapeMessage(const char* source, char* destination, size_t size) {
    return source && CopyOut(qvm::UnescapeMessage(source), source, destination, size);
}

}  // namespace qvm
