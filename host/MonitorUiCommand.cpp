// quorvane monitor ui --app DIR [--monitor] [--port N]: the monitoring
// cartridge in a browser on this machine. Serves local web pages on
// 127.0.0.1 (host/WebServer.h) and prints the address to open:
//   - the main page: the profile list as the host application shows it
//     (host/ProfileListPage.h), sorted per column, in pages, refreshed every
//     two seconds while the monitor runs; Add, Edit, Copy (the cartridge's
//     wizard and edit sheet), Delete (with a confirmation), Status (the
//     row's status panel), Reports (the row's on-demand report, composed in
//     the cartridge's Create Report dialog and run at once), Options,
//     Schedules (the scheduled reports, New and Edit in the cartridge's
//     Schedule Report dialog), and Start and Stop monitoring; the modeless
//     windows of the cartridge (the status panel among them) in a
//     side panel;
//   - every window the cartridge opens (host/WebPresenter.h).
// This thread is the cartridge's user-interface thread: it makes every call
// into the cartridge; the server's threads hand it their work.
// --monitor starts monitoring at once. Ctrl-C or SIGTERM stops the monitor
// and the server. Exit status: 0 stopped, 1 the cartridge or the server
// could not start, 2 usage.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/CartridgeSession.h"
#include "host/MonitorCommand.h"
#include "host/MonitorSchedules.h"
#include "host/ProfileListPage.h"
#include "host/SignalStop.h"
#include "host/WebDialogPage.h"
#include "host/WebPresenter.h"
#include "host/WebServer.h"

namespace quorvane {
namespace {

// The profiles the cartridge reported as changed while it monitors
// (callback 14, on the monitor's threads): the next page reads only their
// rows again. Past a bound, the whole list is read instead.
struct ChangedProfiles {
    std::mutex lock;
    std::unordered_set<void*> handles;
    bool all = false;
} g_changed;
constexpr size_t kChangedBound = 20000;

void ProfileChanged(void* handle) {
    std::lock_guard hold(g_changed.lock);
    if (g_changed.all) return;
    g_changed.handles.insert(handle);
    if (g_changed.handles.size() > kChangedBound) {
        g_changed.all = true;
        g_changed.handles.clear();
    }
}

// The changes reported since the last call; true in *all when every row is
// to be read again.
std::vector<void*> TakeChangedProfiles(bool* all) {
    std::lock_guard hold(g_changed.lock);
    std::vector<void*> handles(g_changed.handles.begin(), g_changed.handles.end());
    *all = g_changed.all;
    g_changed.handles.clear();
    g_changed.all = false;
    return handles;
}

using EditProfileFn = uint32_t (*)(void* parent, PROFILE* profile, PROFILE** out);
using CreateOptionDialogFn = void* (*)(void* parent, void** bitmap, void* rect, char* caption, char* name);

// What the main page does, on the user-interface thread.
class MonitorUi {
public:
    explicit MonitorUi(CartridgeSession& session)
        : session_(session),
          list_(ProfileListCalls{session.Operation<decltype(&QVM_FindProfile)>(5),
                                 session.Operation<decltype(&QVM_GetMainListText)>(29),
                                 session.Operation<decltype(&QVM_CompareFunc)>(31)}) {
        remove_ = session.Operation<decltype(&QVM_DeleteProfile)>(3);
        edit_ = session.Operation<EditProfileFn>(2);
        copy_ = session.Operation<EditProfileFn>(4);
        options_ = session.Operation<CreateOptionDialogFn>(22);
        panel_ = session.Operation<decltype(&QVM_UpdatePanel)>(12);
        start_ = session.Operation<decltype(&QVM_StartService)>(32);
        shutDown_ = session.Operation<decltype(&QVM_ShutDown)>(14);
        listed_ = session.Operation<void*>(5) && session.Operation<void*>(29);
        editSchedule_ = session.Operation<decltype(&PSL_EditScheduledEvent)>(7);
        reports_ = session.Operation<void*>(1) && session.Operation<void*>(11);
    }
    // The suite folder the reports are made in.
    void SetApp(std::string app) { app_ = std::move(app); }
    bool listed() const { return listed_; }
    bool monitoring() const { return monitoring_; }

    bool Start() {
        if (monitoring_ || !start_) return monitoring_;
        monitoring_ = start_() == 1;
        return monitoring_;
    }
    void Stop() {
        if (monitoring_ && shutDown_) shutDown_();
        monitoring_ = false;
    }

