// The sound settings of a monitor profile, and the audio alert made from
// them: a wave file or the system beep, repeated a number of times or for a
// number of seconds. One class serves as the profile's settings (its "Audio"
// section), as the alert handed to the audio queue, and as the queued alert
// of an ".aap" queue file.
//
// The "Audio" section, keys in write order: TestMode (1 or 0), PlayMode,
// SoundID, TimeMode, LoopTime, SecondsTime (integers, read defaults 1, 1, 1,
// 10, 20), File, ProfileName (texts, "<mt>" when empty). The read defaults of
// PlayMode, SoundID and TimeMode (1) differ from a new object's (0).
#pragma once

#include <cstdint>
#include <string>

#include "platform/ini/IniDocument.h"

namespace qvm {

class AudioAlert {
public:
    AudioAlert() = default;
    // A new object read from the file.
    explicit AudioAlert(const std::string& file);
    // A copy without FileName.
    AudioAlert(const AudioAlert& other);
    AudioAlert& operator=(const AudioAlert&) = delete;

    // Whether a queue file holds a complete "Audio" section.
    static bool IsValidFile(const std::string& file);
    // The current form. A non-empty file replaces FileName; without one the
    // answer is false.
    bool Read(const std::string& file = "");
    // The oldest profile layout: LoopTime and SecondsTime both from "Time"
    // (default 1); Duration is left as it was.
    bool ReadOld(const std::string& file = "");
    bool Write(const std::string& file = "");
    // The same on a document (the profile's whole file).
    void Read(const qv::ini::Document& doc);
    void ReadOld(const qv::ini::Document& doc);
    bool Write(qv::ini::Document& doc) const;
    // Deletes the file named by FileName (a delivered queue file).
    void DeleteFile();

    int32_t GetPlayMode() const { return PlayMode; }
    void SetPlayMode(int32_t mode) { PlayMode = mode; }
    int32_t GetTimeMode() const { return TimeMode; }
    void SetTimeMode(int32_t mode) { TimeMode = mode; }
    const std::string& GetFile() const { return File; }
    void SetFile(const char* file) { File = file ? file : ""; }
    void SetProfileName(const char* name) { ProfileName = name ? name : ""; }
    int32_t GetSoundID() const { return SoundID; }
    int32_t GetLoopTime() const { return LoopTime; }
    int32_t GetSecondsTime() const { return SecondsTime; }
    int32_t GetDuration() const { return Duration; }
    // Plays the alert on the calling thread (cartridge/alerts/
    // AudioDelivery.h): the wave file (a beep when none is named) or the
    // beep, LoopTime times (TimeMode 1; every attempt counts, failed or not)
    // or for SecondsTime whole seconds, until a test is cancelled or the
    // service stops. A failed play, stop or beep is an error notice (to the
    // test status window in test mode, else to the Alert Errors window); a
    // device that cannot play ends the alert after its one notice. False
    // when an error was reported (the audio queue does not retry).
    bool Deliver();
    // Duration from TimeMode, LoopTime and SecondsTime.
    void UpdateDuration() { Duration = TimeMode == 1 ? LoopTime : SecondsTime; }

    int32_t PlayMode = 0;
    std::string File;
    int32_t SoundID = 0;
    int32_t LoopTime = 10;
    int32_t SecondsTime = 20;
    int32_t TimeMode = 0;
    int32_t Duration = 20;
    std::string FileName;
    std::string ProfileName;
    bool TestMode = false;
};

}  // namespace qvm
