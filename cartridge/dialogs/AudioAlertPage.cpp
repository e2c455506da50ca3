/*
 * Builds and runs the property page on which a profile's audio alert is edited, in the edit sheet
 * and in the wizard. Opening it fills the controls from the profile's AlertConfig, and clicks then
 * change the controls, while saving and checking are left to routines handed to
 * AlertKindPageNotify. The check reads a stored configuration and not the controls, so
 * SaveAudioPage has to run before ValidateAudioPage. The Test button runs that same pair on a copy
 * of the configuration. The check is also registered during static initialisation, so that a
 * whole-profile check can reach it without the page being open.
 */
#include "cartridge/dialogs/AudioAlertPage.h"

#include <memory>

#include "cartridge/alerts/AlertConfig.h"
#include "cartridge/dialogs/AlertKindPage.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/PageValidators.h"
#include "cartridge/dialogs/TestAlertStatusDialog.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/MonitorProfile.h"
#include "platform/ui/Ui.h"

namespace qvm {

using qv::ui::ControlKind;
using qv::ui::Dialog;

namespace {

constexpr int kSubjectText = 1174;
constexpr int kSoundGroup = 9071;
constexpr int kSoundText = 1175;
constexpr int kDurationGroup = 1063;
constexpr int kDurationText = 1176;
constexpr int kWaveHint = 1193;
constexpr int kTimesLabel = 1082;
constexpr int kSecondsLabel = 1083;
constexpr size_t kWaveEditLimit = 80;
// Longest file text taken from the edit; saving and browsing both cut at this length.
constexpr size_t kFileRoom = 2048;
// The spins and ValidateAudioPage share these two limits, but the refusal texts spell out 30 and
// 120 themselves and have to change with them.
constexpr unsigned kMaxLoops = 30;
constexpr unsigned kMaxSeconds = 120;

void BuildTemplate(Dialog& page) {
    // A caption that is already set is kept.
    if (page.caption().empty()) page.SetCaption("Audio Alert");
    AddPageFrame(page, "Audio Alerts");
    page.Add(kSubjectText, ControlKind::Static, "Generate a Audio alert on device failure or reactivation.");
    page.Add(kAudioEnableCheck, ControlKind::CheckBox, "&Enable Audio Alert");
    page.Add(kAlertTestButton, ControlKind::PushButton, "&Test");
    page.Add(kSoundGroup, ControlKind::Group, "Sound");
    page.Add(kSoundText, ControlKind::Static, "Specify what sound  to play on alert.");
    page.AddRadio(kSystemBeepRadio, "&System Beep", true);
    page.AddRadio(kWaveFileRadio, "&Wave File");
    page.AddEdit(kWaveFileEdit, kWaveEditLimit);
    page.Add(kWaveBrowseButton, ControlKind::PushButton, "&Browse");
    page.Add(kWaveHint, ControlKind::Static, "Example: c:\\beep.wav");
    page.Add(kDurationGroup, ControlKind::Group, "Duration");
    page.Add(kDurationText, ControlKind::Static, "Specify the duration an alert will play.");
    page.AddRadio(kSoundForRadio, "Sound &for", true);
    page.AddEdit(kSecondsEdit, 4, true);
    // The spin stops at 1 and 120, but typed text such as 999 is not bound by it, so
    // ValidateAudioPage checks the range again.
    page.AddUpDown(kSecondsSpin, kSecondsEdit, 1, static_cast<int>(kMaxSeconds));
    page.Add(kSecondsLabel, ControlKind::Static, "seconds");
    page.AddRadio(kRepeatRadio, "&Repeat");
    page.AddEdit(kLoopEdit, 4, true);
    page.AddUpDown(kLoopSpin, kLoopEdit, 1, static_cast<int>(kMaxLoops));
    page.Add(kTimesLabel, ControlKind::Static, "times");
}

// Selects one radio of a pair.
void SelectRadio(Dialog& page, int first, int second, int chosen) {
    // Both radios are written, so whatever state the pair was in, exactly the chosen one ends up
    // checked.
    page.SetCheck(first, chosen == first ? 1 : 0);
    page.SetCheck(second, chosen == second ? 1 : 0);
}

// The wave-file chooser: starts in the folder of the edit's path (the
// cartridge's folder for a bare name or an empty edit) proposing its name,
// or "default.wav" for an empty edit.
void BrowseWaveFile(Dialog& page) {
    const std::string text = page.Text(kWaveFileEdit).substr(0, kFileRoom);
    AlertCartridge* cartridge = TheCartridge();
    qv::ui::FileRequest request;
    request.title = "Select a WAV file";
    request.filter = "Wave Files (*.wav)|*.WAV";
    request.folder = cartridge ? cartridge->GetCartridgeFolder() : std::string();
    // Either slash counts as a separator: "c:\sounds\ring.wav" gives the folder "c:\sounds" and
    // the name "ring.wav", and "/srv/sounds/ring.wav" splits the same way.
    const size_t separator = text.find_last_of("\\/");
    if (separator != std::string::npos) {
        request.folder = text.substr(0, separator);
        request.name = text.substr(separator + 1);
    } else {
        request.name = text.empty() ? "default.wav" : text;
    }
    if (!page.ui()) return;
    // A cancelled chooser returns no value and leaves the edit as it was.
    if (std::optional<std::string> chosen = page.ui()->ChooseFile(request)) page.SetText(kWaveFileEdit, *chosen);
}

// Sends one test alert of the settings shown; the profile's own settings
// are not touched.
void TestAudio(Dialog& page) {
    MonitorProfile* profile = PageProfile(page);
    if (!profile || !profile->GetAlertConfig()) return;
    // The shown values are saved into this copy, so the profile keeps its stored settings whether
    // or not the test passes the check.
    AlertConfig copy(*profile->GetAlertConfig());
    // Generate works on the whole configuration, so the other kinds of alert are switched off to
    // leave the audio alert alone.
    copy.SetEmailEnabled(false);
    copy.SetPagerEnabled(false);
    copy.SetSnmpEnabled(false);
    SaveAudioPage(page, copy);
    // A refused field ends the test before anything is generated.
    if (!ValidateAudioPage(page, copy, profile->GetSheetMode())) return;
    copy.GetAudioAlert()->SetProfileName("Test Audio");
    copy.Generate();
    RunTestAlertStatus(&page);
    EnableAudioControls(page);
}

// Adapts ValidateAudioPage to the signature shared by the registered validator and the page's own
// validate routine; a profile without an alert configuration passes.
bool ValidateStoredAudio(Dialog& window, MonitorProfile& profile, int sheetMode) {
    const AlertConfig* config = profile.GetAlertConfig();
    return !config || ValidateAudioPage(window, *config, sheetMode);
}

// The initialiser of this constant does the registration as a side effect; its value carries no
// information.
const bool g_registered = [] {
    SetAlertValidator(AlertPageSlot::kAudio, ValidateStoredAudio);
    return true;
}();

}  // namespace

std::string DefaultAlertWavePath() {
    AlertCartridge* cartridge = TheCartridge();
    if (!cartridge) return "qvm_alrt/alarm.wav";
    // The name is appended without a separator, so this relies on the folder text ending in one.
    return cartridge->GetCartridgeFolder() + "alarm.wav";
}

void FillAudioPage(Dialog& page, AlertConfig& config) {
    page.SetCheck(kAudioEnableCheck, config.IsAudioEnabled() ? 1 : 0);
    AudioAlert& audio = *config.GetAudioAlert();
    SelectRadio(page, kSystemBeepRadio, kWaveFileRadio, audio.GetPlayMode() != 0 ? kWaveFileRadio : kSystemBeepRadio);
    // Filling the page can change the profile: an empty file is replaced in the settings first,
    // and the edit below is then read back from them. The lock covers just that one write.
    if (audio.GetFile().empty()) {
        const std::string path = DefaultAlertWavePath();
        auto lock = LockLiveProfile();
        audio.SetFile(path.c_str());
    }
    page.SetText(kWaveFileEdit, audio.GetFile());
    page.SetUnsigned(kLoopEdit, static_cast<unsigned>(audio.GetLoopTime()));
    page.SetUnsigned(kSecondsEdit, static_cast<unsigned>(audio.GetSecondsTime()));
    SelectRadio(page, kSoundForRadio, kRepeatRadio, audio.GetTimeMode() == 1 ? kRepeatRadio : kSoundForRadio);
}

void SaveAudioPage(Dialog& page, AlertConfig& config) {
    unsigned loops = 0, seconds = 0;
    // An unreadable number becomes 0, which ValidateAudioPage refuses for the chosen duration and
    // ignores for the other one.
    if (!page.GetUnsigned(kLoopEdit, &loops)) loops = 0;
    if (!page.GetUnsigned(kSecondsEdit, &seconds)) seconds = 0;
    const std::string file = page.Text(kWaveFileEdit).substr(0, kFileRoom);
    // Held to the end of the method, so code taking the same lock does not meet a half-saved set
    // of values.
    auto lock = LockLiveProfile();
    config.SetAudioEnabled(page.Check(kAudioEnableCheck) == 1);
    AudioAlert& audio = *config.GetAudioAlert();
    // Play mode is 0 for the beep and 1 for the wave file, and time mode is 0 for seconds and 1
    // for repetitions. With neither radio of a pair checked, the result is the wave file and
    // seconds.
    audio.SetPlayMode(page.Check(kSystemBeepRadio) == 1 ? 0 : 1);
    audio.SetFile(file.c_str());
    audio.SetTimeMode(page.Check(kRepeatRadio) == 1 ? 1 : 0);
    audio.LoopTime = static_cast<int32_t>(loops);
    audio.SecondsTime = static_cast<int32_t>(seconds);
}

// Stops at the first failure, the file before the duration, so the user is sent to one field at a
// time. Only the duration picked by the time mode is looked at: with repetition chosen, 30 loops
// pass even beside 999 seconds.
bool ValidateAudioPage(Dialog& window, const AlertConfig& config, int sheetMode) {
    if (!config.IsAudioEnabled()) return true;
    // Each mode other than kEditMode is treated as the wizard.
    const int sheetPage = sheetMode == kEditMode ? static_cast<int>(kEditAudio) : static_cast<int>(kWizardAudio);
    const AudioAlert& audio = *config.GetAudioAlert();
    if (audio.GetPlayMode() == 1 && audio.GetFile().empty())
        return RefuseProfileData(window, sheetPage, kWaveFileEdit, "You must enter a wave file name.");
    if (audio.GetTimeMode() != 0) {
        // Read as unsigned, a negative stored count turns into a very large one (-1 becomes
        // 4294967295) and fails the upper limit.
        const auto loops = static_cast<uint32_t>(audio.GetLoopTime());
        if (loops < 1 || loops > kMaxLoops)
            return RefuseProfileData(window, sheetPage, kLoopEdit, "You must enter a valid loop count (1 - 30).");
        return true;
    }
    const auto seconds = static_cast<uint32_t>(audio.GetSecondsTime());
    if (seconds < 1 || seconds > kMaxSeconds)
        return RefuseProfileData(window, sheetPage, kSecondsEdit, "You must enter a valid duration (1 - 120).");
    return true;
}

// Works from the current checks alone, so it has to run again after each change to the enable box
// or a radio. With audio on, the beep and "Repeat" chosen, the loop edit and its spin are enabled
// while the wave and seconds controls are not.
void EnableAudioControls(Dialog& page) {
    const bool on = page.Check(kAudioEnableCheck) == 1;
    for (int id : {kSystemBeepRadio, kWaveFileRadio, kRepeatRadio, kSoundForRadio, kSoundGroup, kDurationGroup,
                   kSoundText, kDurationText, kWaveHint, kTimesLabel, kSecondsLabel, kAlertTestButton})
        page.Enable(id, on);
    const bool wave = on && page.Check(kWaveFileRadio) == 1;
    page.Enable(kWaveFileEdit, wave);
    page.Enable(kWaveBrowseButton, wave);
    const bool repeat = on && page.Check(kRepeatRadio) == 1;
    page.Enable(kLoopEdit, repeat);
    page.Enable(kLoopSpin, repeat);
    const bool seconds = on && page.Check(kSoundForRadio) == 1;
    page.Enable(kSecondsEdit, seconds);
    page.Enable(kSecondsSpin, seconds);
}

void AudioAlertPageDlgProc(Dialog& page) {
    (void)g_registered;
    BuildTemplate(page);
    // Shared by the two handlers that capture it, so it outlives this function; each opening of
    // the page resets it.
    auto guard = std::make_shared<bool>(false);
    page.onInit = [guard](Dialog& self) {
        *guard = false;
        InitPageLook(self);
        self.SetBold(kDurationGroup);
        if (MonitorProfile* profile = PageProfile(self); profile && profile->GetAlertConfig())
            FillAudioPage(self, *profile->GetAlertConfig());
        EnableAudioControls(self);
    };
    page.onCommand = [](Dialog& self, int id, int code) {
        if (code != qv::ui::BN_CLICKED) return;
        switch (id) {
            case kSystemBeepRadio:
            case kWaveFileRadio: SelectRadio(self, kSystemBeepRadio, kWaveFileRadio, id); break;
            case kSoundForRadio:
            case kRepeatRadio: SelectRadio(self, kSoundForRadio, kRepeatRadio, id); break;
            case kAudioEnableCheck:
                // Switching audio on or off with neither sound radio checked falls back to the
                // beep.
                if (self.Check(kSystemBeepRadio) != 1 && self.Check(kWaveFileRadio) != 1)
                    self.SetCheck(kSystemBeepRadio, 1);
                break;
            case kWaveBrowseButton: BrowseWaveFile(self); break;
            // Returns at once because TestAudio refreshes the controls itself after the status
            // dialog.
            case kAlertTestButton: TestAudio(self); return;
            default: return;
        }
        EnableAudioControls(self);
    };
    page.onNotify = [guard](Dialog& self, int id, int code, intptr_t data) -> intptr_t {
        AlertKindRoutines routines;
        routines.save = [](Dialog& p, MonitorProfile& profile) {
            if (profile.GetAlertConfig()) SaveAudioPage(p, *profile.GetAlertConfig());
        };
        routines.validate = ValidateStoredAudio;
        routines.helpContext = kAudioHelpContext;
        // Points into the sheet's state; once this flag is set, the General page's whole-profile
        // check leaves the audio settings to this page.
        routines.visited = &SheetStateOf(self).AudioPageVisited;
        routines.nextPage = kWizardEmail;
        return AlertKindPageNotify(self, id, code, data, *guard, routines);
    };
    page.onDestroy = ReleasePageLook;
}

}  // namespace qvm
