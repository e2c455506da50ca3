// quorvane monitor schedules --app DIR
// quorvane monitor report --app DIR --schedule FILE [--mode 0|1|3]
//
// The host's scheduler of the monitoring cartridge's reports. "schedules"
// enumerates the schedule files (PSL_FindScheduledEvent) and prints each
// with its profile, memorized report (QVM_GetData code 1), destination, start
// time and repeat interval. "report" starts one schedule
// (PSL_StartScheduledEvent, mode 0 unless given): the Generate Summary
// dialog's progress is printed as it changes, then the lines the run added
// to the scheduler's log, where a scheduled run's messages go. "monitor run"
// plays the scheduler too (RunDueSchedules): once a minute it starts every
// schedule whose time has come, keeping the last run of each in
// "qvm_alrt/schedule-runs.ini" (the .AMS files' unused bytes are the
// host's). FTP passwords are never printed.
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/CartridgeSession.h"
#include "host/ChannelScript.h"
#include "host/MonitorCommand.h"
#include "host/MonitorSchedules.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "qvm/Cartridge.h"
#include "platform/ui/ScriptPresenter.h"
#include "qvm/UiPresenter.h"

namespace quorvane {
namespace {

const char* const kUnits[] = {"minute(s)", "hour(s)", "day(s)", "week(s)", "month(s)"};

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string LocalTimeText(long long time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return "?";
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%d %H:%M", &tm);
    return out;
}

// The text of a control in a window's dump line "    ID KIND "TEXT" ...".
std::string ControlText(const std::string& dump, int id) {
    const std::string key = std::to_string(id) + " ";
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        const size_t open = line.find('"', start);
        const size_t close = line.rfind('"');
        if (open == std::string::npos || close <= open) return "";
        return line.substr(open + 1, close - open - 1);
    }
    return "";
}

// Prints the Generate Summary dialog's status as it changes: a new phase
// at once, the count within a phase at most once a second.
struct ProgressPrinter {
    decltype(&QVUI_DescribeWindow) describe = nullptr;
    std::string last, lastPhase;
    std::chrono::steady_clock::time_point printed{};
};
ProgressPrinter g_progress;

void ProgressChanged(void*, uint32_t window) {
    if (!g_progress.describe) return;
    std::vector<char> text(16384);
    if (g_progress.describe(window, 0, text.data(), static_cast<uint32_t>(text.size())) < 0) return;
    const std::string dump(text.data());
    if (dump.find("dialog 30000") == std::string::npos && dump.find("\"Generate Summary\"") == std::string::npos) return;
    std::string status = ControlText(dump, 30004);
    if (status.empty()) status = ControlText(dump, 30003);
    if (status.empty() || status == g_progress.last) return;
    std::string phase;
    for (char c : status)
        if (c < '0' || c > '9') phase += c;
    const auto now = std::chrono::steady_clock::now();
    if (phase == g_progress.lastPhase && now - g_progress.printed < std::chrono::seconds(1)) return;
    g_progress.last = status;
    g_progress.lastPhase = phase;
    g_progress.printed = now;
    std::printf("  %s\n", status.c_str());
    std::fflush(stdout);
}

// The scheduler-log lines added since offset.
void PrintSchedulerLog(const std::string& app, size_t offset) {
    const std::string log = FileText(app + "/scheduler.log");
    if (log.size() <= offset) return;
    std::istringstream lines(log.substr(offset));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::printf("  scheduler.log: %s\n", line.c_str());
    }
}

std::string Text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A one-off report request of the Create Report dialog ("Flags" 32 in its
// file): the run that asked for it starts and removes it; the schedule
// runner leaves it alone, so it is never delivered twice, nor every minute
// when its run died before removing it.
bool OnDemandRequest(const SCHEDULE_EVENT* event) {
    const std::string file = qv::fs::ResolvePath(qv::fs::ToSlashes(Text(event->ScheduleFile, sizeof event->ScheduleFile)));
    return (qv::ini::ParseInt(qv::ini::Read(file, "Main", "Flags").value_or("0")) & 32) != 0;
}

}  // namespace

