// The host's web presenter: the windows of a library (its dialogs, property
// sheets, wizards, message boxes, file choosers and help requests) shown as
// pages of the host's local web server (host/WebServer.h), reached only
// through the library's four calls of include/qvm/UiPresenter.h.
//
// Threads: one host thread is the library's user-interface thread. It owns
// every call into the library: it runs Serve (or the library's modal loops,
// whose idle callback comes back here), pumps the library, describes the
// windows that changed into a cache, and runs the jobs other threads hand
// it (RunOnUiThread). The server's threads only read that cache, post
// inputs (QVUI_PostInput queues them for the user-interface thread) and
// wait, with a time-out, for the outcome.
//
// Pages under the server's token:
//   /w/N     window N as a form, read once the user-interface thread has
//            handled everything posted before (a page shows the state after
//            the action it answers); a window without fields loads itself
//            again every few seconds; a post becomes the inputs a script
//            gives and is answered with a redirect to the current window (a
//            message box, else the newest modal window, else the main page);
//   /box/N   a message box with its buttons;
//   /file/N  a file chooser as a folder listing.
// A post for a window that has closed meanwhile leads to the main page,
// which says so ("?closed=N").
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/WebDialogPage.h"
#include "host/WebServer.h"
#include "qvm/UiPresenter.h"

namespace quorvane {

// A library's four calls of its windows.
struct UiChannel {
    int32_t (*setPresenter)(const QVUI_PresenterCallbacks* callbacks) = nullptr;
    int32_t (*describe)(uint32_t window, int32_t json, char* out, uint32_t size) = nullptr;
    int32_t (*postInput)(uint32_t window, int32_t control, const char* action, const char* value) = nullptr;
    int32_t (*pump)(int32_t timeoutMs) = nullptr;
};

class WebPresenter {
public:
    // How long a page waits for the user-interface thread before it is
    // answered as things stand (a busy page that tries again by itself): the
    // thread answers within milliseconds unless it is at work on an action,
    // which may take a while on a loaded machine.
    static constexpr int kWaitMs = 30000;

    explicit WebPresenter(UiChannel channel);
    ~WebPresenter();
    WebPresenter(const WebPresenter&) = delete;
    WebPresenter& operator=(const WebPresenter&) = delete;

    // On the user-interface thread: become (or stop being) the library's
    // presenter.
    bool Install();
    void Uninstall();
    // On the user-interface thread: pumps the library, runs the jobs and
    // refreshes the descriptions until Stop.
    void Serve();
    // Any thread: Serve returns, the library's modal loops give up, waiting
    // pages are answered at once and no job runs any more.
    void Stop();
    bool stopping() const { return stopping_; }

    // Any thread: runs the job on the user-interface thread and waits for it
    // at most timeoutMs; false when it did not run in time (it may still run
    // later: it must own what it touches) or the presenter stops.
    bool RunOnUiThread(std::function<void()> job, int timeoutMs = kWaitMs);
    // The same for a job that may open a window and wait for it (a modal
    // sheet): the wait ends too when a window, message box or file chooser
    // opens meanwhile.
    enum class Outcome { Done, WindowShown, NotRun };
    Outcome RunUntilShown(std::function<void()> job, int timeoutMs = kWaitMs);

    // The pages above (any thread); nothing for a path that is not theirs.
    std::optional<WebResponse> Handle(const WebRequest& request);
    // Where the person is to be: "/box/N", "/file/N", "/w/N" of the newest
    // modal window, or "" for the main page.
    std::string CurrentPath();
    // The modeless windows as forms, for the main page's side panel.
    std::string SidePanel(const WebRequest& request);
    // Lines the main page shows: help requests, refused inputs of modeless
    // windows, a window closed meanwhile.
    std::string Notices(const WebRequest& request);

