// quorvane monitor run --app DIR [--seconds N] [--events]
//
// Runs the monitor in this process as the host application does: attaches
// the cartridge, supplies callback 14, starts monitoring (QVM_StartService)
// and prints one line per changed profile: the time of day and the profile's
// row of the host's list (QVM_GetMainListText). Ctrl-C, SIGTERM or the end of
// --seconds stops it (QVM_ShutDown, which returns once every thread of the
// monitor has ended) and detaches the cartridge. With --events a changed
// profile whose last event (time, name, message) differs from the one shown
// before also gets an event line. This thread is the cartridge's
// user-interface thread while the monitor runs: it pumps the cartridge's
// windows, and each new row of the Alert Errors window is printed as
// "[Alert Errors] hh:mm:ss | profile | type | status". Once a minute it
// plays the host's scheduler: every scheduled report that is due is started
// (host/MonitorSchedules.h).
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/CartridgeSession.h"
#include "host/MonitorCommand.h"
#include "host/MonitorSchedules.h"
#include "host/WebDialogPage.h"
#include "qvm/Cartridge.h"
#include "qvm/UiPresenter.h"

namespace quorvane {
namespace {

constexpr size_t kLineSize = 1024;

// What the callback needs, set while the run lasts.
struct RunState {
    std::mutex lock;
    decltype(&QVM_FindProfile) find = nullptr;
    decltype(&QVM_GetMainListText) listText = nullptr;
    decltype(&QVM_GetProfileEvent) event = nullptr;  // set with --events
    std::unordered_map<void*, std::string> lastEvent;
    std::unordered_map<void*, PROFILE*> byHandle;
};
RunState g_run;

// Fills byHandle from the cartridge's enumeration (the caller holds lock).
void EnumerateLocked() {
    PROFILE* previous = nullptr;
    for (;;) {
        PROFILE* record = nullptr;
        if (g_run.find(nullptr, previous, nullptr, &record) != 1 || !record) break;
        g_run.byHandle[record->Handle] = record;
        previous = record;
    }
}

// A text on one line: line ends and tabs become visible escapes.
std::string OneLine(const char* text) {
    std::string line;
    for (const char* p = text; *p; ++p) {
        if (*p == '\r') line += "\\r";
        else if (*p == '\n') line += "\\n";
        else if (*p == '\t') line += "\\t";
        else line += *p;
    }
    return line;
}

std::string Row(const char* text) {
    std::string row;
    for (const char* p = text; *p; ++p) row += *p == '\t' ? std::string(" | ") : std::string(1, *p);
    return row;
}

// Host callback 14, called from the monitor's threads (never two at once).
void ProfileChanged(void* handle) {
    std::lock_guard<std::mutex> lock(g_run.lock);
    if (!g_run.find || !g_run.listText) return;
    auto it = g_run.byHandle.find(handle);
    if (it == g_run.byHandle.end()) {
        EnumerateLocked();  // a profile added since the start
        it = g_run.byHandle.find(handle);
        if (it == g_run.byHandle.end()) return;
    }
    char line[kLineSize];
    g_run.listText(it->second, line, sizeof line);
    time_t now = std::time(nullptr);
    struct tm local {};
    char clock[16] = "--:--:--";
    if (::localtime_r(&now, &local)) std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    std::printf("%s  %s\n", clock, Row(line).c_str());
    PROFILE_EVENT event;
    if (g_run.event && g_run.event(it->second, &event) == 1 && event.EventText[0]) {
        char when[32] = "";
        time_t at = event.EventTime;
        struct tm eventTime {};
        if (::localtime_r(&at, &eventTime)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &eventTime);
        const std::string text = std::string(when) + " | " + OneLine(event.EventText) + " | " + OneLine(event.EventMessage);
        std::string& last = g_run.lastEvent[handle];
        if (text != last) {
            last = text;
            std::printf("%s  event: %s\n", clock, text.c_str());
        }
    }
    std::fflush(stdout);
}

// The rows of the Alert Errors window printed so far (the window's own
// thread, this one, is the only one that touches it).
struct AlertErrorRows {
    decltype(&QVUI_DescribeWindow) describe = nullptr;
    size_t printed = 0;
} g_errors;

constexpr int kAlertErrorsDialog = 143;
constexpr int kAlertErrorsList = 1157;

// A window of the cartridge changed: new rows of the Alert Errors window are
// printed (after Clear Display the count starts again).
void WindowChanged(void*, uint32_t window) {
    if (!g_errors.describe) return;
    std::vector<char> json(1 << 16);
    int32_t length = g_errors.describe(window, 1, json.data(), static_cast<uint32_t>(json.size()));
    if (length >= static_cast<int32_t>(json.size())) {
        json.resize(static_cast<size_t>(length) + 1);
        length = g_errors.describe(window, 1, json.data(), static_cast<uint32_t>(json.size()));
    }
    if (length < 0) return;
    const std::optional<WebWindow> w = ReadWindow(json.data());
    if (!w || w->resource != kAlertErrorsDialog) return;
    const WebControl* list = w->Control(kAlertErrorsList);
    if (!list) return;
    if (list->items.size() < g_errors.printed) g_errors.printed = 0;
    for (size_t i = g_errors.printed; i < list->items.size(); ++i) {
        std::string row;
        for (const std::string& cell : list->items[i].cells) row += (row.empty() ? "" : " | ") + OneLine(cell.c_str());
        std::printf("[Alert Errors] %s\n", row.c_str());
    }
    g_errors.printed = list->items.size();
    std::fflush(stdout);
}

bool Seconds(const std::string& text, long* value) {
    if (text.empty()) return true;
    char* end = nullptr;
    errno = 0;
    *value = std::strtol(text.c_str(), &end, 10);
    return *end == '\0' && errno == 0 && *value > 0;
}

int RunMonitor(const std::vector<std::string>& arguments) {
    CommandLine line;
    long seconds = 0;
    if (!ReadMonitorLine(arguments, {"--app", "--seconds", "--events"}, &line) ||
        !Seconds(line.Value("--seconds"), &seconds) || !line.arguments().empty() || line.Value("--app").empty())
        return MonitorUsageError("run");
    const std::string app = line.Value("--app");
    const bool events = line.Has("--events");

    // The monitor's threads inherit this mask: the signals reach only the
    // wait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previousMask);

    int status = 0;
    {
        auto session = OpenCartridge("run", app);
        if (!session) {
            pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
            return 1;
        }
        auto start = session->Operation<decltype(&QVM_StartService)>(32);
        auto shutDown = session->Operation<decltype(&QVM_ShutDown)>(14);
        {
            std::lock_guard<std::mutex> lock(g_run.lock);
            g_run.find = session->Operation<decltype(&QVM_FindProfile)>(5);
            g_run.listText = session->Operation<decltype(&QVM_GetMainListText)>(29);
            g_run.event = events ? session->library()->QVM_GetProfileEvent : nullptr;
            g_run.byHandle.clear();
            g_run.lastEvent.clear();
            if (g_run.find) EnumerateLocked();
        }
        if (!start || !shutDown || !g_run.find || !g_run.listText) {
            std::fprintf(stderr, "quorvane monitor run: the cartridge does not offer monitoring\n");
            status = 1;
        } else {
            session->library()->SupplyCallback(HOST_CALLBACK_PROFILE_CHANGED,
                                                reinterpret_cast<void*>(&ProfileChanged));
            // This thread is the cartridge's user-interface thread: its
            // windows report through the presenter while the wait pumps.
            auto pump = session->library()->QVUI_Pump;
            auto setPresenter = session->library()->QVUI_SetPresenter;
            g_errors.describe = session->library()->QVUI_DescribeWindow;
            g_errors.printed = 0;
            QVUI_PresenterCallbacks callbacks{};
            callbacks.opened = &WindowChanged;
            callbacks.changed = &WindowChanged;
            if (pump) pump(0);
            if (setPresenter && g_errors.describe) setPresenter(&callbacks);
            size_t count;
            {
                std::lock_guard<std::mutex> lock(g_run.lock);
                count = g_run.byHandle.size();
            }
            if (start() != 1) {
                std::fprintf(stderr, "quorvane monitor run: the monitor did not start\n");
                status = 1;
            } else {
                std::fprintf(stderr, "quorvane monitor run: monitoring %zu profile%s%s\n", count,
                             count == 1 ? "" : "s", seconds ? "" : " (Ctrl-C stops)");
                int signal = 0;
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
                // The scheduler's look at the scheduled reports, once a minute.
                auto nextLook = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                for (;;) {
                    if (std::chrono::steady_clock::now() >= nextLook) {
                        nextLook += std::chrono::minutes(1);
                        RunDueSchedules(*session, app, static_cast<long long>(std::time(nullptr)),
                                        setPresenter && g_errors.describe ? &callbacks : nullptr);
                    }
                    // The cartridge's windows are served between looks at
                    // the signals (a pump returns early when something came).
                    if (pump) pump(200);
                    timespec wait{0, pump ? 0 : 200 * 1000 * 1000};
                    signal = sigtimedwait(&stopSignals, nullptr, &wait);
                    if (signal > 0) break;
                    if (seconds > 0 && std::chrono::steady_clock::now() >= end) break;
                }
                if (signal < 0) signal = 0;
                shutDown();
                if (setPresenter) setPresenter(nullptr);
                g_errors.describe = nullptr;
                std::fprintf(stderr, "quorvane monitor run: stopped%s\n",
                             signal == SIGINT ? " (interrupted)" : signal == SIGTERM ? " (terminated)" : "");
            }
        }
        std::lock_guard<std::mutex> lock(g_run.lock);
        g_run.find = nullptr;
        g_run.listText = nullptr;
        g_run.event = nullptr;
        g_run.byHandle.clear();
        g_run.lastEvent.clear();
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return status;
}

QUORVANE_MONITOR_COMMAND("run", "--app DIR [--seconds N] [--events]",
                         "run the monitor: poll every profile, print each change (and with --events each new "
                         "event), stop on Ctrl-C or after N seconds",
                         RunMonitor);

}  // namespace
}  // namespace quorvane
