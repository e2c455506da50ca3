/*
 * Shows the library's windows as web pages by way of a cache. On the user-interface thread,
 * OnOpened and OnChanged mark a window dirty, and Refresh describes it and wakes the pages waiting
 * on changed_. A post becomes queued inputs followed by a mark; when the mark comes back through
 * OnRefused, the inputs before it have been handled and the page can be read. Message boxes and
 * file choosers hold the user-interface thread in WaitOnUiThread, which goes on pumping and
 * running jobs until a page stores the answer. mutex_ guards the cache, queues and counters, and
 * is released around jobs, pumps and descriptions, because callbacks lock it themselves.
 */
#include "host/WebPresenter.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/ui/Ui.h"

namespace quorvane {

namespace {

constexpr size_t kNoticesKept = 8;
// The oldest refusals are dropped first. WindowPost reads those that arrived since it began, so
// the limit matters to it only when more than 256 arrive during one post.
constexpr size_t kRefusalsKept = 256;

// An input that no control takes: its refusal tells that every input
// posted before it has been applied.
constexpr const char* kMark = "mark";
// An input that only wakes the user-interface thread for a job.
constexpr const char* kWake = "wake";

// The steady clock keeps a change of the system time from stretching or cutting short a wait.
std::chrono::steady_clock::time_point Deadline(int ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); }

// Takes plain decimal digits only: no sign, no spaces. Nine digits at most give 999999999, which
// fits in 32 bits, so the sum below cannot overflow. On false, *n may hold the digits read so far.
bool ParseNumber(const std::string& text, uint32_t* n) {
    if (text.empty() || text.size() > 9) return false;
    *n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        *n = *n * 10 + static_cast<uint32_t>(c - '0');
    }
    return true;
}

// Both the action and the token are escaped here, but inner goes in as markup: the caller escapes
// any text inside it. The action is a path below r.base, such as "/box/3".
std::string Form(const WebRequest& r, const std::string& action, const std::string& inner) {
    return "<form method=\"post\" action=\"" + HtmlEscape(r.base + action) + "\"><input type=\"hidden\" name=\"csrf\" value=\"" +
           HtmlEscape(r.csrf) + "\">" + inner + "</form>";
}

}  // namespace

// The library is handed a pointer to callbacks_, and through context a pointer to this object, so
// the presenter must stay at one address while it is installed.
WebPresenter::WebPresenter(UiChannel channel) : channel_(channel) {
    callbacks_.context = this;
    callbacks_.opened = &OnOpened;
    callbacks_.changed = &OnChanged;
    callbacks_.closed = &OnClosed;
    callbacks_.refused = &OnRefused;
    callbacks_.messageBox = &OnMessageBox;
    callbacks_.chooseFile = &OnChooseFile;
    callbacks_.help = &OnHelp;
    callbacks_.idle = &OnIdle;
    // Only a starting size: DescribeNow enlarges the buffer when a description does not fit, and
    // it never shrinks.
    buffer_.resize(64 * 1024);
}

WebPresenter::~WebPresenter() {
    // Stop comes first, so that waiting threads and modal loops are told to give up before the
    // library loses its presenter.
    Stop();
    Uninstall();
}

bool WebPresenter::Install() {
    // Only a result of 1 counts as installed; after any other result Uninstall leaves the
    // library's presenter alone.
    installed_ = channel_.setPresenter && channel_.setPresenter(&callbacks_) == 1;
    return installed_;
}

void WebPresenter::Uninstall() {
    if (installed_ && channel_.setPresenter) channel_.setPresenter(nullptr);
    installed_ = false;
}

void WebPresenter::Stop() {
    // Set before the lock is taken: a job queued just before is cleared below, and a later caller
    // sees the flag under the lock and queues nothing. Taking the lock before notifying also means
    // that a waiter which has just tested its condition is already asleep and receives the
    // wake-up.
    stopping_ = true;
    std::lock_guard lock(mutex_);
    // Only jobs still in the queue are given up. One that RunJobs has already taken out runs to
    // its end and is reported as run.
    for (auto& job : jobs_) job->done = true;  // never run: their waiters give up
    jobs_.clear();
    changed_.notify_all();
    jobDone_.notify_all();
}

void WebPresenter::Wake() {
    // No control takes this input, so it comes back through OnRefused, which drops it without
    // recording a refusal.
    if (channel_.postInput) channel_.postInput(0, 0, kWake, "");
}

