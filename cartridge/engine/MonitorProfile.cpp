/*
 * Loads, saves and upgrades one monitor profile, which lives in an ini file. Read resets the
 * object, reads the parts its MinorVersion calls for and ends with a write when the stored form
 * has to change: ConvertOlderForm for minor versions 0 and 1, a plain Write when a reader asked
 * for it. Write has WriteTo fill the ini document inside one update of the file. FileName, kept by
 * Read and Write, ties the object to its file, its settings and its scheduled events. The
 * remaining functions present the profile to the host as a PROFILE record.
 */
#include "cartridge/engine/MonitorProfile.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/AlertProfile.h"
#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/HostCallbacks.h"
#include "cartridge/engine/IniValues.h"
#include "platform/fs/Path.h"
#include "platform/ini/IniDocument.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

constexpr const char* kProfile = "Profile";

// The pointer belongs to the string passed in and holds only while that string lives unchanged, so
// callers copy the text at once.
const char* OrNA(const std::string& text) { return text.empty() ? "N/A" : text.c_str(); }

}  // namespace

uint64_t MonotonicMs() { return TheClock().TickMs(); }

// Makes an id from the current time; nothing is compared with the ids of other profiles.
uint32_t MonitorProfile::StampProfileID() {
    using namespace std::chrono;
    // 100-nanosecond units since 1601: the Unix epoch lies 11644473600 s later.
    uint64_t units = static_cast<uint64_t>(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count()) / 100 +
                     116444736000000000ull;
    // Keeps the low 32 bits, which run through their whole range in about 429 s (2^32 units of 100
    // ns).
    return static_cast<uint32_t>(units);
}

// Settings, Alerts and Recovery are allocated before Read runs, because Read refills Recovery
// through its pointer. The stamped ProfileID stands only if the file has none of its own.
MonitorProfile::MonitorProfile(const std::string& file)
    : Settings(std::make_unique<MonitorSettings>()),
      Alerts(std::make_unique<AlertConfig>()),
      ProfileID(StampProfileID()),
      MajorVersion(AlertCartridge::GetMajorVersion()),
      MinorVersion(AlertCartridge::GetMinorVersion()),
      Recovery(std::make_unique<RecoverySettings>()),
      NotifiedTick(MonotonicMs()) {
    if (!file.empty()) Read(file);
}

// A deep copy: settings, alerts and recovery get objects of their own, so changing one profile
// leaves the other alone. The copy has a new ProfileID and NotifiedTick but keeps FileName, so a
// Write without a new name goes to the original's file. The shared_from_this base starts fresh,
// since the copy has its own owners.
MonitorProfile::MonitorProfile(const MonitorProfile& o)
    : std::enable_shared_from_this<MonitorProfile>(),
      Settings(std::make_unique<MonitorSettings>(*o.Settings)),
      Alerts(o.Alerts ? std::make_unique<AlertConfig>(*o.Alerts) : std::make_unique<AlertConfig>()),
      ProfileID(StampProfileID()),
      MajorVersion(o.MajorVersion),
      MinorVersion(o.MinorVersion),
      Description(o.Description),
      LogPath(o.LogPath),
      FileName(o.FileName),
      Accepted(o.Accepted),
      SheetMode(o.SheetMode),
      Schedule(o.Schedule),
      Relert(o.Relert),
      RelertDelay(o.RelertDelay),
      AlertPagerList(o.AlertPagerList),
      AlertEmailList(o.AlertEmailList),
      UpDependencyList(o.UpDependencyList),
      DownDependencyList(o.DownDependencyList),
      HasRecovery(o.HasRecovery),
      Recovery(std::make_unique<RecoverySettings>(*o.Recovery)),
      NotifiedTick(MonotonicMs()) {}

MonitorProfile::~MonitorProfile() = default;

// Covers only part of the profile: ProfileID, FileName, the file lists, the re-alert values and
// Recovery keep what they had. Version 1.2 is also what Read assumes for a file without version
// keys.
void MonitorProfile::Reset() {
    Description.clear();
    LogPath.clear();
    MajorVersion = 1;
    MinorVersion = 2;
    Settings = std::make_unique<MonitorSettings>();
    Alerts = std::make_unique<AlertConfig>();
}

