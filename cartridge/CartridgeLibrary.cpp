// Attaching the library to a suite folder and detaching it: what the
// library's load and unload did on the old platform, done by two exports that
// the host calls right after dlopen and before dlclose (nothing runs in a
// static constructor).
#include <sys/stat.h>

#include <memory>
#include <string>

#include "qv/ExportGuard.h"
#include "cartridge/reports/ScheduleEvents.h"
#include "cartridge/alerts/AlertService.h"
#include "cartridge/dialogs/StatusPanel.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/CartridgeStrings.h"
#include "cartridge/engine/HostCallbacks.h"
#include "cartridge/engine/MonitorDataExchange.h"
#include "cartridge/engine/MonitorThread.h"
#include "cartridge/engine/OdbcProbe.h"
#include "cartridge/engine/PingProbe.h"
#include "cartridge/engine/ProtocolTable.h"
#include "cartridge/engine/SnmpProbe.h"
#include "cartridge/reports/BackgroundReport.h"
#include "platform/fs/Path.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/sync/Mutex.h"
#include "qvm/Cartridge.h"

namespace {

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int QVM_AttachLibrary(const char* installFolder) {
    return qv::Guarded(0, [&] {
        if (qvm::TheCartridge() || !installFolder || !*installFolder) return 0;
        std::string folder = qv::fs::ToSlashes(installFolder);
        if (folder.back() != '/') folder += '/';
        if (folder.size() >= QVUI_MAX_PATH - 40 || !IsFolder(folder)) return 0;
        QVUI_Register(0);
        QVUI_SetLocalDirectory(folder.c_str());
        qvm::RegisterCartridgeStrings();
        qv::sync::SetLockFolder(folder + "run/");
        qvm::BindIcmp();
        qvm::BindSnmpLibraries();
        qvm::LoadOdbcLibrary();
        // The cartridge is reachable while it starts: reading older profiles
        // makes named alert profiles in its lists.
        qvm::SetTheCartridge(std::make_unique<qvm::AlertCartridge>());
        // The monitor's workers run the automatic report through this.
        qvm::SetAutoReport([] { qvm::RunBackgroundReport(1, nullptr); });
        if (!qvm::TheCartridge()->Init()) {
            qvm::SetTheCartridge(nullptr);
            qvm::UnbindIcmp();
            qvm::ReleaseSnmpLibraries();
            qvm::FreeOdbcLibrary();
            qvm::FreeProtocolTable();
            QVUI_Unregister();
            return 0;
        }
        return 1;
    });
}

void QVM_DetachLibrary(void) {
    qv::Guarded([] {
        if (!qvm::TheCartridge()) return;
        qvm::DestroyStatusPanel();
        // No thread of the monitor may outlive the objects it works on.
        qvm::StopMonitorDataServer();
        qvm::StopMonitoring();
        qvm::StopAlertService();
        QVUI_Unregister();
        qvm::UnbindIcmp();
        // The trap listener walks the cartridge's records: it ends first.
        qvm::ReleaseSnmpLibraries();
        qvm::FreeOdbcLibrary();
        qvm::FreeScheduleEvents();
        qvm::SetTheCartridge(nullptr);
        qvm::FreeProtocolTable();
        qvm::TheHostCallbacks().Clear();
    });
}