    ProfileListActions Actions() const {
        ProfileListActions a;
        a.add = a.edit = edit_ != nullptr;
        a.copy = copy_ != nullptr;
        a.remove = remove_ != nullptr;
        a.options = options_ != nullptr;
        a.status = panel_ != nullptr;
        a.monitoring = monitoring_;
        a.canMonitor = start_ && shutDown_;
        a.report = reports_;
        a.schedules = editSchedule_ != nullptr;
        return a;
    }

    // Sorts by a column from now on (the same column again: the other way).
    void SortBy(int column) {
        Refresh();
        list_.SortBy(column);
    }
    // Reads again what changed since the last page.
    void Refresh() {
        bool all = false;
        std::vector<void*> changed = TakeChangedProfiles(&all);
        if (all) list_.Invalidate();
        list_.Refresh(changed);
    }

    // The main page's body.
    std::string Page(const WebRequest& r) {
        Refresh();
        size_t page = 1;
        if (!r.Query("page").empty()) page = static_cast<size_t>(std::max(1L, std::atol(r.Query("page").c_str())));
        std::string o = "<h1>Monitor profiles</h1>\n<p>" + std::to_string(list_.size()) + " profile" + (list_.size() == 1 ? "" : "s") +
                        ". Monitoring is " + (monitoring_ ? "<strong>running</strong>" : "stopped") + ".</p>\n";
        return o + list_.Render(r, page, Actions());
    }

    // The actions of the main page's form; answers a notice ("" for none).
    std::string Act(const WebRequest& r, const std::string& action, const std::string& file) {
        // Whatever the action, the next page reads the whole list again.
        list_.Invalidate();
        if (action == "start") return Start() ? "Monitoring started." : "Monitoring did not start.";
        if (action == "stop") {
            Stop();
            return "Monitoring stopped.";
        }
        if (action == "options") {
            if (!options_) return "The cartridge offers no options yet.";
            void* bitmap = nullptr;
            char caption[256] = "", name[256] = "";
            int rect[4] = {};
            options_(nullptr, &bitmap, rect, caption, name);
            return {};
        }
        list_.Load();
        PROFILE* record = file.empty() ? nullptr : list_.RecordOf(file);
        if (action != "add" && !record) return "That profile is no longer listed.";
        if (action == "report") {
            if (!reports_) return "The cartridge offers no reports yet.";
            const int answer = RunOnDemandReport(session_, app_, record, nullptr, false);
            if (answer == 0) return {};
            return answer == 1 ? "The report of \"" + std::string(record->Description) + "\" was made and delivered."
                               : "The report of \"" + std::string(record->Description) +
                                     "\" failed (the scheduler's log says why).";
        }
        if (action == "status") {
            // The cartridge's status panel shows the row's profile beside the list.
            if (!panel_ || panel_(nullptr, record, nullptr, 1) != 1) return "The status panel cannot be shown.";
            return {};
        }
        if (action == "delete") {
            if (!remove_) return "The cartridge cannot delete profiles.";
            std::string name = record->Description;
            list_.Forget(record);  // the cartridge frees the record with its profile
            remove_(nullptr, record);
            return "Deleted \"" + name + "\".";
        }
        EditProfileFn fn = action == "copy" ? copy_ : edit_;
        if (!fn) return "The cartridge offers no " + action + " yet.";
        PROFILE* out = nullptr;
        const uint32_t result = fn(nullptr, action == "add" ? nullptr : record, &out);
        // A new profile's record is the host's; the list reads its own.
        if (out && out != record) created_.push_back(out);
        list_.Invalidate();
        (void)r;
        return result == 1 ? std::string() : "Nothing was changed.";
    }

