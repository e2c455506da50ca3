// The exported life-cycle functions of the engine (include/zanthor/Engine.h):
// each checks its arguments and calls the library's Engine. No exception
// leaves an export.
#include <cstring>

#include "foundation/Engine.h"
#include "foundation/Flavor.h"
#include "foundation/MailSettings.h"
#include "foundation/UtilityHooks.h"
#include "qv/ExportGuard.h"

namespace {

using zan::Engine;
using zan::TheEngine;
using zan::kFailure16;

// At most size - 1 bytes are copied, then a NUL: "Common" with size 4 becomes "Com". The early
// return for size 0 also keeps size - 1 from wrapping round to a huge count.
void CopyText(const std::string& text, char* out, uint32_t size) {
    if (!out || size == 0) return;
    size_t count = std::min<size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
}

}  // namespace

uint16_t ZAN_InitApplicationPath(const char* path) {
    return qv::Guarded(0, [&] { return TheEngine().InitApplicationPath(path); });
}

uint16_t ZAN_NotifyIniFileChanged(int32_t) {
    qv::Guarded([] { TheEngine().NotifyIniFileChanged(); });
    return 0;
}

uint16_t ZAN_Register(const char* dataFolder, uint16_t identifier, uint16_t tag, ZAN_IdleFn idle, int32_t* netResult,
                      const char* stringFile, int32_t /*reserved*/, void* impersonationToken,
                      ZAN_DisplayReportErrorFn displayError) {
    return qv::Guarded(kFailure16, [&] {
        // A throw in here, while args is filled or in Register itself, is answered with
        // kFailure16.
        zan::Registration args;
        args.dataFolder = dataFolder;
        args.identifier = identifier;
        args.tag = tag;
        args.idle = idle;
        args.netResult = netResult;
        args.stringFile = stringFile;
        args.impersonationToken = impersonationToken;
        args.displayError = displayError;
        return TheEngine().Register(args);
    });
}

void ZAN_DeRegister(uint32_t slot) {
    qv::Guarded([&] { TheEngine().DeRegister(slot); });
}

uint16_t ACP_Register(uint16_t /*ignored*/, ZAN_IdleFn idle, int32_t* netResult) {
    return qv::Guarded(kFailure16, [&] { return TheEngine().AcpRegister(idle, netResult); });
}

uint16_t ACP_DeRegister(int32_t /*ignored*/) {
    qv::Guarded([] { TheEngine().AcpDeRegister(); });
    return 0;
}

// Answers the window just passed in, not the one it replaces, even when the engine call threw.
void* ZAN_SetProgressHWND(void* window) {
    qv::Guarded([&] { TheEngine().SetProgressWindow(window); });
    return window;
}

int32_t* ZAN_SetCancelBOOL(int32_t* flag) {
    qv::Guarded([&] { TheEngine().SetCancelFlag(flag); });
    return flag;
}

#if !ZAN_FLAVOR_STREAM
int32_t* ZAN_GetCancelBOOL(void) {
    return qv::Guarded(nullptr, [] { return TheEngine().CancelFlag(); });
}
#endif

int32_t ZAN_AbortRealtimeAnalysis(ZAN_AbortDoneFn done) {
    return qv::Guarded(0, [&] { return TheEngine().AbortRealtimeAnalysis(done); });
}

// Reads the old hook before overwriting it, so that a caller can put it back later. A null answer
// means no hook was set or the call threw.
ZAN_AskYesNoFn ZAN_SetAskYesNo(ZAN_AskYesNoFn ask) {
    return qv::Guarded(static_cast<ZAN_AskYesNoFn>(nullptr), [&] {
        auto& hooks = zan::TheEngine().Utilities();
        ZAN_AskYesNoFn previous = hooks.askYesNo;
        hooks.askYesNo = ask;
        return previous;
    });
}

// A caller can list the settings by counting index up from 0 until the answer is 0. The list is
// built anew on each call.
int32_t ZAN_GetEngineSetting(uint32_t index, char* name, uint32_t nameSize, char* value, uint32_t valueSize) {
    return qv::Guarded(0, [&] {
        const Engine& engine = TheEngine();
        auto settings = zan::DescribeSettings(engine.Settings(), engine.Dates());
        // Mail settings are appended, so the engine's own keep their positions: with 10 of those,
        // index 10 is the first mail setting.
        if constexpr (zan::Flavor::kStream) {
            auto mail = zan::DescribeMailSettings(zan::TheMailSettings());
            settings.insert(settings.end(), mail.begin(), mail.end());
        }
        if (index >= settings.size()) return 0;
        // Either buffer may be null or of size 0 to ask for the other alone; a text cut short
        // still answers 1.
        CopyText(settings[index].first, name, nameSize);
        CopyText(settings[index].second, value, valueSize);
        return 1;
    });
}