// A profile without a file gets its new id in memory only.
void MonitorProfile::NewProfileID() {
    ProfileID = StampProfileID();
    if (FileName.empty()) return;
    qv::ini::Update(FileName, [&](qv::ini::Document& doc) {
        SetUInt(doc, kProfile, "ProfileID", ProfileID);
        return true;
    }, 0600);
}

// Null or empty text leaves the old description, so this cannot clear it. Longer text is cut to
// kDescriptionLength bytes.
void MonitorProfile::SetDescription(const char* text) {
    if (!text || !*text) return;
    Description = std::string(text).substr(0, kDescriptionLength);
}

// The attached cartridge's folder comes first; without a cartridge, the lists are taken to lie
// beside the profile's own file.
std::string MonitorProfile::ListFolder() const {
    if (const AlertCartridge* cartridge = TheCartridge()) return cartridge->GetDatFolder();
    return qv::fs::FolderOf(FileName);
}

// An empty argument reads the file already known again. The result is false only when there is no
// file name at all; keys that are absent take their defaults.
bool MonitorProfile::Read(const std::string& file) {
    if (!file.empty()) FileName = qv::fs::ToSlashes(file);
    if (FileName.empty()) return false;
    Reset();
    qv::ini::Document doc;
    qv::ini::LoadFile(FileName, &doc);

    MajorVersion = GetInt(doc, kProfile, "MajorVersion", 1);
    MinorVersion = GetInt(doc, kProfile, "MinorVersion", 2);
    Description = GetText(doc, kProfile, "Description", "", kDescriptionLength);
    LogPath = GetText(doc, kProfile, "LogPath", "", kLogPathLength);
    std::string id = GetText(doc, kProfile, "ProfileID", "", 99);
    // Without a stored id the object keeps the one it has.
    if (!id.empty()) ProfileID = static_cast<uint32_t>(std::strtoul(id.c_str(), nullptr, 10));

    // The readers below set this when a stored value has to be written anew. The file is then
    // rewritten once, after everything is read, because an earlier Write would store a half-loaded
    // profile.
    bool rewrite = false;
    Alerts = std::make_unique<AlertConfig>();
    if (MinorVersion == 0) {
        Settings->ReadVersion0(doc);
        Alerts->ReadVersion0(doc, FileName, &rewrite);
    } else if (MinorVersion == 1) {
        Settings->Read(doc, &rewrite);
        Alerts->ReadVersion1(doc, FileName, &rewrite);
    } else {
        Settings->Read(doc, &rewrite);
        Alerts->Read(doc, FileName, &rewrite);
        RelertDelay = GetInt(doc, kProfile, "RelertDelay", 15);
        Relert = GetInt(doc, kProfile, "Relert", 0) != 0;
        const std::string folder = ListFolder();
        AlertPagerList = ReadFileList(doc, "Alert_Pager_List", folder);
        AlertEmailList = ReadFileList(doc, "Alert_Email_List", folder);
        UpDependencyList = ReadFileList(doc, "Up_Dependency_List", folder);
        DownDependencyList = ReadFileList(doc, "Down_Dependency_List", folder);
        Schedule.load(doc, "Profile", "Schedule");
    }
    // Reset made a new settings object, so it has to be told the file name again.
    Settings->FileName = FileName;
    HasRecovery = GetInt(doc, "Monitor", "HasRecovery", 0);
    // The recovery object is refilled in place, never replaced: a pass may
    // be moving its counters right now.
    Recovery->Clear();
    Recovery->LastRecoveryAction = 0;
    Recovery->LastRecoveryActionAttempt = 0;
    if (HasRecovery > 0) Recovery->Read(doc, &rewrite);

    if (MinorVersion == 0 || MinorVersion == 1) {
        // Comes last because a conversion writes the whole profile, so settings and recovery must
        // be loaded by now. It also takes the place of the plain rewrite.
        if (!ConvertOlderForm()) qvTrace("qvm_alrt: %s stays in its older form for now", FileName.c_str());
    } else if (rewrite && !Write()) {
        // A PING port or a credential stored in clear: the next read tries again.
        qvTrace("qvm_alrt: cannot rewrite %s", FileName.c_str());
    }
    return true;
}

