#include "cartridge/alerts/AlertNotices.h"

#include <mutex>

#include "platform/trace/Trace.h"

namespace qvm {

std::atomic<bool> TestCancelFlag{false};

namespace {

std::mutex g_sinkLock;
std::function<void(const AlertNoticeEvent&)> g_sink;

void Deliver(const AlertNoticeEvent& event) {
    std::function<void(const AlertNoticeEvent&)> sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkLock);
        sink = g_sink;
    }
    if (sink) {
        sink(event);
        return;
    }
    // The alert windows are not part of this build: the notice is dropped;
    // an error leaves its line in the trace.
    if (event.kind == StatusNotice::kError)
        qvTrace("qvm_alrt: alert error (%s): %s", event.profile.c_str(), event.text.c_str());
}

}  // namespace

void SendAlertNotice(AlertWindow window, const StatusNotice& notice) {
    Deliver({window, notice.message, notice.kind, 0, notice.text, notice.profile});
}

void SendAlertMessage(AlertWindow window, int32_t message, int32_t param, const std::string& text) {
    Deliver({window, message, 0, param, text, ""});
}

void SetAlertNoticeSinkForTesting(std::function<void(const AlertNoticeEvent&)> sink) {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_sink = std::move(sink);
}

}  // namespace qvm
