/*
 * This code moves the trap settings between an SnmpAlert and the "SNMP" section of a file. One
 * field table drives reading, writing and the validity check, so the three agree on keys and
 * limits. The overloads that take a file name load or update a document and leave the fields to
 * the overloads that take one.
 */
#include "cartridge/alerts/SnmpAlert.h"

#include <unistd.h>

#include "cartridge/alerts/AlertFields.h"
#include "platform/fs/Path.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

using namespace fields;

constexpr const char* kSection = "SNMP";

// The rows marked Need::kPresent are the keys a queue file must have; MessageFormat is not among
// them. The message limit is the same 4087 as kMaxMessage.
const Field<SnmpAlert> kFields[] = {
    {"Message", nullptr, Kind::kMessage, 4087, 0, true, Need::kPresent, kBoth, &SnmpAlert::Message},
    {"MessageFormat", nullptr, Kind::kTemplate, 2047, 0, true, Need::kNone, kBoth, &SnmpAlert::MessageFormat},
    {"Address", nullptr, Kind::kText, 2047, 0, true, Need::kPresent, kBoth, &SnmpAlert::Address},
    {"ProfileName", nullptr, Kind::kText, 2047, 0, true, Need::kPresent, kBoth, &SnmpAlert::ProfileName},
    {"Community", nullptr, Kind::kSecret, 255, 0, true, Need::kPresent, kBoth, &SnmpAlert::Community},
    {"TestMode", nullptr, Kind::kFlag, 0, 0, false, Need::kPresent, kBoth, &SnmpAlert::TestMode},
};

}  // namespace

SnmpAlert::SnmpAlert(const std::string& file) { Read(file); }

// FileName is left out, so the copy cannot rewrite or delete the original's file; its Read and
// Write return false until they are given a name.
SnmpAlert::SnmpAlert(const SnmpAlert& o)
    : Message(o.Message),
      MessageFormat(o.MessageFormat),
      Address(o.Address),
      Community(o.Community),
      TestMode(o.TestMode),
      ProfileName(o.ProfileName) {}

void SnmpAlert::Clear() {
    Message.clear();
    ProfileName.clear();
}

bool SnmpAlert::IsValidFile(const std::string& file) {
    if (file.empty()) return false;
    qv::ini::Document doc;
    qv::ini::LoadFile(file, &doc);
    return Valid(doc, kSection, kFields);
}

void SnmpAlert::Read(const qv::ini::Document& doc, bool* inClear) {
    fields::Read(doc, kSection, kFields, kCurrent, *this, inClear);
}

bool SnmpAlert::Write(qv::ini::Document& doc) const { return fields::Write(doc, kSection, kFields, *this); }

bool SnmpAlert::Read(const std::string& file) {
    Clear();
    // An empty argument means the file used last.
    if (!file.empty()) FileName = file;
    if (FileName.empty()) return false;
    qv::ini::Document doc;
    qv::ini::LoadFile(FileName, &doc);
    bool inClear = false;
    Read(doc, &inClear);
    // Write without a name goes back to the file just read. If that fails, only a trace line
    // tells; the values stay usable and the read still succeeds.
    if (inClear && !Write()) qvTrace("qvm_alrt: cannot store the SNMP community of %s enciphered", FileName.c_str());
    return true;
}

bool SnmpAlert::Write(const std::string& file) {
    if (!file.empty()) FileName = file;
    if (FileName.empty()) return false;
    // This is set inside the callback and tells whether the fields could be stored, while saved
    // tells about the file; both must hold. Mode 0600 limits the file to its owner.
    bool written = true;
    bool saved = qv::ini::Update(FileName, [&](qv::ini::Document& doc) { return written = Write(doc); }, 0600);
    return written && saved;
}

void SnmpAlert::DeleteFile() {
    if (!FileName.empty()) ::unlink(qv::fs::ResolvePath(FileName).c_str());
}

}  // namespace qvm
