/*
 * Keeps the register of open windows and carries input, descriptions and prompts between them and
 * the presenter. Input from other threads waits in inputs_ until a posted message makes the loop's
 * thread apply it, while Describe sends a request to the window's own target and waits for the
 * reply. RunModal turns the loop until the caller's condition holds, and asks the presenter for
 * its next move when the loop has nothing to do. inputsMutex_ guards the input queue and the
 * describer handles; windows_ has no lock and belongs to the loop's thread.
 */
#include "platform/ui/Ui.h"

namespace qv::ui {

namespace {

// Messages of the Ui's own target.
constexpr uint32_t kInputsWaiting = eventloop::kUser + 1;
constexpr uint32_t kDescribe = eventloop::kUser + 2;  // lParam: DescribeRequest*

// Lives on the stack of the thread that asks, so the send must not return before the handler is
// done with it. The answer stays empty when the window is not found.
struct DescribeRequest {
    uint32_t window;
    bool json;
    std::optional<std::string> answer;
};

struct ButtonName {
    int answer;
    const char* name;
};
constexpr ButtonName kButtons[] = {{IDOK, "OK"},       {IDCANCEL, "Cancel"}, {IDABORT, "Abort"}, {IDRETRY, "Retry"},
                                   {IDIGNORE, "Ignore"}, {IDYES, "Yes"},       {IDNO, "No"},       {IDHELP, "Help"}};

}  // namespace

std::vector<std::string> MessageBoxRequest::Buttons() const {
    switch (flags & 0xF) {
    case MB_OKCANCEL: return {"OK", "Cancel"};
    case MB_ABORTRETRYIGNORE: return {"Abort", "Retry", "Ignore"};
    case MB_YESNOCANCEL: return {"Yes", "No", "Cancel"};
    case MB_YESNO: return {"Yes", "No"};
    case MB_RETRYCANCEL: return {"Retry", "Cancel"};
    default: return {"OK"};
    }
}

std::string MessageBoxRequest::Icon() const {
    // The icon is one value in these four bits and not a set of flags: the warning's 0x30 contains
    // the bits of both error (0x10) and question (0x20), so the whole field is compared.
    switch (flags & 0xF0) {
    case MB_ICONERROR: return "error";
    case MB_ICONQUESTION: return "question";
    case MB_ICONWARNING: return "warning";
    case MB_ICONINFORMATION: return "information";
    default: return {};
    }
}

int MessageBoxRequest::DefaultAnswer() const {
    std::vector<std::string> buttons = Buttons();
    // The default button's position, counted from 0. MB_YESNO | MB_DEFBUTTON2 has 0x100 here,
    // giving index 1 and the answer of "No". A position beyond the last button falls back to the
    // first.
    size_t index = (flags & 0xF00) >> 8;
    if (index >= buttons.size()) index = 0;
    return AnswerOf(buttons[index]);
}

int AnswerOf(const std::string& button) {
    for (const ButtonName& b : kButtons)
        if (button == b.name) return b.answer;
    return 0;
}

const char* AnswerName(int answer) {
    for (const ButtonName& b : kButtons)
        if (answer == b.answer) return b.name;
    return "?";
}

Ui::Ui(eventloop::EventLoop& loop) : loop_(loop) {
    target_ = loop_.Create("qv-ui", [this](eventloop::Target&, uint32_t m, uintptr_t w, intptr_t l) { return Handle(m, w, l); });
    handle_ = target_->handle();
}

Ui::~Ui() {
    loop_.Destroy(target_);
}

intptr_t Ui::Handle(uint32_t message, uintptr_t, intptr_t) {
    if (message == kInputsWaiting) {
        TakeInputs();
        return 1;
    }
    return 0;
}

void Ui::TakeInputs() {
    std::deque<std::pair<uint32_t, Input>> taken;
    {
        std::lock_guard lock(inputsMutex_);
        // The swap empties the queue under the lock, and the inputs are applied after it is
        // released. Applying one can run a whole modal dialog, and a PostInput meanwhile needs the
        // same mutex. One message may take several inputs; the messages posted for the others then
        // find the queue empty.
        taken.swap(inputs_);
    }
    for (const auto& [window, input] : taken) Apply(window, input);
}

std::vector<uint32_t> Ui::Windows() const {
    std::vector<uint32_t> ids;
    for (const auto& entry : windows_) ids.push_back(entry.first);
    return ids;
}

uint32_t Ui::Top() const {
    // Numbers grow with each Open and the map is sorted by them, so the last entry is the newest
    // window.
    return windows_.empty() ? 0 : windows_.rbegin()->first;
}

Window* Ui::Find(uint32_t window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : it->second;
}

std::string Ui::DescribeText(uint32_t window) const {
    Window* w = Find(window);
    return w ? w->DescribeText() : std::string();
}

std::string Ui::DescribeJson(uint32_t window) const {
    Window* w = Find(window);
    return w ? w->DescribeJson() : std::string("{}");
}

std::string Ui::Apply(uint32_t window, const Input& input) {
    Window* w = Find(window);
    std::string reason = w ? w->ApplyInput(input) : "no window " + std::to_string(window);
    if (!reason.empty() && presenter_) presenter_->Refused(*this, window, input, reason);
    return reason;
}

bool Ui::PostInput(uint32_t window, Input input) {
    {
        std::lock_guard lock(inputsMutex_);
        // Queued before the message is posted, so the handler finds the input when it runs.
        inputs_.emplace_back(window, std::move(input));
    }
    return loop_.PostTo(handle_, kInputsWaiting);
}

std::optional<std::string> Ui::Describe(uint32_t window, bool json) {
    eventloop::TargetHandle describer;
    {
        // Only the handle is looked up under the lock. It must be released before the send,
        // because the Ui's thread takes the same mutex in Open, Close and TakeInputs and could
        // otherwise block while this thread waits for it.
        std::lock_guard lock(inputsMutex_);
        auto it = describerHandles_.find(window);
        if (it == describerHandles_.end()) return std::nullopt;
        describer = it->second;
    }
    DescribeRequest request{window, json, std::nullopt};
    if (!loop_.SendTo(describer, kDescribe, 0, reinterpret_cast<intptr_t>(&request))) return std::nullopt;
    return request.answer;
}

int Ui::MessageBox(uint32_t owner, const std::string& text, const std::string& title, unsigned flags) {
    MessageBoxRequest request{owner, title, text, flags};
    if (!presenter_) return request.DefaultAnswer();
    int answer = presenter_->MessageBox(*this, request);
    // An answer the box has no button for reads as its default.
    for (const std::string& b : request.Buttons())
        if (AnswerOf(b) == answer) return answer;
    return request.DefaultAnswer();
}

std::optional<std::string> Ui::ChooseFile(const FileRequest& request) {
    return presenter_ ? presenter_->ChooseFile(*this, request) : std::nullopt;
}

void Ui::Help(const std::string& file, uint32_t context) {
    // Recorded with or without a presenter, so helpRequests() shows each request made.
    help_.push_back(HelpRequest{file, context});
    if (presenter_) presenter_->Help(*this, help_.back());
}

uint32_t Ui::Open(Window* window) {
    // The thread that opens the first window is the Ui's thread from then on.
    if (windows_.empty() && !loop_.OnLoopThread()) loop_.BindToCurrentThread();
    // Starts at 1, which leaves 0 free to mean no window. Closing a window does not give its
    // number back.
    const uint32_t id = next_++;
    // Stored as a plain pointer that Close does not delete: the caller keeps the window and must
    // call Close before it goes away.
    windows_[id] = window;
    eventloop::Target* describer =
        loop_.Create("qv-ui-window", [this](eventloop::Target&, uint32_t m, uintptr_t, intptr_t l) -> intptr_t {
            if (m != kDescribe) return 0;
            auto* request = reinterpret_cast<DescribeRequest*>(l);
            if (Find(request->window))
                request->answer = request->json ? DescribeJson(request->window) : DescribeText(request->window);
            return 1;
        });
    describers_[id] = describer;
    {
        std::lock_guard lock(inputsMutex_);
        describerHandles_[id] = describer->handle();
    }
    // Comes last, so that the presenter can already describe the window or send it input from
    // inside Opened.
    if (presenter_) presenter_->Opened(*this, id);
    return id;
}

void Ui::Changed(uint32_t window) {
    if (presenter_ && Find(window)) presenter_->Changed(*this, window);
}

void Ui::Close(uint32_t window) {
    // A second Close of the same number ends here. Otherwise the handle leaves the shared map
    // before the target is destroyed, so new Describe calls no longer find it, and the presenter
    // hears of it when the number is already void.
    if (windows_.erase(window) == 0) return;
    {
        std::lock_guard lock(inputsMutex_);
        describerHandles_.erase(window);
    }
    loop_.Destroy(describers_[window]);
    describers_.erase(window);
    if (presenter_) presenter_->Closed(*this, window);
}

bool Ui::RunModal(const std::function<bool()>& ended) {
    // The thread that runs the dialogs is the Ui's thread: other threads'
    // sends and descriptions are answered there.
    if (!loop_.OnLoopThread()) loop_.BindToCurrentThread();
    while (!ended()) {
        if (loop_.ShuttingDown()) return false;
        // Waiting messages go first: the presenter gets its turn when a pump handled nothing, and
        // ended() is tested again after each round.
        if (loop_.Pump(0) > 0) continue;
        switch (presenter_ ? presenter_->Idle(*this) : Presenter::Next::GiveUp) {
        case Presenter::Next::Acted: break;
        case Presenter::Next::Wait: loop_.Pump(50); break;
        // Asks once more instead of answering false, since the presenter's last turn may have
        // ended the window before it gave up.
        case Presenter::Next::GiveUp: return ended();
        }
    }
    return true;
}

Ui& TheUi() {
    static Ui ui(eventloop::TheEventLoop());
    return ui;
}

}  // namespace qv::ui
