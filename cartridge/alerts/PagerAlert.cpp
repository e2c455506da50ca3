/*
 * Moves a pager alert between a PagerAlert object and the "Pager" section of an INI file. One
 * table, kFields, drives reading, writing and the validity test, so the three agree on the keys.
 * The file overloads settle the name in FileName, load or update the document and pass it to the
 * document overloads, which do the conversion. Each document reader clears the object first and
 * then fills it, so text defaults have to be applied after a read, as the file constructor does. A
 * password found in clear makes the file be written again at once.
 */
#include "cartridge/alerts/PagerAlert.h"

#include <unistd.h>

#include <algorithm>

#include "cartridge/alerts/AlertFields.h"
#include "platform/fs/Path.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

using namespace fields;

constexpr const char* kSection = "Pager";
// The same limit as TemplateText::kMaxLength; OldText cuts to it as well, since its keys have no
// row in the table.
constexpr uint16_t kWidth = 2047;

using P = PagerAlert;
// The rows marked kCurrent are not taken from a MinorVersion 0 profile. ReadOld sets Number, Mode,
// DeliveryMode and ConnectDelay itself, while MessageFormat and MaxLength keep what the object
// already holds. A new row of that sort needs the same decision.
const Field<P> kFields[] = {
    {"PreDial", nullptr, Kind::kText, kWidth, 0, true, Need::kPresent, kBoth, &P::PreDial},
    {"PostDial", nullptr, Kind::kText, kWidth, 0, true, Need::kPresent, kBoth, &P::PostDial},
    {"InitString", nullptr, Kind::kText, kWidth, 0, true, Need::kPresent, kBoth, &P::InitString},
    {"DialString", nullptr, Kind::kText, kWidth, 0, true, Need::kPresent, kBoth, &P::DialString},
    {"Number", nullptr, Kind::kText, kWidth, 0, true, Need::kPresent, kCurrent, &P::Number},
    {"PagerID", nullptr, Kind::kText, kWidth, 0, true, Need::kPresent, kBoth, &P::PagerID},
    {"ActiveID", nullptr, Kind::kText, kWidth, 0, true, Need::kPresent, kBoth, &P::ActiveID},
    {"DownID", nullptr, Kind::kText, kWidth, 0, true, Need::kPresent, kBoth, &P::DownID},
    {"AlphaPassword", nullptr, Kind::kSecret, kWidth, 0, true, Need::kNonEmptySecret, kBoth, &P::AlphaPassword},
    {"WebPassword", nullptr, Kind::kSecret, kWidth, 0, true, Need::kNonEmptySecret, kBoth, &P::WebPassword},
    {"UserName", "Username", Kind::kText, kWidth, 0, true, Need::kPresent, kBoth, &P::UserName},
    {"PIN", nullptr, Kind::kText, kWidth, 0, true, Need::kPresent, kBoth, &P::PIN},
    {"PortName", nullptr, Kind::kText, kWidth, 0, true, Need::kPresent, kBoth, &P::PortName},
    {"Description", nullptr, Kind::kText, kWidth, 0, true, Need::kPresent, kBoth, &P::Description},
    {"Message", nullptr, Kind::kText, kWidth, 0, true, Need::kPresent, kBoth, &P::Message},
    {"MessageFormat", nullptr, Kind::kTemplate, kWidth, 0, true, Need::kNone, kCurrent, &P::MessageFormat},
    {"ProfileName", nullptr, Kind::kText, kWidth, 0, true, Need::kPresent, kBoth, &P::ProfileName},
    {"WebPageUrl", nullptr, Kind::kText, 511, 0, false, Need::kNone, kBoth, &P::WebPageUrl},
    {"WebPagerId", nullptr, Kind::kText, 99, 0, false, Need::kNone, kBoth, &P::WebPagerId},
    {"TestMode", nullptr, Kind::kFlag, 0, 0, false, Need::kPresent, kBoth, &P::TestMode},
    {"Mode", nullptr, Kind::kInt, 0, 0, false, Need::kPresent, kCurrent, &P::Mode},
    {"DeliveryMode", nullptr, Kind::kInt, 0, 0, false, Need::kPresent, kCurrent, &P::DeliveryMode},
    {"BaudRate", nullptr, Kind::kInt, 0, 300, false, Need::kPresent, kBoth, &P::BaudRate},
    {"DataBits", nullptr, Kind::kInt, 0, 7, false, Need::kPresent, kBoth, &P::DataBits},
    {"DialDelay", nullptr, Kind::kInt, 0, 40, false, Need::kPresent, kBoth, &P::DialDelay},
    {"StopBits", nullptr, Kind::kInt, 0, 2, false, Need::kPresent, kBoth, &P::StopBits},
    {"Parity", nullptr, Kind::kInt, 0, 2, false, Need::kPresent, kBoth, &P::Parity},
    {"Priority", nullptr, Kind::kInt, 0, 1, false, Need::kPresent, kBoth, &P::Priority},
    {"PINDelay", nullptr, Kind::kInt, 0, 8, false, Need::kPresent, kBoth, &P::PINDelay},
    {"ConnectDelay", nullptr, Kind::kInt, 0, 15, false, Need::kNone, kCurrent, &P::ConnectDelay},
    {"MaxLength", nullptr, Kind::kInt, 0, PagerAlert::kDefaultMaxLength, false, Need::kNone, kCurrent, &P::MaxLength},
};

