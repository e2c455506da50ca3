#include "cartridge/engine/AlertCartridge.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "cartridge/engine/CartridgeStrings.h"
#include "cartridge/engine/IniValues.h"
#include "cartridge/engine/ProtocolTable.h"
#include "platform/fs/Path.h"
#include "platform/ini/IniDocument.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

std::unique_ptr<AlertCartridge> g_cartridge;

bool EndsWithNoCase(const char* name, const char* suffix) {
    size_t n = std::strlen(name), m = std::strlen(suffix);
    return n >= m && ::strcasecmp(name + n - m, suffix) == 0;
}

// Deletes the files of folder whose names end with suffix (any case).
void DeleteFilesEndingWith(const std::string& folder, const char* suffix) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || !EndsWithNoCase(entry->d_name, suffix)) continue;
        std::string path = folder + entry->d_name;
        if (::unlink(path.c_str()) != 0) qvTrace("qvm_alrt: cannot delete %s", path.c_str());
    }
    ::closedir(dir);
}

}  // namespace

std::string EnsureFolder(const std::string& parent, const std::string& name) {
    std::string path = qv::fs::ResolvePath(parent + name);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) ::mkdir(path.c_str(), 0755);
    if (path.back() != '/') path += '/';
    return path;
}

AlertCartridge::AlertCartridge() = default;

AlertCartridge::~AlertCartridge() = default;

const char* AlertCartridge::GetDescription() { return CartridgeString(kStrDescription); }

bool AlertCartridge::Init() {
    char folder[QVUI_MAX_PATH];
    QVUI_GetLocalDirectory(nullptr, folder);
    if (!folder[0]) return false;
    installFolder_ = folder;

    cartridgeFolder_ = EnsureFolder(installFolder_, "qvm_alrt");
    iniPath_ = qv::fs::ResolvePath(cartridgeFolder_ + "qvm_alrt.ini");
    if (!qv::fs::Exists(iniPath_)) {
        qv::ini::Update(iniPath_, [](qv::ini::Document& doc) {
            SetText(doc, "General", "DefaultAlertWave", "alarm.wav");
            SetUInt(doc, "General", "AlertRetryCount", 3);
            SetUInt(doc, "General", "GenerateStartupAlerts", 1);
            return true;
        });
    }
    iniFile_.Open(iniPath_);

    LoadProtocolTable(qv::fs::ResolvePath(cartridgeFolder_ + "rivid.ini"));

    datFolder_ = EnsureFolder(cartridgeFolder_, "datfiles");

    queueFolder_ = EnsureFolder(cartridgeFolder_, "queue");
    stateFolder_ = EnsureFolder(cartridgeFolder_, "state");
    helpFile_ = installFolder_ + "help/english/qvm_alrt.hlp";

    DeleteFilesEndingWith(queueFolder_, ".aap");

    qv::ini::Document ini;
    qv::ini::LoadFile(iniPath_, &ini);
    AlertRetryCount = GetInt(ini, "General", "AlertRetryCount", 3);
    GenerateStartupAlerts = GetInt(ini, "General", "GenerateStartupAlerts", 1) != 0;
    IsMonitorProcess = false;
    return true;
}

AlertCartridge* TheCartridge() { return g_cartridge.get(); }

void SetTheCartridge(std::unique_ptr<AlertCartridge> cartridge) { g_cartridge = std::move(cartridge); }

}  // namespace qvm