std::vector<SCHEDULE_EVENT*> ListSchedules(const CartridgeSession& session, bool print) {
    std::vector<SCHEDULE_EVENT*> events;
    auto find = session.Operation<decltype(&PSL_FindScheduledEvent)>(9);
    if (!find) return events;
    // 3 is a file without its profile (the cartridge said so), or no files
    // at all at the first call; the enumeration goes on until 5.
    for (int next = 0;; next = 1) {
        SCHEDULE_EVENT* event = nullptr;
        const int answer = find(nullptr, next, &event);
        if (answer == 5) break;
        if (answer == 1 && event) events.push_back(event);
    }
    if (print && events.empty()) std::printf("no schedules\n");
    return events;
}

int StartSchedule(const CartridgeSession& session, const std::string& app, SCHEDULE_EVENT* event, int mode,
                  const QVUI_PresenterCallbacks* restore) {
    auto start = session.Operation<decltype(&PSL_StartScheduledEvent)>(11);
    if (!start) return 3;
    const size_t offset = FileText(app + "/scheduler.log").size();
    auto setPresenter = session.library()->QVUI_SetPresenter;
    auto pump = session.library()->QVUI_Pump;
    g_progress = ProgressPrinter{};
    g_progress.describe = session.library()->QVUI_DescribeWindow;
    QVUI_PresenterCallbacks callbacks{};
    callbacks.opened = &ProgressChanged;
    callbacks.changed = &ProgressChanged;
    if (pump) pump(0);  // this thread is the cartridge's user-interface thread
    if (setPresenter && g_progress.describe) setPresenter(&callbacks);
    const int answer = start(nullptr, event, mode);
    if (setPresenter) setPresenter(restore);
    g_progress.describe = nullptr;
    PrintSchedulerLog(app, offset);
    return answer;
}

void RunDueSchedules(const CartridgeSession& session, const std::string& app, long long now,
                     const QVUI_PresenterCallbacks* restore) {
    const std::string state = app + "/qvm_alrt/schedule-runs.ini";
    for (SCHEDULE_EVENT* event : ListSchedules(session, false)) {
        const std::string name = BaseName(Text(event->ScheduleFile, sizeof event->ScheduleFile));
        if (event->StartTime > now || OnDemandRequest(event)) continue;
        const long long last = qv::ini::ParseInt(qv::ini::Read(state, "LastRun", name).value_or("0"));
        long long unit = 60;
        switch (event->RepeatType) {
            case 1: unit = 3600; break;
            case 2: unit = 86400; break;
            case 3: unit = 7 * 86400; break;
            case 4: unit = 30 * 86400; break;
            default: break;
        }
        const long long every = unit * (event->RepeatFrequency > 0 ? event->RepeatFrequency : 1);
        // Due once its interval has passed since the last run; a run a few
        // seconds early (the once-a-minute look) counts as on time.
        if (last != 0 && now - last < every - 5) continue;
        std::printf("%s schedule %s (%s): starting\n", LocalTimeText(now).c_str(), name.c_str(),
                    event->Profile ? event->Profile->Description : "?");
        std::fflush(stdout);
        qv::ini::Write(state, "LastRun", name, std::to_string(now).c_str());
        const int answer = StartSchedule(session, app, event, 0, restore);
        std::printf("%s schedule %s: %s\n", LocalTimeText(now).c_str(), name.c_str(),
                    answer == 1 ? "done" : "failed");
        std::fflush(stdout);
    }
}