void SetIfEmpty(std::string& text, const char* value) {
    if (text.empty()) text = value;
}

// The text of an old key with the "<mt>" rule, cut to the field.
std::string OldText(const qv::ini::Document& doc, const char* key) {
    // A missing key gives an empty text, the same as the marker does.
    std::string text(doc.Get(kSection, key).value_or(""));
    if (text == kEmptyMarker) text.clear();
    return text.substr(0, kWidth);
}

}  // namespace

PagerAlert::PagerAlert() { ApplyTextDefaults(); }

// The defaults come second because Read clears the texts. A PortName stored as "<mt>" thus ends as
// "COM1" here, but stays empty after a plain Read.
PagerAlert::PagerAlert(const std::string& file) {
    Read(file);
    ApplyTextDefaults();
}

// FileName is left out, so Write without a name fails on the copy and DeleteFile does nothing
// until a file is named. The list is kept by hand: a member added to the class must be added here
// too, or copies silently take its default.
PagerAlert::PagerAlert(const PagerAlert& o)
    : PortName(o.PortName),
      BaudRate(o.BaudRate),
      DataBits(o.DataBits),
      StopBits(o.StopBits),
      Parity(o.Parity),
      Mode(o.Mode),
      DeliveryMode(o.DeliveryMode),
      PreDial(o.PreDial),
      PreDialSet(o.PreDialSet),
      PostDial(o.PostDial),
      Number(o.Number),
      AlphaPassword(o.AlphaPassword),
      WebPassword(o.WebPassword),
      Description(o.Description),
      Priority(o.Priority),
      UserName(o.UserName),
      Message(o.Message),
      PagerID(o.PagerID),
      PIN(o.PIN),
      InitString(o.InitString),
      DialString(o.DialString),
      DialDelay(o.DialDelay),
      ConnectDelay(o.ConnectDelay),
      PINDelay(o.PINDelay),
      ActiveID(o.ActiveID),
      DownID(o.DownID),
      MessageFormat(o.MessageFormat),
      WebPageUrl(o.WebPageUrl),
      WebPagerId(o.WebPagerId),
      TestMode(o.TestMode),
      MaxLength(o.MaxLength),
      ProfileName(o.ProfileName),
      TimeRange(o.TimeRange) {}

void PagerAlert::ApplyTextDefaults() {
    SetIfEmpty(PortName, "COM1");
    SetIfEmpty(InitString, "ATZ");
    SetIfEmpty(DialString, "ATDT");
    SetIfEmpty(ActiveID, "9999");
    SetIfEmpty(DownID, "0000");
}

// The integers, TestMode, MessageFormat, WebPageUrl, WebPagerId and FileName are left as they are;
// a reader that calls this must set those it cares about.
void PagerAlert::Clear() {
    for (std::string* text : {&PortName, &PreDial, &PostDial, &Number, &AlphaPassword, &WebPassword, &Description,
                              &UserName, &Message, &PagerID, &PIN, &InitString, &DialString, &ActiveID, &DownID,
                              &ProfileName})
        text->clear();
    PreDialSet = false;
    TimeRange = qv::WEEK_BOOL_SCHED_T();
}

// PreDial is empty both for "<mt>" and for a present but empty key, so the stored value itself is
// looked at. A missing key or "<mt>" gives false; an empty value or "9," gives true.
void PagerAlert::ReadPreDialSet(const qv::ini::Document& doc) {
    const auto stored = doc.Get(kSection, "PreDial");
    PreDialSet = stored && *stored != kEmptyMarker;
}

bool PagerAlert::IsValidFile(const std::string& file) {
    if (file.empty()) return false;
    qv::ini::Document doc;
    qv::ini::LoadFile(file, &doc);
    return Valid(doc, kSection, kFields);
}