bool WebPresenter::RunOnUiThread(std::function<void()> work, int timeoutMs) {
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    std::unique_lock lock(mutex_);
    if (stopping_) return false;
    // The queue and the waiter share the job. After a time-out it stays queued and may run when
    // this call has long returned, so work must not refer to the caller's locals.
    jobs_.push_back(job);
    // Released before the library is called, so that the user-interface thread can take the job at
    // once.
    lock.unlock();
    Wake();
    lock.lock();
    jobDone_.wait_until(lock, Deadline(timeoutMs), [&] { return job->done; });
    return job->ran;
}

WebPresenter::Outcome WebPresenter::RunUntilShown(std::function<void()> work, int timeoutMs) {
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    std::unique_lock lock(mutex_);
    if (stopping_) return Outcome::NotRun;
    // Both counters are read before the job is queued and under the same lock, so a window the job
    // opens straight away is still noticed. With order_ at 4, for example, OnOpened makes it 5 and
    // the wait ends with WindowShown while the job is still inside its modal loop. Any window or
    // box that opens meanwhile counts, not just the job's own.
    const uint64_t opened = order_, boxes = boxesOpened_;
    jobs_.push_back(job);
    lock.unlock();
    Wake();
    lock.lock();
    jobDone_.wait_until(lock, Deadline(timeoutMs), [&] { return job->done || order_ != opened || boxesOpened_ != boxes; });
    // A finished job is Done even if it also showed a window on the way.
    if (job->ran) return Outcome::Done;
    return order_ != opened || boxesOpened_ != boxes ? Outcome::WindowShown : Outcome::NotRun;
}

// Runs jobs until the queue is empty, looking again after each, so a job queued by another job is
// taken in the same call. The result tells the caller whether anything ran.
bool WebPresenter::RunJobs() {
    bool ran = false;
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty() || stopping_) break;
            job = jobs_.front();
            // Taken out before it runs: a job that opens a modal window leads back here through
            // OnIdle, and the nested call must not find the same job again.
            jobs_.pop_front();
        }
        // Runs without the lock, because what the job does in the library can call back into
        // functions that take mutex_.
        job->work();
        ran = true;
        std::lock_guard lock(mutex_);
        job->done = job->ran = true;
        jobDone_.notify_all();
    }
    return ran;
}

// Returns an empty string when the library reports a negative length. A length that does not fit
// enlarges the buffer and asks once more: 70000 against 65536 bytes gives a buffer of 70001 and a
// second call. Uses buffer_ without a lock, so it belongs to the user-interface thread alone.
std::string WebPresenter::DescribeNow(uint32_t window, bool json) {
    int32_t n = channel_.describe(window, json ? 1 : 0, buffer_.data(), static_cast<uint32_t>(buffer_.size()));
    if (n < 0) return {};
    if (static_cast<size_t>(n) >= buffer_.size()) {
        buffer_.resize(static_cast<size_t>(n) + 1);
        n = channel_.describe(window, json ? 1 : 0, buffer_.data(), static_cast<uint32_t>(buffer_.size()));
        if (n < 0) return {};
    }
    // The text may have grown between the two calls, so the length is held to what the buffer can
    // contain before its last byte.
    return std::string(buffer_.data(), std::min<size_t>(static_cast<size_t>(n), buffer_.size() - 1));
}

void WebPresenter::Refresh() {
    // The numbers are collected first and each window is then described without the lock, since
    // windows_ may change meanwhile.
    std::vector<uint32_t> dirty;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, entry] : windows_)
            if (entry.dirty) dirty.push_back(id);
    }
    if (dirty.empty()) return;
    for (uint32_t id : dirty) {
        std::optional<WebWindow> view = ReadWindow(DescribeNow(id, true));
        if (dump && view) dump(DescribeNow(id, false));
        std::lock_guard lock(mutex_);
        auto it = windows_.find(id);
        // The window closed while it was being described; storing the view would bring its entry
        // back.
        if (it == windows_.end()) continue;
        it->second.view = std::move(view);
        it->second.dirty = false;
    }
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

void WebPresenter::Serve() {
    while (!stopping_) {
        const bool ran = RunJobs();
        // After a job the pump does not wait, so that what the job set going is handled at once;
        // otherwise it may wait up to 50 ms for something to do.
        channel_.pump(ran ? 0 : 50);
        Refresh();
    }
}

