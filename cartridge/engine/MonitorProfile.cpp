#include "cartridge/engine/MonitorProfile.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/IniValues.h"
#include "platform/fs/Path.h"
#include "platform/ini/IniDocument.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

constexpr const char* kProfile = "Profile";

const char* OrNA(const std::string& text) { return text.empty() ? "N/A" : text.c_str(); }

}  // namespace

uint64_t MonotonicMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t MonitorProfile::StampProfileID() {
    using namespace std::chrono;
    // 100-nanosecond units since 1601: the Unix epoch lies 11644473600 s later.
    uint64_t units = static_cast<uint64_t>(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count()) / 100 +
                     116444736000000000ull;
    return static_cast<uint32_t>(units);
}

MonitorProfile::MonitorProfile(const std::string& file)
    : Settings(std::make_unique<MonitorSettings>()),
      ProfileID(StampProfileID()),
      MajorVersion(AlertCartridge::GetMajorVersion()),
      MinorVersion(AlertCartridge::GetMinorVersion()),
      NotifiedTick(MonotonicMs()) {
    if (!file.empty()) Read(file);
}

MonitorProfile::~MonitorProfile() = default;

void MonitorProfile::Reset() {
    Description.clear();
    LogPath.clear();
    MajorVersion = 1;
    MinorVersion = 2;
    Settings = std::make_unique<MonitorSettings>();
}

void MonitorProfile::SetDescription(const char* text) {
    if (!text || !*text) return;
    Description = std::string(text).substr(0, kDescriptionLength);
}

std::string MonitorProfile::ListFolder() const {
    if (const AlertCartridge* cartridge = TheCartridge()) return cartridge->GetDatFolder();
    return qv::fs::FolderOf(FileName);
}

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
    if (!id.empty()) ProfileID = static_cast<uint32_t>(std::strtoul(id.c_str(), nullptr, 10));

    bool rewriteSettings = false;
    if (MinorVersion == 0) {
        Settings->ReadVersion0(doc);
    } else {
        Settings->Read(doc, &rewriteSettings);
    }
    Settings->FileName = FileName;
    if (MinorVersion != 0 && MinorVersion != 1) {
        RelertDelay = GetInt(doc, kProfile, "RelertDelay", 15);
        Relert = GetInt(doc, kProfile, "Relert", 0) != 0;
        const std::string folder = ListFolder();
        AlertPagerList = ReadFileList(doc, "Alert_Pager_List", folder);
        AlertEmailList = ReadFileList(doc, "Alert_Email_List", folder);
        UpDependencyList = ReadFileList(doc, "Up_Dependency_List", folder);
        DownDependencyList = ReadFileList(doc, "Down_Dependency_List", folder);
        Schedule.load(doc, "Profile", "Schedule");
    }
    HasRecovery = GetInt(doc, "Monitor", "HasRecovery", 0);
    if (rewriteSettings && !Settings->Write(FileName))
        qvTrace("qvm_alrt: cannot rewrite the settings of %s", FileName.c_str());
    return true;
}

void MonitorProfile::DeleteFile() {
    if (FileName.empty()) return;
    std::string path = qv::fs::ResolvePath(FileName);
    if (::unlink(path.c_str()) != 0) qvTrace("qvm_alrt: cannot delete %s", path.c_str());
    QVSCHED_DeleteScheduledEventsGivenProfile(AlertCartridge::GetCartridgeNumber(), FileName.c_str());
}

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

PROFILE* FindMonitorProfileByFile(const char* profileFile) {
    AlertCartridge* cartridge = TheCartridge();
    if (!cartridge || !profileFile) return nullptr;
    auto profile = cartridge->FindProfileByFile(profileFile);
    return profile ? profile->GetHostRecord() : nullptr;
}

}  // namespace qvm