    // The scheduled reports as a page: each with its profile, report,
    // destination and start, an Edit button, and New.
    std::string SchedulesPage(const WebRequest& r) {
        std::string o = "<h1>Scheduled reports</h1>\n<form method=\"post\" action=\"" + HtmlEscape(r.base) +
                        "/schedules\"><input type=\"hidden\" name=\"csrf\" value=\"" + HtmlEscape(r.csrf) + "\">\n";
        o += "<div class=\"buttons\"><button name=\"new\" value=\"1\">New</button> <a href=\"" + HtmlEscape(r.base) +
             "/\">Back to the profiles</a></div>\n";
        std::vector<SCHEDULE_EVENT*> events = ListSchedules(session_, false);
        if (events.empty()) return o + "<p>No reports are scheduled.</p></form>\n";
        o += "<table class=\"list\"><thead><tr><th>Schedule</th><th>Profile</th><th>Destination</th><th>Starts</th>"
             "<th></th></tr></thead><tbody>\n";
        for (SCHEDULE_EVENT* event : events) {
            const std::string file(event->ScheduleFile, strnlen(event->ScheduleFile, sizeof event->ScheduleFile));
            const std::string name = file.substr(file.find_last_of('/') + 1);
            const std::time_t start = event->StartTime;
            std::tm tm{};
            char when[32] = "?";
            if (localtime_r(&start, &tm)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &tm);
            o += "<tr><td>" + HtmlEscape(name) + "</td><td>" + HtmlEscape(event->Profile ? event->Profile->Description : "?") +
                 "</td><td>" + HtmlEscape(event->SaveAsFilename[0] ? event->SaveAsFilename : "(the report's own)") +
                 "</td><td>" + when + "</td><td><button name=\"edit\" value=\"" + HtmlEscape(name) +
                 "\">Edit</button></td></tr>\n";
        }
        return o + "</tbody></table></form>\n";
    }

