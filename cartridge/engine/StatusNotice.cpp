#include "cartridge/engine/StatusNotice.h"

#include "platform/qvui/SuiteLibrary.h"

namespace qvm {

void StatusNotice::Set(int32_t noticeKind, int32_t windowMessage, const char* profileName) {
    kind = noticeKind;
    message = windowMessage;
    QVUI_BufCopy(profile, profileName, sizeof profile);
}

bool StatusNotice::Send(qv::eventloop::TargetHandle window, int waitMs) const {
    if (!window) return false;
    return qv::eventloop::TheEventLoop().SendTo(window, static_cast<uint32_t>(message), 0,
                                                reinterpret_cast<intptr_t>(this), nullptr, waitMs);
}

}  // namespace qvm