// Fills the document and gives false as soon as the alerts, settings or recovery cannot be
// written. The document is then only partly filled, and the caller must not save it.
bool MonitorProfile::WriteTo(qv::ini::Document& doc) {
    // The version stored is the cartridge's own, not the one that was read, because everything
    // below is written in the current form.
    SetUInt(doc, kProfile, "MajorVersion", static_cast<uint32_t>(AlertCartridge::GetMajorVersion()));
    SetUInt(doc, kProfile, "MinorVersion", static_cast<uint32_t>(AlertCartridge::GetMinorVersion()));
    SetUInt(doc, kProfile, "RelertDelay", static_cast<uint32_t>(RelertDelay));
    SetUInt(doc, kProfile, "Relert", Relert ? 1 : 0);
    SetText(doc, kProfile, "Description", Description);
    SetText(doc, kProfile, "LogPath", LogPath);
    SetUInt(doc, kProfile, "ProfileID", ProfileID);
    if (!Alerts->Write(doc)) return false;
    if (!Settings->Write(doc)) return false;
    // Stored as 1 whatever the member says, since the recovery values are written in any case; the
    // next Read then loads them.
    SetUInt(doc, "Monitor", "HasRecovery", 1);
    if (!Recovery->Write(doc)) return false;
    WriteFileList(doc, "Alert_Pager_List", AlertPagerList);
    WriteFileList(doc, "Alert_Email_List", AlertEmailList);
    WriteFileList(doc, "Up_Dependency_List", UpDependencyList);
    WriteFileList(doc, "Down_Dependency_List", DownDependencyList);
    Schedule.save(doc, "Profile", "Schedule");
    return true;
}

bool MonitorProfile::Write(const std::string& file) {
    if (!file.empty()) FileName = qv::fs::ToSlashes(file);
    if (FileName.empty()) return false;
    Settings->FileName = FileName;
    // Tells the two failures apart: built turns false when WriteTo gives up, while a file that
    // could not be updated shows only in saved. The lambda's value also tells the update whether
    // the document is good.
    bool built = true;
    bool saved = qv::ini::Update(FileName, [&](qv::ini::Document& doc) { return built = WriteTo(doc); }, 0600);
    if (!built) qvTrace("qvm_alrt: %s not written: a credential cannot be enciphered", FileName.c_str());
    return built && saved;
}