// A nested form of Serve for callbacks that must return an answer. It is entered without the lock
// and tests answered() with the lock held. Should another box open during the pump, its loop runs
// on top of this one and has to finish before this one can return.
void WebPresenter::WaitOnUiThread(const std::function<bool()>& answered) {
    Refresh();
    while (!stopping_) {
        {
            std::lock_guard lock(mutex_);
            if (answered()) return;
        }
        const bool ran = RunJobs();
        channel_.pump(ran ? 0 : 50);
        Refresh();
    }
}

// The callbacks, on the user-interface thread.

void WebPresenter::OnOpened(void* self, uint32_t window) {
    auto* p = static_cast<WebPresenter*>(self);
    std::lock_guard lock(p->mutex_);
    Entry& e = p->windows_[window];
    e.dirty = true;
    // Orders start at 1 and grow with each opening, so CurrentPathLocked can use 0 for no window
    // found and take the highest as the newest.
    e.order = ++p->order_;
    // A window number may be used again: it then no longer counts as closed.
    p->closed_.erase(window);
    // Wakes RunUntilShown, which waits on jobDone_. Pages waiting on changed_ are woken by
    // Refresh, once the window has been described.
    p->jobDone_.notify_all();
}

// Only marks the entry, so several changes between two refreshes cost one description.
void WebPresenter::OnChanged(void* self, uint32_t window) {
    auto* p = static_cast<WebPresenter*>(self);
    std::lock_guard lock(p->mutex_);
    auto it = p->windows_.find(window);
    if (it != p->windows_.end()) it->second.dirty = true;
}

void WebPresenter::OnClosed(void* self, uint32_t window) {
    auto* p = static_cast<WebPresenter*>(self);
    std::lock_guard lock(p->mutex_);
    p->windows_.erase(window);
    // Remembered so that a late request for this window is led to the main page with a notice
    // instead of getting a 404.
    p->closed_.insert(window);
    for (auto it = p->pressedGrids_.begin(); it != p->pressedGrids_.end();)
        it = it->first == window ? p->pressedGrids_.erase(it) : std::next(it);
    p->changed_.notify_all();
}

void WebPresenter::OnRefused(void* self, uint32_t window, int32_t control, const char* action, const char* reason) {
    auto* p = static_cast<WebPresenter*>(self);
    const std::string act = action ? action : "";
    if (act == kWake) return;
    if (act == kMark) {
        // Everything posted before the mark is applied: describe what changed
        // before the waiting page reads it.
        {
            std::lock_guard lock(p->mutex_);
            auto it = p->windows_.find(window);
            if (it != p->windows_.end()) it->second.dirty = true;  // it may have ended without a change
        }
        p->Refresh();
        std::lock_guard lock(p->mutex_);
        // The mark's number travels negated as the control: control -12 stands for mark 12.
        // Keeping the highest number also releases pages that wait for an earlier mark.
        p->reachedMark_ = std::max<uint64_t>(p->reachedMark_, static_cast<uint64_t>(-static_cast<int64_t>(control)));
        p->changed_.notify_all();
        return;
    }
    std::lock_guard lock(p->mutex_);
    // The sequence number goes on counting when old entries are dropped, so a page can tell newer
    // refusals from older ones by comparing numbers.
    p->refusals_.push_back(Refusal{++p->refusalSeq_, window, reason ? reason : "refused"});
    if (p->refusals_.size() > kRefusalsKept) p->refusals_.pop_front();
    p->changed_.notify_all();
}

int32_t WebPresenter::OnMessageBox(void* self, uint32_t owner, const char* title, const char* text, uint32_t flags) {
    auto* p = static_cast<WebPresenter*>(self);
    // Shared, because a page that answers the box still holds it after it has been taken off the
    // list here.
    auto box = std::make_shared<Box>();
    {
        std::lock_guard lock(p->mutex_);
        box->id = p->nextBox_++;
        box->owner = owner;
        box->title = title ? title : "";
        box->text = text ? text : "";
        box->flags = flags;
        p->boxes_.push_back(box);
        ++p->boxesOpened_;
        p->changed_.notify_all();
        // RunUntilShown waits on jobDone_ and must learn that its job now stands in a message box.
        p->jobDone_.notify_all();
    }
    p->WaitOnUiThread([&] { return box->answer.has_value(); });
    std::lock_guard lock(p->mutex_);
    p->boxes_.erase(std::remove(p->boxes_.begin(), p->boxes_.end(), box), p->boxes_.end());
    p->changed_.notify_all();
    return box->answer.value_or(0);  // no answer: the box's default button
}

