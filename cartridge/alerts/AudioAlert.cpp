/*
 * Moves the settings of an audio alert between an AudioAlert object and the "Audio" section of an
 * ini document, and deletes queue files. The table kFields drives reading, writing and the
 * validity check, so the three agree on the keys. The overloads that take a file name settle
 * FileName and load or update that file, then leave the fields to the overloads that take a
 * document.
 */
#include "cartridge/alerts/AudioAlert.h"

#include <unistd.h>

#include "cartridge/alerts/AlertFields.h"
#include "platform/fs/Path.h"

namespace qvm {
namespace {

using namespace fields;

constexpr const char* kSection = "Audio";
constexpr uint16_t kWidth = 2047;

// LoopTime and SecondsTime are marked kCurrent because the old layout has a single "Time" key in
// their place, which ReadOld reads separately.
const Field<AudioAlert> kFields[] = {
    {"TestMode", nullptr, Kind::kFlag, 0, 0, false, Need::kPresent, kBoth, &AudioAlert::TestMode},
    {"PlayMode", nullptr, Kind::kInt, 0, 1, false, Need::kPresent, kBoth, &AudioAlert::PlayMode},
    {"SoundID", nullptr, Kind::kInt, 0, 1, false, Need::kPresent, kBoth, &AudioAlert::SoundID},
    {"TimeMode", nullptr, Kind::kInt, 0, 1, false, Need::kPresent, kBoth, &AudioAlert::TimeMode},
    {"LoopTime", nullptr, Kind::kInt, 0, 10, false, Need::kPresent, kCurrent, &AudioAlert::LoopTime},
    {"SecondsTime", nullptr, Kind::kInt, 0, 20, false, Need::kPresent, kCurrent, &AudioAlert::SecondsTime},
    {"File", nullptr, Kind::kText, kWidth, 0, true, Need::kPresent, kBoth, &AudioAlert::File},
    {"ProfileName", nullptr, Kind::kText, kWidth, 0, true, Need::kPresent, kBoth, &AudioAlert::ProfileName},
};

bool LoadDoc(const std::string& file, qv::ini::Document* doc) {
    qv::ini::LoadFile(file, doc);
    return true;
}

}  // namespace

AudioAlert::AudioAlert(const std::string& file) { Read(file); }

// A new member must be added to this list by hand. As FileName stays empty, DeleteFile on a copy
// does nothing.
AudioAlert::AudioAlert(const AudioAlert& o)
    : PlayMode(o.PlayMode),
      File(o.File),
      SoundID(o.SoundID),
      LoopTime(o.LoopTime),
      SecondsTime(o.SecondsTime),
      TimeMode(o.TimeMode),
      Duration(o.Duration),
      ProfileName(o.ProfileName),
      TestMode(o.TestMode) {}

bool AudioAlert::IsValidFile(const std::string& file) {
    if (file.empty()) return false;
    qv::ini::Document doc;
    LoadDoc(file, &doc);
    return Valid(doc, kSection, kFields);
}

void AudioAlert::Read(const qv::ini::Document& doc) {
    fields::Read(doc, kSection, kFields, kCurrent, *this, nullptr);
    // Duration is derived and has no key, so this must follow the read: TimeMode 1 with LoopTime
    // 10 gives 10.
    UpdateDuration();
}

void AudioAlert::ReadOld(const qv::ini::Document& doc) {
    fields::Read(doc, kSection, kFields, kOld, *this, nullptr);
    // "Time" = 7 sets both limits to 7, so the result is the same whichever one TimeMode selects.
    LoopTime = SecondsTime = GetInt(doc, kSection, "Time", 1);
}

bool AudioAlert::Write(qv::ini::Document& doc) const { return fields::Write(doc, kSection, kFields, *this); }

bool AudioAlert::Read(const std::string& file) {
    File.clear();
    if (!file.empty()) FileName = file;
    if (FileName.empty()) return false;
    qv::ini::Document doc;
    LoadDoc(FileName, &doc);
    Read(doc);
    return true;
}

bool AudioAlert::ReadOld(const std::string& file) {
    File.clear();
    if (!file.empty()) FileName = file;
    if (FileName.empty()) return false;
    qv::ini::Document doc;
    LoadDoc(FileName, &doc);
    ReadOld(doc);
    return true;
}

bool AudioAlert::Write(const std::string& file) {
    if (!file.empty()) FileName = file;
    if (FileName.empty()) return false;
    bool written = true;
    // The callback's answer is kept in written, so that success needs both the fields written and
    // the file saved.
    bool saved = qv::ini::Update(FileName, [&](qv::ini::Document& doc) { return written = Write(doc); }, 0600);
    return written && saved;
}

void AudioAlert::DeleteFile() {
    if (!FileName.empty()) ::unlink(qv::fs::ResolvePath(FileName).c_str());
}

}  // namespace qvm
