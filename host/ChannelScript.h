// Script steps (docs/ui-scripts.md) worked over a library's window channel:
// each time the library's modal loop waits, the next input is posted to the
// newest window; message boxes take the answers the script expects, in
// order. A refused step, a box the script does not expect, or a script that
// ends while a window is open is an error(); finished() tells that every
// step ran.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "host/WebPresenter.h"
#include "platform/ui/ScriptPresenter.h"

namespace quorvane {

class ChannelScript {
public:
    ChannelScript(UiChannel channel, std::vector<qv::ui::ScriptPresenter::Step> steps, bool dump)
        : channel_(channel), steps_(std::move(steps)), dump_(dump) {}

    QVUI_PresenterCallbacks Callbacks() {
        QVUI_PresenterCallbacks c{};
        c.context = this;
        c.opened = [](void* self, uint32_t window) { static_cast<ChannelScript*>(self)->Opened(window); };
        c.changed = [](void*, uint32_t) {};
        c.closed = [](void* self, uint32_t window) { static_cast<ChannelScript*>(self)->Closed(window); };
        c.refused = [](void* self, uint32_t, int32_t control, const char* action, const char* reason) {
            static_cast<ChannelScript*>(self)->Fail("control " + std::to_string(control) + " " + action + ": " + reason);
        };
        c.messageBox = [](void* self, uint32_t, const char* title, const char* text, uint32_t flags) {
            return static_cast<ChannelScript*>(self)->MessageBox(title, text, flags);
        };
        c.idle = [](void* self) { return static_cast<ChannelScript*>(self)->Idle(); };
        return c;
    }

    const std::string& error() const { return error_; }
    bool finished() const { return error_.empty() && next_ == steps_.size() && expected_.empty(); }

private:
    void Opened(uint32_t window) { windows_.push_back(window); }
    void Closed(uint32_t window) {
        for (size_t i = 0; i < windows_.size(); ++i)
            if (windows_[i] == window) windows_.erase(windows_.begin() + static_cast<long>(i--));
    }
    void Dump(uint32_t window) {
        if (!dump_ || !window) return;
        std::vector<char> text(1 << 16);
        if (channel_.describe(window, 0, text.data(), static_cast<uint32_t>(text.size())) >= 0) std::fputs(text.data(), stdout);
    }
    void Fail(const std::string& reason) {
        if (error_.empty()) error_ = (line_ ? "line " + std::to_string(line_) + ": " : std::string()) + reason;
    }
    int32_t MessageBox(const char* title, const char* text, uint32_t flags) {
        qv::ui::MessageBoxRequest request{0, title ? title : "", text ? text : "", flags};
        if (dump_) std::printf("message box \"%s\" \"%s\"\n", request.title.c_str(), request.text.c_str());
        if (!error_.empty()) return request.DefaultAnswer();
        if (expected_.empty() || expected_.front().title != request.title || expected_.front().text != request.text) {
            Fail("an unexpected message box \"" + request.title + "\" \"" + request.text + "\"");
            return request.DefaultAnswer();
        }
        const int answer = expected_.front().answer;
        expected_.erase(expected_.begin());
        return answer;
    }
    // 0: an input was posted; 2: nothing more to do (the open sheet ends).
    int32_t Idle() {
        using Kind = qv::ui::ScriptPresenter::Step::Kind;
        // The newest window as the last input (or its opening) left it.
        if (!windows_.empty()) Dump(windows_.back());
        while (error_.empty() && next_ < steps_.size()) {
            const auto& step = steps_[next_++];
            if (step.line) line_ = step.line;
            if (step.kind == Kind::Answer) {
                expected_.push_back(step);
            } else if (step.kind == Kind::Dump) {
                Dump(windows_.empty() ? 0 : windows_.back());
            } else if (step.kind == Kind::Input) {
                if (windows_.empty()) {
                    Fail("no window is open");
                    break;
                }
                const uint32_t top = windows_.back();
                channel_.postInput(top, step.input.control, step.input.action.c_str(), step.input.value.c_str());
                return 0;
            } else {
                Fail("the sheet chooses no files");
            }
        }
        if (error_.empty() && !windows_.empty()) Fail("the script ended while the sheet was open");
        return 2;
    }

    UiChannel channel_;
    std::vector<qv::ui::ScriptPresenter::Step> steps_;
    bool dump_;
    size_t next_ = 0;
    int line_ = 0;
    std::vector<qv::ui::ScriptPresenter::Step> expected_;
    std::vector<uint32_t> windows_;
    std::string error_;
};

}  // namespace quorvane