int32_t WebPresenter::OnChooseFile(void* self, int32_t save, const char* title, const char* filter, const char* folder,
                                   const char* name, char* chosen, uint32_t size) {
    auto* p = static_cast<WebPresenter*>(self);
    auto choice = std::make_shared<FileChoice>();
    {
        std::lock_guard lock(p->mutex_);
        choice->id = p->nextFile_++;
        choice->save = save != 0;
        choice->title = title ? title : "";
        choice->filter = filter ? filter : "";
        choice->folder = folder && *folder ? folder : "/";
        choice->name = name ? name : "";
        p->files_.push_back(choice);
        ++p->boxesOpened_;
        p->changed_.notify_all();
        p->jobDone_.notify_all();
    }
    p->WaitOnUiThread([&] { return choice->answered; });
    std::lock_guard lock(p->mutex_);
    p->files_.erase(std::remove(p->files_.begin(), p->files_.end(), choice), p->files_.end());
    p->changed_.notify_all();
    // Cancel, Stop and a path that does not fit all give 0 and leave the caller's buffer
    // untouched. The ending zero needs room too: with size 260, a path of 259 characters fits and
    // one of 260 does not.
    if (!choice->path || !chosen || size == 0 || choice->path->size() >= size) return 0;
    std::memcpy(chosen, choice->path->c_str(), choice->path->size() + 1);
    return 1;
}

void WebPresenter::OnHelp(void* self, const char* file, uint32_t contextId) {
    auto* p = static_cast<WebPresenter*>(self);
    std::lock_guard lock(p->mutex_);
    // Notices are not removed when shown; each stays until newer ones push it out.
    p->notices_.push_back("Help was asked for: " + std::string(file ? file : "") + ", context " + std::to_string(contextId) + ".");
    if (p->notices_.size() > kNoticesKept) p->notices_.pop_front();
}

// Lets jobs and refreshes go on inside the library's modal loops, where Serve does not get its
// turn. Answers 2 when stopping, 0 when a job ran and 1 when there was nothing to run.
int32_t WebPresenter::OnIdle(void* self) {
    auto* p = static_cast<WebPresenter*>(self);
    if (p->stopping_) return 2;
    const bool ran = p->RunJobs();
    p->Refresh();
    return ran ? 0 : 1;
}

// The pages, on the server's threads.

std::string WebPresenter::CurrentPathLocked() const {
    // Boxes come before file choosers, and both before windows, whatever the order they opened in.
    // Among windows the newest that is modal and not ended wins; one not yet described counts too,
    // since it may turn out to be modal. With modal window 3 of order 5, modeless window 4 of
    // order 6 and ended window 5 of order 7, the answer is "/w/3".
    if (!boxes_.empty()) return "/box/" + std::to_string(boxes_.back()->id);
    if (!files_.empty()) return "/file/" + std::to_string(files_.back()->id);
    uint32_t newest = 0;
    uint64_t order = 0;
    for (const auto& [id, entry] : windows_)
        if ((!entry.view || (entry.view->modal && !entry.view->ended)) && entry.order > order) {
            newest = id;
            order = entry.order;
        }
    return newest ? "/w/" + std::to_string(newest) : std::string();
}

std::string WebPresenter::CurrentPath() {
    std::lock_guard lock(mutex_);
    return CurrentPathLocked();
}

// The caller reads boxesBefore before it posts its inputs or answer, so a box opened since then
// ends the wait at once. The lock is held while posting and released only while waiting, so what
// the caller read from windows_ earlier may be gone afterwards.
void WebPresenter::PostMarkAndWait(std::unique_lock<std::mutex>& lock, uint32_t window, uint64_t boxesBefore) {
    const uint64_t mark = ++nextMark_;
    const uint64_t opened = order_;
    // The remainder keeps the number within a positive 32-bit integer, so it can be negated.
    channel_.postInput(window, -static_cast<int32_t>(mark % 0x7FFFFFFF), kMark, "");
    // An input that opened a modal window is still being handled while that
    // window runs: the marker after it is reached only when the window ends.
    changed_.wait_until(lock, Deadline(kWaitMs), [&] {
        return stopping_ || reachedMark_ >= mark % 0x7FFFFFFF || boxesOpened_ != boxesBefore || order_ != opened;
    });
}

