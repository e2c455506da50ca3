#include "cartridge/engine/StatusNotice.h"

#include "platform/qvui/SuiteLibrary.h"

namespace qvm {

void StatusNotice::Set(int32_t noticeKind, int32_t windowMessage, const char* profileName) {
    kind = noticeKind;
    message = windowMessage;
    QVUI_BufCopy(profile, profileName, sizeof profile);
}

}  // namespace qvm
