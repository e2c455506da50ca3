// The small exports of the host's operations: data records, profile help,
// tool bar and menu, option dialog, shut-down test, remote commands, and the
// protocol table's size and names.
#include <cstring>

#include "qv/ExportGuard.h"
#include "cartridge/alerts/AlertService.h"
#include "cartridge/dialogs/StatusPanel.h"
#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/CartridgeStrings.h"
#include "cartridge/engine/MonitorDataExchange.h"
#include "cartridge/engine/MonitorThread.h"
#include "cartridge/engine/ProtocolTable.h"
#include "cartridge/reports/ScheduleEvents.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/ui/Menu.h"
#include "qvm/Cartridge.h"

namespace {

void FillCartridgeInfo(const char* base, CARTRIDGE_INFO* info) {
    info->CartridgeNumber = qvm::AlertCartridge::GetCartridgeNumber();
    info->Flags |= 1;
    QVUI_BufCopy(info->Name, "Monitoring & Alerting", sizeof info->Name);
    QVUI_ConstructFullFilename(base, "qvm_alrt\\datfiles\\*.amp", info->ProfilePattern);
    QVUI_ConstructFullFilename(base, "qvm_alrt\\datfiles\\*.ams", info->SchedulePattern);
    QVUI_ConstructFullFilename(base, "qvm_alrt\\datfiles\\*.amr", info->MemorizedPattern);
    QVUI_ConstructFullFilename(base, "reports\\alert", info->ReportFolder);
    QVUI_BufCopy(info->ReportFilter, qvm::CartridgeString(qvm::kStrReportFilter), sizeof info->ReportFilter);
}

}  // namespace

int QVM_GetData(void* in, void* out, int code) {
    return qv::Guarded(1, [&] {
        switch (code) {
            case 5:
                if (in && out) FillCartridgeInfo(static_cast<const char*>(in), static_cast<CARTRIDGE_INFO*>(out));
                break;
            case 6:
                if (in && out && qvm::TheCartridge())
                    qvm::TheCartridge()->ReadOutsideProfile(static_cast<const char*>(in), static_cast<PROFILE*>(out));
                break;
            case 1:
            case 2:
            case 3:
            case 4:
            case 7:
            case 8:
                qvm::GetScheduleData(in, out, code);
                break;
            default:
                break;
        }
        return 1;
    });
}

char* QVM_GetProfileHelp(unsigned long, unsigned long) {
    // The host keeps the text: it lives in a buffer of its own.
    static char help[512];
    return qv::Guarded(static_cast<char*>(nullptr), [] {
        QVUI_BufCopy(help, qvm::CartridgeString(qvm::kStrDescription), sizeof help);
        return help;
    });
}

int* QVM_GetCoolbarButtonList(void) {
    static int buttons[] = {5000, 5030, 5090, 19100, 5040, 5050, 5060, 19100, 5070, 5100, 0};
    return qv::Guarded(buttons, [] { return buttons; });
}

void PSL_INITMENU_ADD(void*, void* menu, int a, int b, int) {
    qv::Guarded([&] {
        if (a == 1 || (a == 0 && b == 0)) DeleteMenu(menu, 5010, MF_BYCOMMAND);
    });
}

void PSL_INITMENU_MODIFY(void*, void*, int, int, int) {
    qv::Guarded([] {});  // nothing to change in the host's menu
}

void QVM_CloseOptionDialog(int) {
    qv::Guarded([] {});  // the option pages are not open outside the host's sheets
}

int QVM_IsShutDownOK(void) {
    return qv::Guarded(1, [] { return 1; });
}

int QVM_OnRemoteCommand(char*, void*) {
    return qv::Guarded(1, [] { return 1; });
}

int QVM_StartService(void) {
    return qv::Guarded(0, [] {
        qvm::AlertCartridge* cartridge = qvm::TheCartridge();
        if (!cartridge) return 0;
        // The alert windows and queues first: the monitor's first alerts go
        // into the queues, whose deliveries report to the windows.
        cartridge->CreateAlertWindows();
        qvm::StartAlertService();
        qvm::StartMonitorThread();
        cartridge->IsMonitorProcess = true;
        // Other processes of the suite ask this one for the live status.
        qvm::StartMonitorDataServer();
        return 1;
    });
}

unsigned long QVM_ShutDown(void) {
    return qv::Guarded(1ul, [] {
        qvm::DestroyStatusPanel();
        qvm::StopMonitorDataServer();
        qvm::StopMonitoring();
        qvm::StopAlertService();
        return 1ul;
    });
}

int GetProtocolCount(void) {
    return qv::Guarded(0, [] { return qvm::GetProtocolCount(); });
}

const char* GetProtocolName(int type) {
    return qv::Guarded(static_cast<const char*>(nullptr), [&] { return qvm::GetProtocolName(type); });
}