void WebPresenter::AwaitOwnerOfEndedLocked(std::unique_lock<std::mutex>& lock, uint32_t window, uint64_t boxesBefore) {
    // The marker of the post is reached inside the window's modal loop, before
    // the loop returns to its owner's code: the owner fills its list again
    // only after the window has closed. A marker posted once it has closed is
    // taken after that code, so the owner's page is read as it then stands.
    auto it = windows_.find(window);
    // A window that is still open and not described as ended has no owner to wait for. One that is
    // already gone passes on, and the next wait ends at once because closed_ holds it.
    if (it != windows_.end() && !(it->second.view && it->second.view->ended)) return;
    changed_.wait_until(lock, Deadline(kWaitMs), [&] {
        return stopping_ || closed_.count(window) > 0 || boxesOpened_ != boxesBefore;
    });
    // Without a confirmed closing a second mark would prove nothing about the owner, and with a
    // new box open the box is the page to show.
    if (stopping_ || closed_.count(window) == 0 || boxesOpened_ != boxesBefore) return;
    PostMarkAndWait(lock, window, boxesBefore);
}

std::optional<WebResponse> WebPresenter::Handle(const WebRequest& r) {
    const std::string& path = r.path;
    // The whole rest of the path must be a number, so "/w/12" gives 12 while "/w/12/x" is answered
    // with 404.
    auto number = [&](size_t prefix, uint32_t* n) { return ParseNumber(path.substr(prefix), n); };
    uint32_t n = 0;
    if (path.compare(0, 3, "/w/") == 0) {
        if (!number(3, &n)) return WebResponse::Error(404, r.base, "There is no such window.");
        return r.method == "POST" ? WindowPost(r, n) : WindowPage(r, n);
    }
    if (path.compare(0, 5, "/box/") == 0) {
        if (!number(5, &n)) return WebResponse::Error(404, r.base, "There is no such message.");
        return r.method == "POST" ? BoxPost(r, n) : BoxPage(r, n);
    }
    if (path.compare(0, 6, "/file/") == 0) {
        if (!number(6, &n)) return WebResponse::Error(404, r.base, "There is no such file chooser.");
        return r.method == "POST" ? FilePost(r, n) : FilePage(r, n);
    }
    return std::nullopt;
}

const WebWindow* WebPresenter::SettledWindowLocked(std::unique_lock<std::mutex>& lock, const WebRequest& r,
                                                  uint32_t window, WebResponse* answer) {
    // A message box or a file chooser holds every window until answered.
    const std::string current = CurrentPathLocked();
    if (current.compare(0, 5, "/box/") == 0 || current.compare(0, 6, "/file/") == 0) {
        *answer = WebResponse::Redirect(current);
        return nullptr;
    }
    // When time runs out, an earlier view is still used if there is one. The pointer returned
    // leads into windows_ and holds only until the lock is next released.
    changed_.wait_until(lock, Deadline(kWaitMs), [&] {
        auto it = windows_.find(window);
        return stopping_ || it == windows_.end() || !it->second.dirty;
    });
    auto it = windows_.find(window);
    if (it != windows_.end() && it->second.view) return &*it->second.view;
    *answer = closed_.count(window) ? WebResponse::Redirect("/?closed=" + std::to_string(window))
                                    : WebResponse::Error(404, r.base, "There is no window " + std::to_string(window) + ".");
    return nullptr;
}

std::set<int> WebPresenter::PressedGridsLocked(uint32_t window) const {
    std::set<int> pressed;
    for (const auto& [w, control] : pressedGrids_)
        if (w == window) pressed.insert(control);
    return pressed;
}

WebResponse WebPresenter::WindowPage(const WebRequest& r, uint32_t window) {
    std::unique_lock lock(mutex_);
    // What was posted before, and the code it set going (an owner filling
    // its list again after its dialog closed), is done before the page is
    // read.
    PostMarkAndWait(lock, window, boxesOpened_);
    WebResponse answer;
    const WebWindow* settled = SettledWindowLocked(lock, r, window, &answer);
    if (!settled) return answer;
    if (settled->ended) return WebResponse::Redirect(CurrentPathLocked().empty() ? "/" : CurrentPathLocked());
    const std::set<int> pressed = PressedGridsLocked(window);
    // Copied because the user-interface thread may replace or erase the cached view once the lock
    // is released.
    const WebWindow view = *settled;
    // Needed before Notices, which locks mutex_ itself; it also keeps rendering from holding up
    // the callbacks.
    lock.unlock();
    std::string body = Notices(r) + RenderWindow(view, r.base, r.csrf, pressed);
    body += "<p class=\"note\"><a href=\"" + HtmlEscape(r.base) + "/\">Main page</a></p>";
    // A window without fields follows what it shows (lines that a running
    // task adds, say) by loading itself again, as the profile list does.
    WebResponse response;
    response.body = WebPage(view.caption.empty() ? WithoutMnemonics(view.dialogCaption) : view.caption, body,
                            HasFields(view) ? 0 : kLiveRefreshSeconds);
    return response;
}