// Moves the alerts kept inside an older profile into alert profile files of their own and lists
// those files here. It is all or nothing: on failure the new files are deleted and the lists,
// switches and version put back. With both alerts enabled it makes two files, with none it only
// writes the profile in the new form.
bool MonitorProfile::ConvertOlderForm() {
    struct Made {
        std::shared_ptr<AlertProfile> profile;
        bool email;
    };
    std::vector<Made> made;
    auto undo = [&] {
        for (const Made& m : made) m.profile->DeleteFile();
    };
    const std::string folder = ListFolder();
    for (bool email : {true, false}) {
        bool enabled = email ? Alerts->IsEmailEnabled() : Alerts->IsPagerEnabled();
        // An alert that is switched on but has no object is passed over. The cast gives both
        // branches of the inner choice one pointer type.
        if (!enabled || !(email ? static_cast<void*>(Alerts->GetEmailAlert()) : Alerts->GetPagerAlert())) continue;
        std::string path;
        if (!ClaimNumberedFile(folder, "rap", &path)) {
            undo();
            std::string text = "No alert profile file name is free in " + folder + ": " + FileName +
                               " keeps its older form and is converted at a later start.";
            qvTrace("qvm_alrt: %s", text.c_str());
            TheHostCallbacks().Message("Alert Cartridge", text.c_str(), 3);
            return false;
        }
        auto profile = std::make_shared<AlertProfile>();
        profile->FileName = path;
        AlertConfig& alerts = *profile->Alerts;
        if (email) {
            // The alert is copied, not moved, so this profile still has it if a later step fails.
            alerts.SetEmailAlert(std::make_unique<EmailAlert>(*Alerts->GetEmailAlert()));
            alerts.SetEmailEnabled(true);
        } else {
            alerts.SetPagerAlert(std::make_unique<PagerAlert>(*Alerts->GetPagerAlert()));
            alerts.SetPagerEnabled(true);
        }
        profile->SetDescription((Description + (email ? " Email Alert Profile" : " Pager Alert Profile")).c_str());
        profile->SetType(email ? "EMAIL" : "PAGER");
        // Listed before it is written, so that undo also deletes the file claimed for it when the
        // write fails.
        made.push_back(Made{profile, email});
        if (!profile->Write()) {
            undo();
            qvTrace("qvm_alrt: cannot write %s: %s keeps its older form", path.c_str(), FileName.c_str());
            return false;
        }
    }

    // The profile in its new form; given back when it cannot be written.
    const int32_t oldMinor = MinorVersion;
    const TextList oldEmail = AlertEmailList, oldPager = AlertPagerList;
    const bool emailOn = Alerts->IsEmailEnabled(), pagerOn = Alerts->IsPagerEnabled();
    for (const Made& m : made) {
        (m.email ? AlertEmailList : AlertPagerList).push_back(m.profile->FileName);
        if (m.email) {
            Alerts->SetEmailEnabled(false);
        } else {
            Alerts->SetPagerEnabled(false);
        }
    }
    // From here on the object is in the new form, and Write stores lists and switches together.
    // Until it succeeds, the file on disk is still the older one.
    MinorVersion = 2;
    if (!Write()) {
        undo();
        MinorVersion = oldMinor;
        AlertEmailList = oldEmail;
        AlertPagerList = oldPager;
        Alerts->SetEmailEnabled(emailOn);
        Alerts->SetPagerEnabled(pagerOn);
        return false;
    }
    // The cartridge hears of the new alert profiles only after the write has succeeded, since undo
    // would delete their files. Without a cartridge the files stay on disk, named in this
    // profile's lists.
    if (AlertCartridge* cartridge = TheCartridge())
        for (const Made& m : made) cartridge->AddAlertProfile(m.profile);
    return true;
}

// A failed unlink is only traced, and the scheduled events are removed all the same. They are
// looked up by FileName as stored, not by the resolved path.
void MonitorProfile::DeleteFile() {
    if (FileName.empty()) return;
    std::string path = qv::fs::ResolvePath(FileName);
    if (::unlink(path.c_str()) != 0) qvTrace("qvm_alrt: cannot delete %s", path.c_str());
    QVSCHED_DeleteScheduledEventsGivenProfile(AlertCartridge::GetCartridgeNumber(), FileName.c_str());
}

// Texts are copied to the size of each field, with "N/A" for empty ones. Handle points back to
// this profile without owning it, so the record must not be used after the profile is gone.
void MonitorProfile::FillHostRecord(PROFILE* record) const {
    if (!record) return;
    record->MajorVersion = MajorVersion;
    record->CartridgeNumber = AlertCartridge::GetCartridgeNumber();
    QVUI_BufCopy(record->Description, OrNA(Description), sizeof record->Description);
    QVUI_BufCopy(record->Host, OrNA(Settings->HostName), sizeof record->Host);
    QVUI_BufCopy(record->Detail, "N/A", sizeof record->Detail);
    QVUI_BufCopy(record->ProfileFile, OrNA(FileName), sizeof record->ProfileFile);
    for (auto& reserved : record->Reserved) reserved = 0;
    record->Handle = const_cast<MonitorProfile*>(this);
}

// The shared pointer ends with this call, so the returned record does not keep its profile alive.
// Null means no cartridge, no name or no match.
PROFILE* FindMonitorProfileByFile(const char* profileFile) {
    AlertCartridge* cartridge = TheCartridge();
    if (!cartridge || !profileFile) return nullptr;
    auto profile = cartridge->FindProfileByFile(profileFile);
    return profile ? profile->GetHostRecord() : nullptr;
}

}  // namespace qvm
