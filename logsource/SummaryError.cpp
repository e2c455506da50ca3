/*
 * Keeps one error text in the engine's state; the setters replace it, and the export copies it
 * into the host's buffer.
 */
#include "logsource/SummaryError.h"

#include <algorithm>
#include <cstring>

#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "qv/ExportGuard.h"
#include "zanthor/Network.h"

ZAN_NAMESPACE_BEGIN

namespace {

struct SummaryErrorState {
    std::string text;
};

std::string& Text() { return TheEngine().State<SummaryErrorState>().text; }

}  // namespace

void SetSummaryErrorText(const std::string& text) {
    std::string& kept = Text();
    kept.assign(text, 0, std::min<size_t>(text.size(), ZAN_SUMMARY_ERROR_SIZE - 1));
}

void SetSummaryErrorTextId(uint16_t id) { SetSummaryErrorText(LoadResourceString(id)); }

void ClearSummaryError() { Text().clear(); }

const std::string& LastSummaryError() { return Text(); }

ZAN_NAMESPACE_END

void ZAN_GetSummaryErrMsg(char* out) {
    if (!out) return;
    // Emptied before the guarded part, so an exception there still leaves the host a terminated
    // string. out needs room for ZAN_SUMMARY_ERROR_SIZE bytes, the closing zero included.
    out[0] = '\0';
    qv::Guarded([&] {
        const std::string& text = zan::LastSummaryError();
        size_t n = std::min<size_t>(text.size(), ZAN_SUMMARY_ERROR_SIZE - 1);
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    });
}