WebResponse WebPresenter::WindowPost(const WebRequest& r, uint32_t window) {
    std::unique_lock lock(mutex_);
    WebResponse answer;
    const WebWindow* settled = SettledWindowLocked(lock, r, window, &answer);
    if (!settled) return answer;
    if (settled->ended) return WebResponse::Redirect("/?closed=" + std::to_string(window));
    std::vector<WebInput> inputs;
    std::string error;
    // The whole form is checked against the view before anything is posted, so a form that fails
    // here changes nothing in the window.
    if (!FormInputs(*settled, r.form, PressedGridsLocked(window), &inputs, &error))
        return WebResponse::Error(400, r.base, error);
    // Read now, because settled may no longer be valid after the waits below.
    const bool modeless = !settled->modal;
    const uint64_t refusedBefore = refusalSeq_;
    const uint64_t boxesBefore = boxesOpened_;
    for (const WebInput& input : inputs) {
        // Inputs posted before the failing one stay queued.
        if (channel_.postInput(window, input.control, input.action.c_str(), input.value.c_str()) != 1)
            return WebResponse::Error(503, r.base, "The window can no longer take input.");
        // A pressed grid is remembered across requests, since press and release may come in
        // separate posts. OnClosed clears what was never released.
        if (input.action == "grid-press") pressedGrids_.insert({window, input.control});
        if (input.action == "grid-release") pressedGrids_.erase({window, input.control});
    }
    PostMarkAndWait(lock, window, boxesBefore);
    if (!modeless) AwaitOwnerOfEndedLocked(lock, window, boxesBefore);
    std::string refused;
    for (const Refusal& f : refusals_) {
        // A field's change may close the window itself (a sheet that shows
        // itself again on another type): the rest of the form goes with it,
        // and the person is led to the window that follows.
        if (f.reason == "the window has ended") continue;
        // Only refusals of this post count: with refusedBefore at 3, those numbered 4 and up for
        // this window are joined into one message.
        if (f.seq > refusedBefore && f.window == window) refused += (refused.empty() ? "" : " ") + f.reason + ".";
    }
    if (!refused.empty()) return WebResponse::Error(400, r.base, "The window refused the input: " + refused);
    std::string next = CurrentPathLocked();
    auto still = windows_.find(window);
    const bool open = still != windows_.end() && !(still->second.view && still->second.view->ended);
    // With no box, chooser or modal window waiting, a modeless window returns to its own page
    // while it is open, unless the form asked for the main page.
    if (next.empty() && open && modeless && r.Form("back") != "main") next = "/w/" + std::to_string(window);
    return WebResponse::Redirect(next.empty() ? "/" : next);
}

WebResponse WebPresenter::BoxPage(const WebRequest& r, uint32_t id) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<Box> box;
    for (auto& b : boxes_)
        if (b->id == id) box = b;
    if (!box) {
        const std::string current = CurrentPathLocked();
        return WebResponse::Redirect(current.empty() ? "/" : current);
    }
    qv::ui::MessageBoxRequest request{box->owner, box->title, box->text, box->flags};
    // The lock can go early: the shared pointer keeps the box alive, and the fields read below are
    // not written again once the box is listed.
    lock.unlock();
    std::string buttons;
    for (const std::string& b : request.Buttons())
        buttons += "<button name=\"answer\" value=\"" + HtmlEscape(b) + "\"" +
                   (qv::ui::AnswerOf(b) == request.DefaultAnswer() ? " autofocus" : "") + ">" + HtmlEscape(b) + "</button>";
    std::string text = HtmlEscape(box->text);
    // Line breaks of the text show as such.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 5) text.replace(at, 1, "<br>");
    const std::string icon = request.Icon();
    std::string body = "<div class=\"messagebox " + HtmlEscape(icon) + "\"><h1>" + HtmlEscape(box->title) + "</h1>";
    if (!icon.empty()) body += "<p class=\"icon\">" + HtmlEscape(icon) + "</p>";
    body += "<p class=\"text\">" + text + "</p>" + Form(r, "/box/" + std::to_string(id), "<div class=\"buttons\">" + buttons + "</div>") +
            "</div>";
    WebResponse response;
    response.body = WebPage(box->title, body);
    return response;
}

