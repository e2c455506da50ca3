// The user interface of one thread: the windows shown on it (dialogs and
// property sheets, known to presenters by number), the presenter that shows
// them to someone, the message boxes, file choosers and help requests, and
// the modal loop. One Ui per user-interface thread, on that thread's event
// loop (TheUi() on TheEventLoop() for a library).
//
// A presenter is told when a window opens, changes or closes; it reads the
// window's description (a text dump, or the same content as JSON) and feeds
// input back as (window, control id, action, value). Input is applied on the
// Ui's thread: an input for a window that is gone, a control that is not
// there or disabled, or an action the control does not have is refused,
// changes nothing, and the presenter is told why.
//
// Window numbers are weak: a number whose window closed finds nothing.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/eventloop/EventLoop.h"
#include "platform/ui/Dialog.h"

namespace qv::ui {

// One input of a person, for a control of a window. Actions: "set" (the
// text, as the program sets it), "type" (the text, as typed), "select" (an
// item by text, or "#index"), "check" ("1" or "0"; a list view row: its text,
// toggled), "click", "spin" ("up" or "down"), "press" (a sheet's or dialog's
// button by name: Next, Back, Finish, OK, Cancel, Apply, Help), "tab" (a
// sheet's page by index or title), "grid-press" and "grid-release" ("DAY
// HOUR" on a schedule grid).
struct Input {
    int control = 0;
    std::string action;
    std::string value;
};

struct MessageBoxRequest {
    uint32_t owner = 0;  // the window that asked, 0 for none
    std::string title;
    std::string text;
    unsigned flags = MB_OK;
    // The names of its buttons ("OK", "Cancel", "Yes", ...), the icon's name
    // ("error", "question", "warning", "information", or empty) and the
    // answer of the default button.
    std::vector<std::string> Buttons() const;
    std::string Icon() const;
    int DefaultAnswer() const;
};

// The answer a button name gives (IDOK for "OK", ...), or 0 for none.
int AnswerOf(const std::string& button);
const char* AnswerName(int answer);

struct FileRequest {
    bool save = false;
    std::string title;
    std::string filter;  // "Description|*.ext|..." as the caller gave it
    std::string folder;  // where the chooser starts
    std::string name;    // the proposed name
};

struct HelpRequest {
    std::string file;
    uint32_t context;
};

class Presenter {
public:
    // What the modal loop does when nothing is waiting: the presenter acted
    // (applied an input), waits for input from elsewhere (another thread),
    // or gives up (the open modal windows end with kDialogFailed).
    enum class Next { Acted, Wait, GiveUp };

    virtual ~Presenter() = default;
    virtual void Opened(Ui&, uint32_t /*window*/) {}
    virtual void Changed(Ui&, uint32_t /*window*/) {}
    virtual void Closed(Ui&, uint32_t /*window*/) {}
    virtual void Refused(Ui&, uint32_t /*window*/, const Input&, const std::string& /*reason*/) {}
    // Answers a message box: one of its buttons' answers.
    virtual int MessageBox(Ui&, const MessageBoxRequest& request) { return request.DefaultAnswer(); }
    // Answers the chosen file, or nothing when the chooser was cancelled.
    virtual std::optional<std::string> ChooseFile(Ui&, const FileRequest&) { return std::nullopt; }
    virtual void Help(Ui&, const HelpRequest&) {}
    virtual Next Idle(Ui&) { return Next::GiveUp; }
};

class Ui {
public:
    // The loop must outlive the Ui; the Ui's thread is the loop's thread.
    explicit Ui(eventloop::EventLoop& loop);
    ~Ui();
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    eventloop::EventLoop& loop() { return loop_; }
    // The presenter (null: none; modal windows then cannot be worked and
    // end at once with kDialogFailed). It must outlive its use.
    void SetPresenter(Presenter* presenter) { presenter_ = presenter; }
    Presenter* presenter() const { return presenter_; }

    // The windows shown, oldest first, and the newest (0 when none).
    std::vector<uint32_t> Windows() const;
    uint32_t Top() const;
    Window* Find(uint32_t window) const;

    // On the Ui's thread.
    std::string DescribeText(uint32_t window) const;
    std::string DescribeJson(uint32_t window) const;
    // Applies an input at once; answers "" or why it was refused (the
    // presenter is told of a refusal).
    std::string Apply(uint32_t window, const Input& input);

    // From any thread. PostInput queues an input for the Ui's thread (false
    // when the Ui is gone or shutting down). Describe asks the Ui's thread
    // for a description and waits for it (nothing when the window is gone
    // or the Ui's thread is shutting down).
    bool PostInput(uint32_t window, Input input);
    std::optional<std::string> Describe(uint32_t window, bool json);

    // Services of the windows, answered through the presenter.
    int MessageBox(uint32_t owner, const std::string& text, const std::string& title, unsigned flags);
    std::optional<std::string> ChooseFile(const FileRequest& request);
    void Help(const std::string& file, uint32_t context);
    const std::vector<HelpRequest>& helpRequests() const { return help_; }

    // The model's side. Open gives a window its number and tells the
    // presenter; Changed and Close tell it too.
    uint32_t Open(Window* window);
    void Changed(uint32_t window);
    void Close(uint32_t window);
    // Pumps the loop until ended() holds; false when it never will (the
    // presenter gave up, there is none, or the loop shuts down). The calling
    // thread becomes the loop's thread.
    bool RunModal(const std::function<bool()>& ended);

private:
    intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void TakeInputs();

    eventloop::EventLoop& loop_;
    eventloop::Target* target_ = nullptr;
    eventloop::TargetHandle handle_;
    Presenter* presenter_ = nullptr;
    std::map<uint32_t, Window*> windows_;
    uint32_t next_ = 1;
    std::vector<HelpRequest> help_;
    std::mutex inputsMutex_;
    std::deque<std::pair<uint32_t, Input>> inputs_;
    // Each open window's own target, which answers descriptions for other
    // threads; it goes with the window, so a description asked for a window
    // that closes is answered (with nothing) at once.
    std::map<uint32_t, eventloop::Target*> describers_;
    std::map<uint32_t, eventloop::TargetHandle> describerHandles_;  // under inputsMutex_
};

// The Ui of this library's user-interface thread, on TheEventLoop().
Ui& TheUi();

}  // namespace qv::ui
