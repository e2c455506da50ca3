#include "cartridge/reports/ReportMutex.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <mutex>

#include "cartridge/reports/ReportMessages.h"
#include "platform/sync/Mutex.h"

namespace qvm {
namespace {

constexpr uint32_t kSliceMs = 50;
constexpr const char* kName = "AlertReportMutex";

std::atomic<bool> gBackgroundRunning{false};
std::mutex gHandleLock;
// One handle per lock folder: a process attached to another suite folder
// later shares that folder's mutex, not the first one's.
std::map<std::string, std::unique_ptr<qv::sync::Mutex>> gReportMutexes;

std::function<void()>& Pump() {
    static std::function<void()> pump;
    return pump;
}

qv::sync::Mutex* ReportMutexHandle() {
    std::lock_guard<std::mutex> lock(gHandleLock);
    auto& slot = gReportMutexes[qv::sync::LockFilePath(kName)];
    if (!slot) {
        auto mutex = std::make_unique<qv::sync::Mutex>(kName);
        if (!mutex->ok()) return nullptr;
        slot = std::move(mutex);
    }
    return slot.get();
}

}  // namespace

int CreateReportMutex(void* window, ReportContext* context) {
    const bool background = context && context->Background;
    // Set before waiting: a second automatic report is skipped, even one
    // that asks while the first still waits for a foreground report.
    if (background && gBackgroundRunning.exchange(true)) return 0;
    qv::sync::Mutex* mutex = ReportMutexHandle();
    if (!mutex) {
        if (background) gBackgroundRunning.store(false);
        ShowReportMessage(window, context ? context->LogToScheduler : 0, context ? context->SchedulerLog : "",
                          "Error:Unable to create a mutex object.");
        return 0;
    }
    for (;;) {
        const uint32_t got = mutex->Wait(kSliceMs);
        if (got == qv::sync::kWaitObject0) break;
        if (got != qv::sync::kWaitTimeout) {
            if (background) gBackgroundRunning.store(false);
            return 0;
        }
        if (const auto& pump = Pump()) pump();
    }
    return 1;
}

void ReleaseReportMutex(ReportContext* context) {
    if (qv::sync::Mutex* mutex = ReportMutexHandle()) mutex->Release();
    if (context && context->Background) gBackgroundRunning.store(false);
}

bool BackgroundReportRunning() { return gBackgroundRunning.load(); }

void SetReportPump(std::function<void()> pump) { Pump() = std::move(pump); }

}  // namespace qvm