WebResponse WebPresenter::BoxPost(const WebRequest& r, uint32_t id) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<Box> box;
    for (auto& b : boxes_)
        if (b->id == id) box = b;
    if (!box) return WebResponse::Redirect("/?closed=box");
    qv::ui::MessageBoxRequest request{box->owner, box->title, box->text, box->flags};
    const std::string answer = r.Form("answer");
    const auto buttons = request.Buttons();
    if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end())
        return WebResponse::Error(400, r.base, "The message has no button \"" + answer + "\".");
    // The first answer stands. The box is still listed until the user-interface thread takes it,
    // so the current path is not empty here.
    if (box->answer) return WebResponse::Redirect(CurrentPathLocked());
    // The user-interface thread does not wait on changed_: it finds the answer on the next turn of
    // its loop in WaitOnUiThread.
    box->answer = qv::ui::AnswerOf(answer);
    // Read before the wait, so a second box that the answer brings up ends PostMarkAndWait instead
    // of holding it until the time-out.
    const uint64_t boxesBefore = boxesOpened_;
    changed_.notify_all();
    // The box goes once the user-interface thread took the answer; what the
    // window did after it is described before the redirect.
    changed_.wait_until(lock, Deadline(kWaitMs), [&] {
        return stopping_ || std::find(boxes_.begin(), boxes_.end(), box) == boxes_.end();
    });
    PostMarkAndWait(lock, box->owner, boxesBefore);
    const std::string next = CurrentPathLocked();
    return WebResponse::Redirect(next.empty() ? "/" : next);
}

WebResponse WebPresenter::FilePage(const WebRequest& r, uint32_t id) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<FileChoice> choice;
    for (auto& f : files_)
        if (f->id == id) choice = f;
    if (!choice) {
        const std::string current = CurrentPathLocked();
        return WebResponse::Redirect(current.empty() ? "/" : current);
    }
    // Copied, because FilePost may write the answer into the shared choice, and because reading
    // the folder below should not hold the lock.
    const FileChoice shown = *choice;
    lock.unlock();
    // The folder in the link wins over the one the library asked for. It always ends up absolute
    // with a closing slash: "/srv/data" becomes "/srv/data/", and "data" becomes "/".
    std::string folder = r.Query("dir").empty() ? shown.folder : r.Query("dir");
    if (folder.empty() || folder[0] != '/') folder = "/";
    if (folder.back() != '/') folder += '/';
    std::vector<std::pair<std::string, bool>> entries;  // name, folder
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            struct stat st {};
            // stat follows links, so a link to a folder is listed as a folder, and a link that
            // leads nowhere is left out.
            if (::stat((folder + name).c_str(), &st) != 0) continue;
            entries.emplace_back(name, S_ISDIR(st.st_mode));
            // The limit applies before sorting, so in a larger folder the system's reading order
            // decides which entries appear.
            if (entries.size() >= 2000) break;
        }
        ::closedir(dir);
    }
    // Folders come first, then files, each by name in byte order, so capitals precede small
    // letters.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second : a.first < b.first;
    });
    const std::string here = r.base + "/file/" + std::to_string(id) + "?dir=";
    std::string list = "<ul class=\"files\">";
    if (folder != "/") {
        // Drops the closing slash, then everything after the last one left: "/srv/data/" gives
        // "/srv/", and "/srv/" gives "/".
        std::string up = folder.substr(0, folder.size() - 1);
        up = up.substr(0, up.rfind('/') + 1);
        list += "<li><a href=\"" + HtmlEscape(here + up) + "\">..</a></li>";
    }
    for (const auto& [name, isFolder] : entries) {
        if (isFolder)
            list += "<li><a href=\"" + HtmlEscape(here + folder + name + "/") + "\">" + HtmlEscape(name) + "/</a></li>";
        else
            list += "<li><button name=\"path\" value=\"" + HtmlEscape(folder + name) + "\">" + HtmlEscape(name) + "</button></li>";
    }
    list += "</ul>";
    std::string body = "<h1>" + HtmlEscape(shown.title.empty() ? (shown.save ? "Save As" : "Open") : shown.title) + "</h1><p>" +
                       HtmlEscape(folder) + "</p>";
    if (!shown.filter.empty()) body += "<p class=\"note\">Files: " + HtmlEscape(shown.filter) + "</p>";
    // The list and the name field share one form. A file's button sends its whole path, while the
    // field sends a name together with the hidden folder, which FilePost joins.
    body += Form(r, "/file/" + std::to_string(id),
                 list + "<p><label>File name <input type=\"text\" name=\"name\" value=\"" + HtmlEscape(shown.name) +
                     "\"></label><input type=\"hidden\" name=\"dir\" value=\"" + HtmlEscape(folder) +
                     "\"> <button name=\"choose\" value=\"1\">" + (shown.save ? "Save" : "Open") +
                     "</button> <button name=\"cancel\" value=\"1\">Cancel</button></p>");
    WebResponse response;
    response.body = WebPage(shown.title.empty() ? "Choose a file" : shown.title, body);
    return response;
}

