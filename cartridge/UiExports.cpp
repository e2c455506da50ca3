// The C interface of the cartridge's windows (include/qvm/UiPresenter.h):
// the host's presenter shows the cartridge's dialogs through these calls.
#include "qv/ExportGuard.h"
#include "platform/ui/CallbackPresenter.h"
#include "platform/ui/Ui.h"
#include "qvm/UiPresenter.h"

// Like the other three calls here, this one works on the object that TheUi() returns.
QV_API int32_t QVUI_SetPresenter(const QVUI_PresenterCallbacks* callbacks) {
    return qv::Guarded(0, [&] { return qv::ui::SetCallbackPresenter(qv::ui::TheUi(), callbacks); });
}

QV_API int32_t QVUI_DescribeWindow(uint32_t window, int32_t json, char* out, uint32_t size) {
    // Done ahead of the guarded call, so out holds an empty string even if that call writes
    // nothing. With size 0 there is no room for the terminator, so nothing is written.
    if (out && size) out[0] = '\0';
    return qv::Guarded(-1, [&] { return qv::ui::DescribeWindowInto(qv::ui::TheUi(), window, json != 0, out, size); });
}

QV_API int32_t QVUI_PostInput(uint32_t window, int32_t control, const char* action, const char* value) {
    return qv::Guarded(0, [&] { return qv::ui::PostWindowInput(qv::ui::TheUi(), window, control, action, value); });
}

QV_API int32_t QVUI_Pump(int32_t timeoutMs) {
    return qv::Guarded(0, [&] { return qv::ui::PumpUi(qv::ui::TheUi(), timeoutMs); });
}
