// The host's profile operations that show the cartridge's sheets: add (the
// wizard), edit and copy (the edit sheet), and the option sheet.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "cartridge/dialogs/EmailDeliveryPage.h"
#include "cartridge/dialogs/EmailDeliverySettingsDialog.h"
#include "cartridge/dialogs/PageProtocol.h"
#include "cartridge/dialogs/ProfileSheets.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/StatusLogEntries.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/ui/Ui.h"

namespace qvm {

using qv::ui::Window;

namespace {

constexpr const char* kCartridgeTitle = "Alert Cartridge";
constexpr const char* kFlushQuestion =
    "The device being monitored has changed.  The log file contains entries for the old device.\r\n\r\n"
    "Do you want to flush the log file?";
constexpr int kOptionBitmap = 109;

// The window the sheets run through: parent, or a window of the library's
// own Ui.
Window* SheetOwner(Window* parent) {
    if (parent && parent->ui()) return parent;
    static Window own(qv::ui::TheUi());
    return &own;
}

int Ask(Window* owner, const std::string& text, const char* title, unsigned flags) {
    return owner->ui()->MessageBox(0, text, title, flags);
}

// Runs the edit sheet on the profile until no page asks to show it again
// (a type change): the old device is cleared and the sheet shown anew on
// the new type's page. Answers whether it ended accepted.
bool RunEditSheet(Window* owner, MonitorProfile& profile) {
    for (;;) {
        auto sheet = BuildEditSheet(&profile);
        profile.StartSheet(kEditMode);
        const int result = sheet->Run(owner);
        if (result == qv::ui::kDialogFailed) profile.SetAccepted(false);
        if (!profile.GetReopenSheet() || result == qv::ui::kDialogFailed) return profile.IsAccepted();
        auto lock = LockLiveProfile();
        MonitorSettings& settings = *profile.GetSettings();
        settings.SetHostName("");
        settings.SetHostPath("");
        settings.SetPort(0);
        settings.SetUserName("");
        settings.SetPassword("");
    }
}

// True when the suite's mail settings cannot send mail yet.
bool MailSettingsMissing(const std::string& installFolder) {
    return !EmailSettingsComplete(qv::fs::ResolvePath(installFolder + "quorvane.ini"));
}

// Reads the live profile again from its file, under the list lock. A file
// of an older form is converted as it is read, which lists new alert
// profiles under that lock itself: such a file is read without it.
void RereadLive(MonitorProfile& profile) {
    const std::optional<std::string> minor = qv::ini::Read(profile.FileName, "Profile", "MinorVersion");
    if (!minor || minor->empty() || std::atoi(minor->c_str()) < 2) {
        profile.Reread();
        return;
    }
    auto lock = LockLiveProfile();
    profile.Reread();
}

PROFILE* NewHostRecord() { return static_cast<PROFILE*>(std::calloc(1, sizeof(PROFILE))); }

// Writes a new profile to the next free numbered file. False after telling
// the user why: no name could be made ("No free profile file name"), or the
// file could not be written (the caller shows the sheet again then).
enum class Stored { kWritten, kNoName, kNotWritten };
Stored StoreNewProfile(Window* owner, const std::string& datFolder, MonitorProfile& profile) {
    std::string file;
    if (!ClaimNumberedFile(datFolder, "amp", &file, true)) {
        Ask(owner, "No free profile file name", kCartridgeTitle, qv::ui::MB_OK | qv::ui::MB_ICONERROR);
        return Stored::kNoName;
    }
    if (profile.Write(file)) return Stored::kWritten;
    ::unlink(file.c_str());  // the empty claim
    profile.FileName.clear();
    Ask(owner, "The profile could not be written to " + file + ".", kCartridgeTitle, qv::ui::MB_OK | qv::ui::MB_ICONERROR);
    return Stored::kNotWritten;
}

// Lists a written new profile, starts its monitoring and makes the host's
// record of it.
PROFILE* Publish(AlertCartridge& cartridge, const std::shared_ptr<MonitorProfile>& profile) {
    cartridge.AppendProfile(profile);
    PROFILE* record = NewHostRecord();
    if (record) {
        profile->FillHostRecord(record);
        profile->SetHostRecord(record);
    }
    profile->GetAlertConfig()->SetProfileName(profile->GetDescription().c_str());
    NewMonitorStatus(profile.get());
    {
        auto lock = LockLiveProfile();
        profile->GetSettings()->ResetBaseline = true;
    }
    return record;
}

}  // namespace

uint32_t AlertCartridge::AddProfile(Window* parent, PROFILE** out) {
    if (out) *out = nullptr;
    Window* owner = SheetOwner(parent);
    auto profile = std::make_shared<MonitorProfile>();
    profile->GetAlertConfig()->SetAudioEnabled(true);
    EmailSettingsPending = MailSettingsMissing(installFolder_);
    ThePendingEmailDelivery().Collected = false;
    for (;;) {
        auto wizard = BuildWizard(profile.get());
        profile->StartSheet(kWizardMode);
        const int result = wizard->Run(owner);
        if (result != 1 || !profile->IsAccepted()) return 3;
        const Stored stored = StoreNewProfile(owner, datFolder_, *profile);
        if (stored == Stored::kNoName) return 3;
        if (stored == Stored::kWritten) break;
    }
    PROFILE* record = Publish(*this, profile);
    if (out) *out = record;
    return 1;
}

uint32_t AlertCartridge::EditProfile(Window* parent, PROFILE* record, PROFILE** out) {
    if (out) *out = record;
    std::shared_ptr<MonitorProfile> profile = ProfileOf(record);
    if (!profile) return 1;
    Window* owner = SheetOwner(parent);
    // (A read of the file replaces the settings object: it is looked up
    // afresh each time.)
    std::string oldHost;
    int32_t oldType, oldPort;
    {
        std::shared_lock lock(ListsLock);
        const MonitorSettings& settings = *profile->GetSettings();
        oldHost = settings.GetHostName();
        oldType = settings.GetType();
        oldPort = settings.GetPort();
    }
    // No worker polls the profile while it is edited; the claim pumps this
    // thread's messages while it waits.
    std::shared_ptr<MonitorStatus> status = StatusList.Find(profile.get());
    if (status) {
        qv::ui::Ui* ui = owner->ui();
        ClaimMonitorStatus(status.get(), [ui] { ui->loop().Pump(10); });
        std::lock_guard<std::mutex> fields(status->Lock);
        status->PollThread = std::thread::id();
    }
    bool accepted = false;
    for (;;) {
        accepted = RunEditSheet(owner, *profile);
        if (!accepted || profile->Write()) break;
        Ask(owner, "The profile could not be written to " + profile->FileName + ".", kCartridgeTitle,
            qv::ui::MB_OK | qv::ui::MB_ICONERROR);
    }
    if (accepted) {
        const MonitorSettings& settings = *profile->GetSettings();
        if (settings.GetHostName() != oldHost || settings.GetType() != oldType || settings.GetPort() != oldPort) {
            if (Ask(owner, kFlushQuestion, "Flush History", qv::ui::MB_YESNO | qv::ui::MB_ICONQUESTION) == qv::ui::IDYES) {
                const uint32_t oldId = profile->ProfileID;
                {
                    auto lock = LockLiveProfile();
                    profile->NewProfileID();
                }
                WriteProfileInitEntry(profile.get(), oldId);
            }
        }
        RefreshMonitorStatus(profile.get());  // also releases the claim
    } else {
        RereadLive(*profile);
        if (status) StatusList.Release(*status);
    }
    profile->GetAlertConfig()->SetProfileName(profile->GetDescription().c_str());
    {
        auto lock = LockLiveProfile();
        profile->GetSettings()->ResetBaseline = true;
    }
    if (record) profile->FillHostRecord(record);
    return 1;
}

uint32_t AlertCartridge::CopyProfile(Window* parent, PROFILE* record, PROFILE** out) {
    if (out) *out = nullptr;
    std::shared_ptr<MonitorProfile> source = ProfileOf(record);
    if (!source) return 3;
    Window* owner = SheetOwner(parent);
    std::shared_ptr<MonitorProfile> copy;
    {
        std::shared_lock lock(ListsLock);
        copy = std::make_shared<MonitorProfile>(*source);
    }
    copy->FileName.clear();  // a copy never writes to its source's file
    copy->Description = ("Copy of " + source->GetDescription()).substr(0, MonitorProfile::kDescriptionLength);
    copy->GetSettings()->LastPollTime = TheClock().Now();
    for (;;) {
        if (!RunEditSheet(owner, *copy)) return 3;
        const Stored stored = StoreNewProfile(owner, datFolder_, *copy);
        if (stored == Stored::kNoName) return 3;
        if (stored == Stored::kWritten) break;
    }
    PROFILE* made = Publish(*this, copy);
    if (out) *out = made;
    return 1;
}

void* AlertCartridge::CreateOptionDialog(Window* parent, void** bitmap, int* rect, char* caption, char* name) {
    if (caption) std::strcpy(caption, "Alerting &&\nMonitoring");
    if (name) std::strcpy(name, "Alerting and Monitoring");
    // Bitmaps are known by number here, and have no pixel size.
    if (bitmap) *bitmap = reinterpret_cast<void*>(static_cast<intptr_t>(QVUI_GetBitmapResource(kOptionBitmap)));
    if (rect) rect[0] = rect[1] = rect[2] = rect[3] = 0;
    auto sheet = BuildOptionSheet(iniPath_);
    sheet->Run(SheetOwner(parent));
    return nullptr;
}

}  // namespace qvm
