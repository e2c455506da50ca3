// A monitor profile: one thing the cartridge watches. What to test (its
// MonitorSettings), how to alert (its AlertConfig), when it may run (a week
// schedule), what it depends on, which named alert profiles it uses and how
// to recover (its RecoverySettings); kept in a numbered INI file
// "lertNNNN.amp" of the data folder. The host sees a profile through a
// PROFILE record that the profile fills.
//
// File versions ([Profile] MinorVersion): 0 the oldest form (the [Monitor]
// section and the alert settings in their old forms), 1 the current [Monitor]
// section with inline e-mail and pager settings, neither with lists,
// schedule or re-alert keys; 2 and any other value the current form. An older
// file is converted when it is read: inline e-mail and pager alerts that are
// on become named alert profiles (new ".rap" files, never written over an
// existing one), and the profile is rewritten in the current form. When that
// cannot be done (no free alert profile name, or the profile cannot be
// written) the alert profiles just made are removed and the file is left as
// it was, to be converted at a later load.
//
// A profile is written in one piece: its sections are built on the file's
// content in memory (lines of sections it does not own are kept) and the
// file is replaced through a temporary file and a rename.
//
// Profiles are read and written on the host's thread; the monitor's workers
// read the same objects, under the cartridge's list lock and with the
// profile's run-time record claimed while the host edits it. A read replaces
// the settings and alert objects but refills the recovery object in place:
// a pass cancelled by the host's claim may still be moving its counters, so
// that object lives as long as the profile.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "cartridge/alerts/AlertConfig.h"
#include "cartridge/alerts/RecoverySettings.h"
#include "cartridge/engine/IniLists.h"
#include "cartridge/engine/MonitorSettings.h"
#include "common/WeekSchedule.h"
#include "qvm/Cartridge.h"

namespace qvm {

class MonitorProfile : public std::enable_shared_from_this<MonitorProfile> {
public:
    static constexpr size_t kDescriptionLength = 79;
    static constexpr size_t kLogPathLength = 259;

    // A new profile (default settings, every hour of the week on); with a
    // file, read from it.
    explicit MonitorProfile(const std::string& file = "");
    // A copy with a new ProfileID: settings, alert configuration, recovery
    // actions (counters at 0), lists and schedule of its own; not Changed, no
    // host record.
    MonitorProfile(const MonitorProfile& other);
    MonitorProfile& operator=(const MonitorProfile&) = delete;
    ~MonitorProfile();

    // The low 32 bits of the current time in 100-nanosecond units since 1601.
    static uint32_t StampProfileID();

    // Reads the profile from file (or its own FileName); false without a
    // file name. A missing file reads as all defaults.
    bool Read(const std::string& file = "");
    bool Reread() { return Read(); }
    // Writes the whole profile to file (or its own FileName) with the
    // cartridge's versions 1 and 2 and HasRecovery=1; false without a file
    // name, or when the file cannot be written (the old file is then left as
    // it was).
    bool Write(const std::string& file = "");
    // Description and LogPath empty, versions 1 and 2, new default settings
    // and alert configuration.
    void Reset();
    // A new ProfileID; written at once into [Profile] when the profile has a
    // file.
    void NewProfileID();

    // Deletes the profile's file and the scheduler's events of it.
    void DeleteFile();
    // Fills a PROFILE for the host: versions, number 4, description, host
    // and file ("N/A" for empty texts), the record's Handle = this.
    void FillHostRecord(PROFILE* record) const;
    void SetHostRecord(PROFILE* record) { hostRecord_ = record; }
    PROFILE* GetHostRecord() const { return hostRecord_; }

    // Sheet flags, for the pages.
    void StartSheet(int mode) {
        Accepted = false;
        ReopenSheet = false;
        SheetMode = mode;
    }
    void SetAccepted(bool accepted) { Accepted = accepted; }
    bool IsAccepted() const { return Accepted; }
    void SetReopenSheet(bool reopen) { ReopenSheet = reopen; }
    bool GetReopenSheet() const { return ReopenSheet; }
    int GetSheetMode() const { return SheetMode; }

    AlertConfig* GetAlertConfig() { return Alerts.get(); }
    RecoverySettings* GetRecovery() { return Recovery.get(); }
    MonitorSettings* GetSettings() { return Settings.get(); }
    const MonitorSettings* GetSettings() const { return Settings.get(); }
    const std::string& GetDescription() const { return Description; }
    // Ignores a null or empty text; keeps at most 79 characters.
    void SetDescription(const char* text);

    std::unique_ptr<MonitorSettings> Settings;
    std::unique_ptr<AlertConfig> Alerts;
    uint32_t ProfileID;
    int32_t MajorVersion;
    int32_t MinorVersion;
    std::string Description;
    std::string LogPath;
    std::string FileName;
    bool Accepted = false;
    bool ReopenSheet = false;
    int32_t SheetMode = 0;
    qv::WEEK_BOOL_SCHED_T Schedule;
    bool Relert = false;
    int32_t RelertDelay = 15;
    TextList AlertPagerList;
    TextList AlertEmailList;
    TextList UpDependencyList;
    TextList DownDependencyList;
    int32_t HasRecovery = 0;
    // Made with the profile and never replaced (see above).
    const std::unique_ptr<RecoverySettings> Recovery;
    std::atomic<bool> Changed{false};
    // Monotonic milliseconds of the last notification of the host.
    std::atomic<uint64_t> NotifiedTick;

private:
    // The folder the profile's lists name their files in: the cartridge's
    // data folder, or the profile's own folder when no cartridge is attached.
    std::string ListFolder() const;
    // Builds the profile's sections in the document; false when a credential
    // cannot be enciphered.
    bool WriteTo(qv::ini::Document& doc);
    // Turns the inline e-mail and pager alerts of an older file into named
    // alert profiles and rewrites the file; false (and nothing changed) when
    // that cannot be done.
    bool ConvertOlderForm();

    PROFILE* hostRecord_ = nullptr;
};

// The host record of the profile of the cartridge whose file is profileFile
// (case aside); null when there is none.
PROFILE* FindMonitorProfileByFile(const char* profileFile);

// Monotonic milliseconds (never wraps in practice).
uint64_t MonotonicMs();

}  // namespace qvm