WebResponse WebPresenter::FilePost(const WebRequest& r, uint32_t id) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<FileChoice> choice;
    for (auto& f : files_)
        if (f->id == id) choice = f;
    if (!choice) return WebResponse::Redirect("/");
    if (!r.Form("cancel").empty()) {
        choice->path.reset();
    } else {
        // A listed file that was pressed goes before the name field, which is sent along with it.
        // A typed name is taken as it is when it starts with a slash; otherwise "a.txt" in
        // "/srv/data/" becomes "/srv/data/a.txt".
        std::string path = r.Form("path");
        if (path.empty()) {
            const std::string name = r.Form("name");
            if (name.empty()) return WebResponse::Error(400, r.base, "Give a file name, or cancel.");
            path = name[0] == '/' ? name : r.Form("dir") + name;
        }
        if (path.empty() || path[0] != '/') return WebResponse::Error(400, r.base, "A file is named by its whole path.");
        choice->path = path;
    }
    // Reached only with a path or a cancel; the error answers above leave the chooser open for
    // another try.
    choice->answered = true;
    const uint64_t boxesBefore = boxesOpened_;
    changed_.notify_all();
    // As with a box: once the chooser has gone, the window that asked takes
    // the path (into a field, say) before its page is read.
    changed_.wait_until(lock, Deadline(kWaitMs), [&] {
        return stopping_ || std::find(files_.begin(), files_.end(), choice) == files_.end();
    });
    // A file choice records no owner, so the mark is posted to window 0.
    PostMarkAndWait(lock, 0, boxesBefore);
    const std::string next = CurrentPathLocked();
    return WebResponse::Redirect(next.empty() ? "/" : next);
}

std::string WebPresenter::SidePanel(const WebRequest& r) {
    std::vector<WebWindow> modeless;
    std::map<uint32_t, std::set<int>> pressed;
    {
        std::lock_guard lock(mutex_);
        // Views are copied under the lock and rendered after it is released, oldest window first,
        // so the panel keeps its order from one load to the next.
        std::vector<std::pair<uint64_t, WebWindow>> shown;
        for (const auto& [id, entry] : windows_)
            if (entry.view && !entry.view->modal && entry.view->hasDialog) shown.emplace_back(entry.order, *entry.view);
        std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [order, view] : shown) modeless.push_back(std::move(view));
        for (const auto& [w, control] : pressedGrids_) pressed[w].insert(control);
    }
    std::string out;
    // A hidden window is listed folded under its caption: it can be opened
    // and worked all the same (a status list to watch, a page to cancel).
    for (const WebWindow& w : modeless) {
        const std::string form = RenderWindow(w, r.base, r.csrf, pressed[w.window], true);
        if (w.hidden)
            out += "<details class=\"modeless hidden\"><summary>" + HtmlEscape(w.caption) + " (hidden)</summary>" + form +
                   "</details>\n";
        else
            out += "<section class=\"modeless\">" + form + "</section>\n";
    }
    return out;
}

std::string WebPresenter::Notices(const WebRequest& r) {
    std::string out;
    const std::string closed = r.Query("closed");
    if (closed == "box")
        out += "<p class=\"notice\">That message was answered already.</p>";
    else if (!closed.empty())
        out += "<p class=\"notice\">Window " + HtmlEscape(closed) + " has closed meanwhile; nothing was changed.</p>";
    // Locks by itself, so callers must not hold mutex_.
    std::lock_guard lock(mutex_);
    for (const std::string& notice : notices_) out += "<p class=\"notice\">" + HtmlEscape(notice) + "</p>";
    return out;
}

}  // namespace quorvane