    // Edits a schedule (its file name; empty: a new one) in the cartridge's
    // Schedule Report dialog; answers a notice.
    std::string EditSchedule(const std::string& name) {
        if (!editSchedule_) return "The cartridge offers no schedules yet.";
        SCHEDULE_EVENT* record = nullptr;
        if (!name.empty()) {
            for (SCHEDULE_EVENT* event : ListSchedules(session_, false)) {
                const std::string file(event->ScheduleFile, strnlen(event->ScheduleFile, sizeof event->ScheduleFile));
                if (file.substr(file.find_last_of('/') + 1) == name) record = event;
            }
            if (!record) return "That schedule is no longer listed.";
        }
        SCHEDULE_EVENT* out = nullptr;
        if (editSchedule_(nullptr, record, &out) != 1 || !out) return "Nothing was changed.";
        const std::string file(out->ScheduleFile, strnlen(out->ScheduleFile, sizeof out->ScheduleFile));
        return "Saved " + file.substr(file.find_last_of('/') + 1) + ".";
    }

private:
    CartridgeSession& session_;
    std::string app_;
    decltype(&PSL_EditScheduledEvent) editSchedule_ = nullptr;
    bool reports_ = false;
    ProfileListPage list_;
    decltype(&QVM_DeleteProfile) remove_ = nullptr;
    EditProfileFn edit_ = nullptr, copy_ = nullptr;
    CreateOptionDialogFn options_ = nullptr;
    decltype(&QVM_UpdatePanel) panel_ = nullptr;
    decltype(&QVM_StartService) start_ = nullptr;
    decltype(&QVM_ShutDown) shutDown_ = nullptr;
    bool listed_ = false;
    bool monitoring_ = false;
    // New profiles' records, the host's by the cartridge's rule; kept to the
    // end (the list reads its own records).
    std::vector<PROFILE*> created_;
};

WebResponse Html(const std::string& title, const std::string& body, int refresh = 0) {
    WebResponse r;
    r.body = WebPage(title, body, refresh);
    return r;
}

WebResponse MainPage(const WebRequest& r, WebPresenter& presenter, MonitorUi& ui, std::mutex& noticeMutex,
                     std::string& notice) {
    // A sort is kept for the following pages; the answer leads to the page
    // itself, so that its refresh does not sort again.
    if (!r.Query("sort").empty()) {
        const int column = std::atoi(r.Query("sort").c_str());
        if (!presenter.RunOnUiThread([&ui, column] { ui.SortBy(column); }))
            return WebResponse::Error(503, r.base, "The monitor is busy; try again in a moment.");
        return WebResponse::Redirect("/");
    }
    std::string list;
    bool monitoring = false;
    if (!presenter.RunOnUiThread([&, request = r] {
            list = ui.Page(request);
            monitoring = ui.monitoring();
        }))
        return WebResponse::Error(503, r.base, "The monitor is busy; try again in a moment.");
    std::string top = presenter.Notices(r);
    {
        std::lock_guard lock(noticeMutex);
        if (!notice.empty()) top += "<p class=\"notice\">" + HtmlEscape(notice) + "</p>";
        notice.clear();
    }
    const std::string current = presenter.CurrentPath();
    if (!current.empty())
        top += "<p class=\"notice\">A window is open: <a href=\"" + HtmlEscape(r.base + current) + "\">go to it</a>.</p>";
    const std::string side = presenter.SidePanel(r);
    std::string body = "<div class=\"layout\"><div class=\"main\">" + top + list + "</div>";
    if (!side.empty()) body += "<div class=\"side\">" + side + "</div>";
    body += "</div>";
    return Html("Monitor profiles", body, monitoring ? kLiveRefreshSeconds : 0);
}

int RunUiCommand(const std::vector<std::string>& arguments) {
    // --app DIR, --port N and --monitor, each once; nothing else.
    std::string app, portText;
    bool monitor = false, bad = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--monitor" && !monitor) {
            monitor = true;
        } else if ((word == "--app" && app.empty()) || (word == "--port" && portText.empty())) {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                bad = true;
                break;
            }
            (word == "--app" ? app : portText) = arguments[++i];
        } else {
            bad = true;
            break;
        }
    }
    if (bad || app.empty()) return MonitorUsageError("ui");
    long port = 0;
    if (!portText.empty()) {
        char* end = nullptr;
        port = std::strtol(portText.c_str(), &end, 10);
        if (*end || port < 1 || port > 65535) {
            std::fprintf(stderr, "quorvane monitor ui: --port takes a port number from 1 to 65535, not \"%s\"\n", portText.c_str());
            return MonitorUsageError("ui");
        }
    }
    // Every thread made from here on (the server's, the monitor's) starts
    // with Ctrl-C and SIGTERM blocked; the watcher stops the presenter.
    std::atomic<WebPresenter*> running{nullptr};
    std::atomic<bool> stopAsked{false};
    SignalStop stop([&] {
        stopAsked = true;
        if (WebPresenter* p = running.load()) p->Stop();
    });
    auto session = OpenCartridge("ui", app);
    if (!session) return 1;
    MonitorUi ui(*session);
    ui.SetApp(app);
    if (!ui.listed()) {
        std::fprintf(stderr, "quorvane monitor ui: the cartridge does not offer its profile list\n");
        return 1;
    }
    session->library()->SupplyCallback(HOST_CALLBACK_PROFILE_CHANGED, reinterpret_cast<void*>(&ProfileChanged));
    UiChannel channel;
    channel.setPresenter = session->library()->QVUI_SetPresenter;
    channel.describe = session->library()->QVUI_DescribeWindow;
    channel.postInput = session->library()->QVUI_PostInput;
    channel.pump = session->library()->QVUI_Pump;
    if (!channel.setPresenter || !channel.describe || !channel.postInput || !channel.pump) {
        std::fprintf(stderr, "quorvane monitor ui: the cartridge does not offer its windows\n");
        return 1;
    }
    channel.pump(0);  // this thread is the cartridge's user-interface thread
    WebPresenter presenter(channel);
    std::mutex noticeMutex;
    std::string notice;
    WebServer server([&](const WebRequest& r) -> WebResponse {
        if (auto page = presenter.Handle(r)) return *page;
        if (r.path == "/" && r.method != "POST") return MainPage(r, presenter, ui, noticeMutex, notice);
        const std::string current = presenter.CurrentPath();
        if (r.path == "/list" && r.method == "POST") {
            // A window that waits for an answer holds the main page's actions.
            if (!current.empty()) return WebResponse::Redirect(current);
            std::string action, file;
            for (const char* name : {"add", "edit", "copy", "delete", "options", "start", "stop", "status", "report", "schedules"}) {
                const std::string value = r.Form(name);
                if (value.empty()) continue;
                if (!action.empty()) return WebResponse::Error(400, r.base, "The form pressed two buttons at once.");
                action = name;
                file = value;
            }
            const std::string page = r.Form("page").empty() ? "/" : "/?page=" + PercentEncoded(r.Form("page"));
            if (action.empty()) return WebResponse::Redirect(page);
            if (action == "schedules") return WebResponse::Redirect("/schedules");
            if (action == "delete") return WebResponse::Redirect("/delete?p=" + PercentEncoded(file));
            WebPresenter::Outcome outcome =
                presenter.RunUntilShown([&ui, &noticeMutex, &notice, action, file, request = r] {
                    std::string text = ui.Act(request, action, file);
                    std::lock_guard lock(noticeMutex);
                    notice = text;
                });
            if (outcome == WebPresenter::Outcome::NotRun) return WebResponse::Error(503, r.base, "The monitor is busy; try again.");
            const std::string next = presenter.CurrentPath();
            return WebResponse::Redirect(next.empty() ? page : next);
        }
        if (r.path == "/schedules") {
            if (r.method == "POST") {
                if (!current.empty()) return WebResponse::Redirect(current);
                const std::string name = r.Form("edit");
                if (name.empty() && r.Form("new").empty()) return WebResponse::Redirect("/schedules");
                WebPresenter::Outcome outcome = presenter.RunUntilShown([&ui, &noticeMutex, &notice, name] {
                    std::string text = ui.EditSchedule(name);
                    std::lock_guard lock(noticeMutex);
                    notice = text;
                });
                if (outcome == WebPresenter::Outcome::NotRun) return WebResponse::Error(503, r.base, "The monitor is busy; try again.");
                const std::string next = presenter.CurrentPath();
                return WebResponse::Redirect(next.empty() ? "/schedules" : next);
            }
            std::string body;
            if (!presenter.RunOnUiThread([&, request = r] { body = ui.SchedulesPage(request); }))
                return WebResponse::Error(503, r.base, "The monitor is busy; try again in a moment.");
            std::string top = presenter.Notices(r);
            {
                std::lock_guard lock(noticeMutex);
                if (!notice.empty()) top += "<p class=\"notice\">" + HtmlEscape(notice) + "</p>";
                notice.clear();
            }
            if (!current.empty())
                top += "<p class=\"notice\">A window is open: <a href=\"" + HtmlEscape(r.base + current) + "\">go to it</a>.</p>";
            return Html("Scheduled reports", top + body);
        }
        if (r.path == "/delete") {
            const std::string file = r.method == "POST" ? r.Form("p") : r.Query("p");
            if (r.method != "POST") {
                std::string body = "<h1>Delete a profile</h1><p>Delete the profile <strong>" + HtmlEscape(file) +
                                   "</strong>? Its file is removed.</p><form method=\"post\" action=\"" + HtmlEscape(r.base) +
                                   "/delete\"><input type=\"hidden\" name=\"csrf\" value=\"" + HtmlEscape(r.csrf) +
                                   "\"><input type=\"hidden\" name=\"p\" value=\"" + HtmlEscape(file) +
                                   "\"><button name=\"confirm\" value=\"Yes\">Yes, delete it</button> <button name=\"confirm\" "
                                   "value=\"No\" autofocus>No</button></form>";
                return Html("Delete a profile", body);
            }
            if (!current.empty()) return WebResponse::Redirect(current);
            if (r.Form("confirm") != "Yes") return WebResponse::Redirect("/");
            if (!presenter.RunOnUiThread([&ui, &noticeMutex, &notice, file, request = r] {
                    std::string text = ui.Act(request, "delete", file);
                    std::lock_guard lock(noticeMutex);
                    notice = text;
                }))
                return WebResponse::Error(503, r.base, "The monitor is busy; try again.");
            return WebResponse::Redirect("/");
        }
        return WebResponse::Error(404, r.base, "There is no such page.");
    });
    std::string error;
    if (!server.Start(static_cast<uint16_t>(port), &error)) {
        std::fprintf(stderr, "quorvane monitor ui: %s\n", error.c_str());
        return 1;
    }
    presenter.Install();
    running = &presenter;
    if (stopAsked) presenter.Stop();
    if (monitor && !ui.Start()) std::fprintf(stderr, "quorvane monitor ui: the monitor did not start\n");
    std::printf("%s\n", server.Address().c_str());
    std::fflush(stdout);
    presenter.Serve();
    running = nullptr;
    server.Stop();
    ui.Stop();
    presenter.Uninstall();
    std::fprintf(stderr, "quorvane monitor ui: stopped%s\n",
                 stop.signal() == SIGINT ? " (interrupted)" : stop.signal() == SIGTERM ? " (terminated)" : "");
    return 0;
}

QUORVANE_MONITOR_COMMAND("ui", "--app DIR [--monitor] [--port N]",
                         "show the profiles and the cartridge's windows as web pages on 127.0.0.1 (with --monitor: "
                         "monitoring runs); prints the address to open, stops on Ctrl-C",
                         RunUiCommand);

}  // namespace
}  // namespace quorvane