void PagerAlert::Read(const qv::ini::Document& doc, bool* inClear) {
    Clear();
    fields::Read(doc, kSection, kFields, kCurrent, *this, inClear);
    ReadPreDialSet(doc);
    TimeRange.load(doc, "Pager", "TimeRange");
    // A value out of range becomes the default, not the nearest bound: 220 stays, but 221 reads
    // 180.
    if (MaxLength < 20 || MaxLength > 220) MaxLength = kDefaultMaxLength;
}

// Read has already loaded a week schedule, so the time range must be loaded after it to replace
// that schedule.
void PagerAlert::ReadVersion1(const qv::ini::Document& doc, bool* inClear) {
    Read(doc, inClear);
    qv::time_range range;
    range.load(doc, "Pager");
    TimeRange = range;
}

// No schedule is loaded, so the one Clear sets stays in force.
void PagerAlert::ReadOld(const qv::ini::Document& doc, bool* inClear) {
    Clear();
    fields::Read(doc, kSection, kFields, kOld, *this, inClear);
    ReadPreDialSet(doc);
    // One old number held both choices. Mode 1 becomes DeliveryMode 1 with Mode 1 and the number
    // from NumNumber; Mode 2 becomes DeliveryMode 0 with Mode 0 and no number. A file without the
    // key counts as 0.
    int oldMode = GetInt(doc, kSection, "Mode", 0);
    DeliveryMode = oldMode == 2 ? 0 : 1;
    if (oldMode == 0) {
        Number = OldText(doc, "AlphaNumber");
    } else if (oldMode == 1) {
        Number = OldText(doc, "NumNumber");
    } else if (oldMode == 2) {
        Mode = 0;
        Number.clear();
        // Replaces the PagerID that the table read has just stored, so it must come after that
        // read.
        PagerID = WebPagerId;
    }
    if (oldMode == 0 || oldMode == 1) Mode = oldMode;
    ConnectDelay = 15;
}

// The PreDial step has to follow the table's write, which stores "<mt>" for an empty text. Without
// it a PreDial that is set but empty would read back as not set.
bool PagerAlert::Write(qv::ini::Document& doc) {
    StripLineBreaks(Message);
    if (!fields::Write(doc, kSection, kFields, *this)) return false;
    // An empty PreDial that is set stays present and empty ("<mt>" is none).
    if (PreDialSet && PreDial.empty()) doc.Set(kSection, "PreDial", "");
    TimeRange.save(doc, "Pager", "TimeRange");
    return true;
}

// A name that is given is remembered, and later calls without one use it again. The result is
// false only when there is no name at all; it does not tell whether the file could be loaded.
bool PagerAlert::ReadFile(const std::string& file, void (PagerAlert::*reader)(const qv::ini::Document&, bool*)) {
    if (!file.empty()) FileName = file;
    if (FileName.empty()) {
        Clear();
        return false;
    }
    qv::ini::Document doc;
    qv::ini::LoadFile(FileName, &doc);
    bool inClear = false;
    (this->*reader)(doc, &inClear);
    // Stores the object again so that the clear password is replaced by an enciphered one. A
    // failure is only traced, because the values read are usable either way.
    if (inClear && !Write()) qvTrace("qvm_alrt: cannot store the pager passwords of %s enciphered", FileName.c_str());
    return true;
}

bool PagerAlert::Read(const std::string& file) { return ReadFile(file, &PagerAlert::Read); }

bool PagerAlert::ReadVersion1(const std::string& file) { return ReadFile(file, &PagerAlert::ReadVersion1); }

bool PagerAlert::ReadOld(const std::string& file) { return ReadFile(file, &PagerAlert::ReadOld); }

bool PagerAlert::Write(const std::string& file) {
    if (!file.empty()) FileName = file;
    if (FileName.empty()) return false;
    bool written = true;
    // The outcome of the conversion is kept in written as well, so a password that cannot be
    // enciphered yields false whatever Update returns. Mode 0600 limits access to the owner.
    bool saved = qv::ini::Update(FileName, [&](qv::ini::Document& doc) { return written = Write(doc); }, 0600);
    return written && saved;
}

void PagerAlert::DeleteFile() {
    if (!FileName.empty()) ::unlink(qv::fs::ResolvePath(FileName).c_str());
}

// The order of the kept characters does not change: "555-0100,,#" becomes "5550100,,#".
std::string& PagerAlert::DialableDigits(std::string& text) {
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](char c) { return !((c >= '0' && c <= '9') || c == '#' || c == '*' || c == ','); }),
               text.end());
    return text;
}

// Nothing is put in place of a break, so "disk\r\nfull" becomes "diskfull".
std::string& PagerAlert::StripLineBreaks(std::string& text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
    return text;
}

}  // namespace qvm
