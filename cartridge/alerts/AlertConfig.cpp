/*
 * Loads, saves and copies the on/off switches and settings of four alert kinds as one ini file,
 * and starts test alerts from them. The file-level calls settle the file name and then pass a
 * document to the document-level overloads, which build new kind objects. When a reader reports a
 * credential stored in clear, the file is written back at once. Clear() leaves null kind pointers,
 * so writing, naming and testing check each pointer first.
 */
#include "cartridge/alerts/AlertConfig.h"

#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/alerts/AlertQueue.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/IniValues.h"

namespace qvm {
namespace {

constexpr const char* kSection = "AlertConfig";

// A missing key reads 0 and is off; so is any value other than 1, such as audio=2.
bool Flag(const qv::ini::Document& doc, const char* key) { return GetInt(doc, kSection, key, 0) == 1; }

// A null source gives a null copy, so an object can be copied even after Clear().
template <typename T>
std::unique_ptr<T> CopyOf(const std::unique_ptr<T>& kind) {
    return kind ? std::make_unique<T>(*kind) : nullptr;
}

}  // namespace

AlertConfig::AlertConfig()
    : audio_(std::make_unique<AudioAlert>()),
      email_(std::make_unique<EmailAlert>()),
      pager_(std::make_unique<PagerAlert>()),
      snmp_(std::make_unique<SnmpAlert>()) {}

// Delegates first, so all four kind objects exist even when file is empty and Read returns without
// loading anything.
AlertConfig::AlertConfig(const std::string& file) : AlertConfig() { Read(file); }

// Written by hand because unique_ptr members cannot be copied. A field added to the class must be
// added here too, or copies will silently hold its default.
AlertConfig::AlertConfig(const AlertConfig& o)
    : audio_(CopyOf(o.audio_)),
      email_(CopyOf(o.email_)),
      pager_(CopyOf(o.pager_)),
      snmp_(CopyOf(o.snmp_)),
      audioEnabled_(o.audioEnabled_),
      emailEnabled_(o.emailEnabled_),
      pagerEnabled_(o.pagerEnabled_),
      snmpEnabled_(o.snmpEnabled_),
      fileName_(o.fileName_) {}

// The switches and the file name stay as they are. The getters return null until a reader builds
// the objects again.
void AlertConfig::Clear() {
    audio_.reset();
    email_.reset();
    pager_.reset();
    snmp_.reset();
}

// Each kind gets a new object, so no setting from an earlier read survives. Only the pager and
// SNMP readers receive inClear; both report through the same flag.
void AlertConfig::Read(const qv::ini::Document& doc, const std::string& file, bool* inClear) {
    Clear();
    audioEnabled_ = Flag(doc, "audio");
    audio_ = std::make_unique<AudioAlert>();
    audio_->FileName = file;
    audio_->Read(doc);
    emailEnabled_ = Flag(doc, "email");
    email_ = std::make_unique<EmailAlert>();
    email_->FileName = file;
    email_->Read(doc);
    pagerEnabled_ = Flag(doc, "pager");
    pager_ = std::make_unique<PagerAlert>();
    pager_->FileName = file;
    pager_->Read(doc, inClear);
    snmpEnabled_ = Flag(doc, "snmp");
    snmp_ = std::make_unique<SnmpAlert>();
    snmp_->FileName = file;
    snmp_->Read(doc, inClear);
}

void AlertConfig::ReadVersion0(const qv::ini::Document& doc, const std::string& file, bool* inClear) {
    Clear();
    audioEnabled_ = Flag(doc, "audio");
    audio_ = std::make_unique<AudioAlert>();
    audio_->FileName = file;
    audio_->ReadOld(doc);
    emailEnabled_ = Flag(doc, "email");
    email_ = std::make_unique<EmailAlert>();
    email_->FileName = file;
    email_->ReadOld(doc);
    pagerEnabled_ = Flag(doc, "pager");
    pager_ = std::make_unique<PagerAlert>();
    pager_->FileName = file;
    pager_->ReadOld(doc, inClear);
    // These files have no SNMP settings: the flag keeps its value.
    snmp_ = std::make_unique<SnmpAlert>();
}

// The current reader does everything, then the pager object it built is thrown away and read again
// by the pager's own version 1 reader. A clear credential noticed in either pass stays noted in
// inClear.
void AlertConfig::ReadVersion1(const qv::ini::Document& doc, const std::string& file, bool* inClear) {
    Read(doc, file, inClear);
    pager_ = std::make_unique<PagerAlert>();
    pager_->FileName = file;
    pager_->ReadVersion1(doc, inClear);
}

// Stops at the first kind that fails, which leaves doc partly updated, so a false answer means the
// document must not be saved. A null kind still gets its switch written.
bool AlertConfig::Write(qv::ini::Document& doc) {
    SetUInt(doc, kSection, "audio", audioEnabled_ ? 1 : 0);
    if (audio_ && !audio_->Write(doc)) return false;
    SetUInt(doc, kSection, "email", emailEnabled_ ? 1 : 0);
    if (email_ && !email_->Write(doc)) return false;
    SetUInt(doc, kSection, "pager", pagerEnabled_ ? 1 : 0);
    if (pager_ && !pager_->Write(doc)) return false;
    SetUInt(doc, kSection, "snmp", snmpEnabled_ ? 1 : 0);
    if (snmp_ && !snmp_->Write(doc)) return false;
    return true;
}

void AlertConfig::SetProfileName(const char* name) {
    if (email_) email_->SetProfileName(name);
    if (audio_) audio_->SetProfileName(name);
    if (pager_) pager_->SetProfileName(name);
    if (snmp_) snmp_->SetProfileName(name);
}

// Shared by the three file readers; reader is the document-level overload to run. An empty file
// falls back on the name kept from an earlier call, and false is returned only when there is none.
template <typename Reader>
bool AlertConfig::ReadFile(const std::string& file, Reader reader) {
    if (!file.empty()) fileName_ = file;
    if (fileName_.empty()) return false;
    qv::ini::Document doc;
    qv::ini::LoadFile(fileName_, &doc);
    bool inClear = false;
    reader(doc, &inClear);
    // Write() without a name goes to fileName_, the file just read, and replaces the clear
    // credential with its enciphered form.
    if (inClear) Write();
    return true;
}

bool AlertConfig::Read(const std::string& file) {
    // Passes fileName_ rather than file, which may be empty when the kept name is used.
    return ReadFile(file, [&](const qv::ini::Document& doc, bool* inClear) { Read(doc, fileName_, inClear); });
}

bool AlertConfig::ReadVersion0(const std::string& file) {
    return ReadFile(file, [&](const qv::ini::Document& doc, bool* inClear) { ReadVersion0(doc, fileName_, inClear); });
}

bool AlertConfig::ReadVersion1(const std::string& file) {
    return ReadFile(file, [&](const qv::ini::Document& doc, bool* inClear) { ReadVersion1(doc, fileName_, inClear); });
}

bool AlertConfig::Write(const std::string& file) {
    if (!file.empty()) fileName_ = file;
    if (fileName_.empty()) return false;
    bool written = true;
    // The lambda both returns the result and stores it in written, so a failed encipherment is
    // told apart from the save and either one makes the answer false.
    bool saved = qv::ini::Update(fileName_, [&](qv::ini::Document& doc) { return written = Write(doc); }, 0600);
    return written && saved;
}

void AlertConfig::Generate() {
    AlertCartridge* cartridge = TheCartridge();
    if (!cartridge) {
        Generate(nullptr, nullptr, nullptr, nullptr);
        return;
    }
    Generate(cartridge->GetEmailQueue(), cartridge->GetAudioQueue(), cartridge->GetPagerQueue(),
             cartridge->GetSnmpQueue());
}

void AlertConfig::Generate(AlertQueue* email, AlertQueue* audio, AlertQueue* pager, AlertQueue* snmp) {
    // Cancel requests left from an earlier test are dropped before anything is queued; otherwise
    // they would still be set when the new test starts.
    TestCancelFlag.store(false, std::memory_order_release);
    PagerCancelFlag.store(false, std::memory_order_release);
    DropHeldTestNotices();
    auto handOver = [](bool enabled, auto* alert, int busy, AlertQueue* queue) {
        if (!enabled || !alert) return;
        // TestMode and the busy flag are set before the queue sees the alert: the mode has to be
        // part of what is handed over, and the flag must already be up once the alert can be
        // picked up.
        alert->TestMode = true;
        TestBusyFlags[busy].store(true, std::memory_order_release);
        if (queue) queue->SetTestAlert(*alert);
    };
    handOver(emailEnabled_, email_.get(), kBusyEmail, email);
    handOver(audioEnabled_, audio_.get(), kBusyAudio, audio);
    handOver(pagerEnabled_, pager_.get(), kBusyPager, pager);
    handOver(snmpEnabled_, snmp_.get(), kBusySnmp, snmp);
}

}  // namespace qvm