    // Prints a window's text dump each time its description is refreshed
    // (null: nothing printed). Called on the user-interface thread.
    std::function<void(const std::string&)> dump;

private:
    struct Entry {
        bool dirty = true;
        std::optional<WebWindow> view;
        uint64_t order = 0;
    };
    struct Box {
        uint32_t id = 0;
        uint32_t owner = 0;
        std::string title, text;
        uint32_t flags = 0;
        std::optional<int> answer;
    };
    struct FileChoice {
        uint32_t id = 0;
        bool save = false;
        std::string title, filter, folder, name;
        bool answered = false;
        std::optional<std::string> path;
    };
    struct Job {
        std::function<void()> work;
        bool done = false;  // ran, or given up by Stop
        bool ran = false;
    };

    static void OnOpened(void* self, uint32_t window);
    static void OnChanged(void* self, uint32_t window);
    static void OnClosed(void* self, uint32_t window);
    static void OnRefused(void* self, uint32_t window, int32_t control, const char* action, const char* reason);
    static int32_t OnMessageBox(void* self, uint32_t owner, const char* title, const char* text, uint32_t flags);
    static int32_t OnChooseFile(void* self, int32_t save, const char* title, const char* filter, const char* folder,
                                const char* name, char* chosen, uint32_t size);
    static void OnHelp(void* self, const char* file, uint32_t contextId);
    static int32_t OnIdle(void* self);

    // On the user-interface thread.
    bool RunJobs();
    void Refresh();
    void WaitOnUiThread(const std::function<bool()>& answered);
    std::string DescribeNow(uint32_t window, bool json);

    // Any thread, with mutex_ held.
    std::string CurrentPathLocked() const;
    // Posts a marker after inputs and waits until the user-interface thread
    // reached it (or a box or a window opened, time ran out).
    void PostMarkAndWait(std::unique_lock<std::mutex>& lock, uint32_t window, uint64_t boxesBefore);
    // After a modal window ended: waits until it has closed, then until the
    // code that opened it has acted on its answer (a second marker).
    void AwaitOwnerOfEndedLocked(std::unique_lock<std::mutex>& lock, uint32_t window, uint64_t boxesBefore);
    // Waits until the window's description is current and answers its view;
    // null when the request gets *answer instead (the open message box or
    // file chooser, the main page for a closed window, or 404).
    const WebWindow* SettledWindowLocked(std::unique_lock<std::mutex>& lock, const WebRequest& request,
                                         uint32_t window, WebResponse* answer);
    // The grid controls of the window held pressed by earlier posts.
    std::set<int> PressedGridsLocked(uint32_t window) const;
    void Wake();

    WebResponse WindowPage(const WebRequest& request, uint32_t window);
    WebResponse WindowPost(const WebRequest& request, uint32_t window);
    WebResponse BoxPage(const WebRequest& request, uint32_t box);
    WebResponse BoxPost(const WebRequest& request, uint32_t box);
    WebResponse FilePage(const WebRequest& request, uint32_t id);
    WebResponse FilePost(const WebRequest& request, uint32_t id);

    UiChannel channel_;
    QVUI_PresenterCallbacks callbacks_{};
    std::atomic<bool> stopping_{false};
    bool installed_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<uint32_t, Entry> windows_;
    std::set<uint32_t> closed_;
    uint64_t order_ = 0;
    std::vector<std::shared_ptr<Box>> boxes_;
    uint32_t nextBox_ = 1;
    uint64_t boxesOpened_ = 0;
    std::vector<std::shared_ptr<FileChoice>> files_;
    uint32_t nextFile_ = 1;
    std::deque<std::string> notices_;
    // Refused inputs: (sequence, window, reason).
    struct Refusal {
        uint64_t seq;
        uint32_t window;
        std::string reason;
    };
    std::deque<Refusal> refusals_;
    uint64_t refusalSeq_ = 0;
    uint64_t nextMark_ = 0, reachedMark_ = 0;
    std::set<std::pair<uint32_t, int>> pressedGrids_;
    std::deque<std::shared_ptr<Job>> jobs_;
    std::condition_variable jobDone_;
    std::vector<char> buffer_;  // the user-interface thread's description buffer
};

}  // namespace quorvane
