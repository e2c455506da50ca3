// The cartridge's modeless alert windows: the Alert Errors window and the
// status list window, made hidden on the user-interface thread when
// monitoring starts and kept until the cartridge goes.
#include "cartridge/alerts/AlertNotices.h"
#include "cartridge/dialogs/AlertErrorsDialog.h"
#include "cartridge/dialogs/RebootWarningDialog.h"
#include "cartridge/dialogs/StatusListDialog.h"
#include "cartridge/engine/AlertCartridge.h"
#include "platform/ui/Ui.h"

namespace qvm {
namespace {

struct AlertWindows {
    explicit AlertWindows(qv::ui::Ui& ui) : owner(ui) {}
    qv::ui::Window owner;
    AlertErrorsDialog errors;
    StatusListDialog statusList;
    RebootWarningDialog rebootWarning;
};

std::unique_ptr<AlertWindows>& Windows() {
    // Made after the Ui, so that it goes before it.
    qv::ui::TheUi();
    static std::unique_ptr<AlertWindows> windows;
    return windows;
}

}  // namespace

void AlertCartridge::CreateAlertWindows() {
    SetAlertWindow(AlertWindow::kTestStatus, {});
    std::unique_ptr<AlertWindows>& windows = Windows();
    if (windows) return;
    windows = std::make_unique<AlertWindows>(qv::ui::TheUi());
    for (qv::ui::Dialog* d : {static_cast<qv::ui::Dialog*>(&windows->errors), static_cast<qv::ui::Dialog*>(&windows->statusList),
                              static_cast<qv::ui::Dialog*>(&windows->rebootWarning)}) {
        d->ShowWindow(false);
        d->Create(&windows->owner);
    }
    SetAlertWindow(AlertWindow::kAlertErrors, windows->errors.handle());
    SetAlertWindow(AlertWindow::kStatusList, windows->statusList.handle());
    RebootWarningDialog* warning = &windows->rebootWarning;
    SetRebootWarningHooks({[warning](const LocalRebootRequest& request) { return warning->PostRequest(request); },
                           [warning] { return warning->counting(); }});
}

void AlertCartridge::DestroyAlertWindows() {
    SetAlertWindow(AlertWindow::kAlertErrors, {});
    SetAlertWindow(AlertWindow::kStatusList, {});
    SetRebootWarningHooks({});
    std::unique_ptr<AlertWindows>& windows = Windows();
    if (!windows) return;
    windows->rebootWarning.Destroy();
    windows->errors.Destroy();
    windows->statusList.Destroy();
    windows.reset();
}

}  // namespace qvm