int RunOnDemandReport(const CartridgeSession& session, const std::string& app, PROFILE* profile, void* window, bool print,
                      const QVUI_PresenterCallbacks* restore) {
    auto generate = session.Operation<decltype(&PSL_GenerateReport)>(1);
    auto remove = session.Operation<decltype(&PSL_DeleteScheduledEvent)>(8);
    if (!generate) return 0;
    std::vector<std::string> before;
    for (SCHEDULE_EVENT* event : ListSchedules(session, false))
        before.push_back(Text(event->ScheduleFile, sizeof event->ScheduleFile));
    if (generate(window, profile) != 1) return 0;
    SCHEDULE_EVENT* made = nullptr;
    for (SCHEDULE_EVENT* event : ListSchedules(session, false)) {
        const std::string file = Text(event->ScheduleFile, sizeof event->ScheduleFile);
        // Only a new one-off request: a schedule made meanwhile elsewhere is
        // neither run nor removed here.
        if (std::find(before.begin(), before.end(), file) == before.end() && OnDemandRequest(event)) made = event;
    }
    if (!made) return 3;
    if (print) std::printf("%s: report of %s\n", BaseName(Text(made->ScheduleFile, sizeof made->ScheduleFile)).c_str(),
                           made->Profile ? made->Profile->Description : "?");
    int answer = 3;
    if (print) {
        answer = StartSchedule(session, app, made, 3, restore);
    } else if (auto start = session.Operation<decltype(&PSL_StartScheduledEvent)>(11)) {
        answer = start(window, made, 3);
    }
    // The one-off schedule and its copy of the request are spent.
    const std::string copy = Text(made->MemorizedReportFilename, sizeof made->MemorizedReportFilename);
    if (remove) remove(nullptr, made);
    if (!copy.empty()) std::remove(copy.c_str());
    return answer;
}

