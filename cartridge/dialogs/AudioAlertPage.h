// The Audio Alert page (dialog 31010: wizard page 15, edit sheet page 2):
// whether the profile sounds an alert, what it plays (the system beep or a
// wave file) and for how long (a number of seconds, or a number of
// repetitions); Test plays one alert of the settings shown through the
// audio queue and follows it in the Test Alert Status dialog.
//
// Controls: "&Enable Audio Alert" 1037, "&Test" 1011; "Sound" 9071 with the
// text 1175, "&System Beep" 1039, "&Wave File" 1040, the wave edit 1085 (80
// characters) with its hint 1193 and "&Browse" 1029; "Duration" 1063 with
// the text 1176, "Sound &for" 20022 with the edit 1081 (4 digits), its spin
// 1035 (1..120) and "seconds" 1083, "&Repeat" 20021 with the edit 1080, its
// spin 1036 (1..30) and "times" 1082.
//
// A profile without a wave file is given the shipped alarm (qvm_alrt/
// alarm.wav of the installation) when the page opens, and the edit shows
// it: a path the user cannot see is never what a refusal is about.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace qvm {

class AlertConfig;

inline constexpr int kAudioAlertDialog = 31010;
inline constexpr int kAudioEnableCheck = 1037;
inline constexpr int kAlertTestButton = 1011;
inline constexpr int kSystemBeepRadio = 1039;
inline constexpr int kWaveFileRadio = 1040;
inline constexpr int kWaveFileEdit = 1085;
inline constexpr int kWaveBrowseButton = 1029;
inline constexpr int kSoundForRadio = 20022;
inline constexpr int kSecondsEdit = 1081;
inline constexpr int kSecondsSpin = 1035;
inline constexpr int kRepeatRadio = 20021;
inline constexpr int kLoopEdit = 1080;
inline constexpr int kLoopSpin = 1036;
inline constexpr uint32_t kAudioHelpContext = 8037;

// Sets up an Audio Alert page; its parameter is the profile under edit.
void AudioAlertPageDlgProc(qv::ui::Dialog& page);

// The default wave file: qvm_alrt/alarm.wav of the installation folder.
std::string DefaultAlertWavePath();

// Shows the stored values; a profile without a wave file gets the default
// one, in the settings and in the edit.
void FillAudioPage(qv::ui::Dialog& page, AlertConfig& config);
// Stores the controls into the configuration and its AudioAlert (numbers as
// unsigned values, 0 for an empty or non-numeric edit; the file up to 2048
// characters).
void SaveAudioPage(qv::ui::Dialog& page, AlertConfig& config);
// Checks stored audio settings: with audio on, a wave file must be named
// when one is played, the loop count must be 1..30 when repeating, else the
// seconds 1..120. A failure refuses the field on page 2 (edit sheet) or 15
// (wizard) of window's sheet and answers false.
bool ValidateAudioPage(qv::ui::Dialog& window, const AlertConfig& config, int sheetMode);
// Enables the controls by the enable box and the two radio pairs.
void EnableAudioControls(qv::ui::Dialog& page);

}  // namespace qvm