namespace {

int RunSchedules(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (!ReadMonitorLine(arguments, {"--app"}, &line) || !line.arguments().empty() || line.Value("--app").empty())
        return MonitorUsageError("schedules");
    auto session = OpenCartridge("schedules", line.Value("--app"));
    if (!session) return 1;
    auto getData = session->library()->QVM_GetData;
    std::vector<SCHEDULE_EVENT*> events = ListSchedules(*session, true);
    for (SCHEDULE_EVENT* event : events) {
        char report[260] = {};
        if (getData) getData(event, report, 1);
        const int unit = event->RepeatType >= 0 && event->RepeatType <= 4 ? event->RepeatType : 2;
        std::printf("%s\n  profile: %s (%s)\n  report: %s (%s)\n  destination: %s\n  starts: %s, every %d %s, range %d\n",
                    BaseName(Text(event->ScheduleFile, sizeof event->ScheduleFile)).c_str(),
                    event->Profile ? event->Profile->Description : "?",
                    BaseName(Text(event->AssociatedProfileFilename, sizeof event->AssociatedProfileFilename)).c_str(),
                    report, BaseName(Text(event->MemorizedReportFilename, sizeof event->MemorizedReportFilename)).c_str(),
                    event->SaveAsFilename[0] ? event->SaveAsFilename : "(the report's own)",
                    LocalTimeText(event->StartTime).c_str(), event->RepeatFrequency, kUnits[unit], event->ReportRange);
    }
    return 0;
}

// monitor report --app DIR --new PROFILE --script S [--dump]: the Create
// Report dialog worked by the script, then the report it asked for.
int RunNewReport(const CommandLine& line) {
    const std::string app = line.Value("--app"), scriptFile = line.Value("--script");
    const std::string wanted = BaseName(line.Value("--new"));
    std::ifstream in(scriptFile, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "quorvane monitor report: %s: cannot be read\n", scriptFile.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    qv::ui::ScriptPresenter parser;
    if (!parser.AddScript(text.str())) {
        std::fprintf(stderr, "quorvane monitor report: %s: %s\n", scriptFile.c_str(), parser.error().c_str());
        return 1;
    }
    auto session = OpenCartridge("report", app);
    if (!session) return 1;
    auto find = session->Operation<decltype(&QVM_FindProfile)>(5);
    UiChannel channel;
    channel.setPresenter = session->library()->QVUI_SetPresenter;
    channel.describe = session->library()->QVUI_DescribeWindow;
    channel.postInput = session->library()->QVUI_PostInput;
    channel.pump = session->library()->QVUI_Pump;
    if (!find || !session->Operation<void*>(1) || !channel.setPresenter || !channel.describe || !channel.postInput ||
        !channel.pump) {
        std::fprintf(stderr, "quorvane monitor report: the cartridge does not offer on-demand reports\n");
        return 1;
    }
    PROFILE* record = nullptr;
    for (PROFILE* previous = nullptr;;) {
        PROFILE* found = nullptr;
        if (find(nullptr, previous, nullptr, &found) != 1 || !found) break;
        if (::strcasecmp(BaseName(found->ProfileFile).c_str(), wanted.c_str()) == 0) {
            record = found;
            break;
        }
        previous = found;
    }
    if (!record) {
        std::fprintf(stderr, "quorvane monitor report: no monitor profile %s in %s\n", wanted.c_str(), app.c_str());
        return 1;
    }
    ChannelScript script(channel, parser.steps(), line.Has("--dump"));
    QVUI_PresenterCallbacks callbacks = script.Callbacks();
    channel.pump(0);  // this thread is the cartridge's user-interface thread
    channel.setPresenter(&callbacks);
    const int answer = RunOnDemandReport(*session, app, record, nullptr, true, &callbacks);
    channel.setPresenter(nullptr);
    if (!script.error().empty()) {
        std::fprintf(stderr, "quorvane monitor report: %s: %s\n", scriptFile.c_str(), script.error().c_str());
        return 1;
    }
    if (answer == 0) {
        std::printf("cancelled: no report was made\n");
        return 0;
    }
    std::printf("%s\n", answer == 1 ? "report made and delivered" : "report failed (see the scheduler log lines)");
    return answer == 1 ? 0 : 1;
}

int RunReport(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (!ReadMonitorLine(arguments, {"--app", "--schedule", "--mode", "--new", "--script", "--dump"}, &line) ||
        !line.arguments().empty() || line.Value("--app").empty())
        return MonitorUsageError("report");
    if (!line.Value("--new").empty()) {
        if (!line.Value("--schedule").empty() || !line.Value("--mode").empty() || line.Value("--script").empty())
            return MonitorUsageError("report");
        return RunNewReport(line);
    }
    if (line.Value("--schedule").empty() || !line.Value("--script").empty() || line.Has("--dump"))
        return MonitorUsageError("report");
    const std::string modeText = line.Value("--mode");
    if (!modeText.empty() && modeText != "0" && modeText != "1" && modeText != "3") return MonitorUsageError("report");
    const int mode = modeText.empty() ? 0 : modeText[0] - '0';
    const std::string app = line.Value("--app");
    const std::string wanted = BaseName(line.Value("--schedule"));
    auto session = OpenCartridge("report", app);
    if (!session) return 1;
    SCHEDULE_EVENT* chosen = nullptr;
    for (SCHEDULE_EVENT* event : ListSchedules(*session, false))
        if (::strcasecmp(BaseName(Text(event->ScheduleFile, sizeof event->ScheduleFile)).c_str(), wanted.c_str()) == 0)
            chosen = event;
    if (!chosen) {
        std::fprintf(stderr, "quorvane monitor report: no schedule %s with a monitor profile in %s\n", wanted.c_str(),
                     app.c_str());
        return 1;
    }
    std::printf("%s: report of %s\n", wanted.c_str(), chosen->Profile ? chosen->Profile->Description : "?");
    const int answer = StartSchedule(*session, app, chosen, mode);
    std::printf("%s\n", answer == 1 ? "report made and delivered" : "report failed (see the scheduler log lines)");
    return answer == 1 ? 0 : 1;
}

}  // namespace

QUORVANE_MONITOR_COMMAND("schedules", "--app DIR",
                         "list the scheduled reports with their profile, memorized report, destination and interval",
                         RunSchedules);
QUORVANE_MONITOR_COMMAND("report", "--app DIR --schedule FILE [--mode 0|1|3] | --app DIR --new PROFILE --script S [--dump]",
                         "run one scheduled report (ALERTn.AMS) now: its progress, then the scheduler-log lines of "
                         "the run; mode 1 shows a page written to a file in the browser; --new composes a report of "
                         "the profile in the Create Report dialog (worked by the script) and runs it at once",
                         RunReport);

}  // namespace quorvane
