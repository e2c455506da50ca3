/*
 * Carries a Ui's events and questions to a host through C callbacks, and the host's requests back
 * to the Ui. A callback left null is skipped, or answered with a default where the Ui needs an
 * answer. SetCallbackPresenter copies the callback table into a new presenter, which is owned here
 * while the Ui holds a plain pointer to it.
 */
#include "platform/ui/CallbackPresenter.h"

#include <cstring>
#include <memory>

namespace qv::ui {

namespace {

// The presenter a library's host set (one per library, kept for the
// library's life so that a Ui never points at a presenter that is gone).
std::unique_ptr<CallbackPresenter>& Installed() {
    static std::unique_ptr<CallbackPresenter> presenter;
    return presenter;
}

}  // namespace

void CallbackPresenter::Opened(Ui&, uint32_t window) {
    if (c_.opened) c_.opened(c_.context, window);
}

void CallbackPresenter::Changed(Ui&, uint32_t window) {
    if (c_.changed) c_.changed(c_.context, window);
}

void CallbackPresenter::Closed(Ui&, uint32_t window) {
    if (c_.closed) c_.closed(c_.context, window);
}

void CallbackPresenter::Refused(Ui&, uint32_t window, const Input& input, const std::string& reason) {
    if (c_.refused) c_.refused(c_.context, window, input.control, input.action.c_str(), reason.c_str());
}

int CallbackPresenter::MessageBox(Ui&, const MessageBoxRequest& request) {
    if (!c_.messageBox) return request.DefaultAnswer();
    return c_.messageBox(c_.context, request.owner, request.title.c_str(), request.text.c_str(), request.flags);
}

std::optional<std::string> CallbackPresenter::ChooseFile(Ui&, const FileRequest& request) {
    if (!c_.chooseFile) return std::nullopt;
    char chosen[4096] = {};
    if (c_.chooseFile(c_.context, request.save ? 1 : 0, request.title.c_str(), request.filter.c_str(),
                      request.folder.c_str(), request.name.c_str(), chosen, sizeof chosen) != 1)
        return std::nullopt;
    // The host may have filled the whole buffer, so the last byte is set to zero before the text
    // is measured.
    chosen[sizeof chosen - 1] = '\0';
    return std::string(chosen);
}

void CallbackPresenter::Help(Ui&, const HelpRequest& request) {
    if (c_.help) c_.help(c_.context, request.file.c_str(), request.context);
}

Presenter::Next CallbackPresenter::Idle(Ui&) {
    // Without a callback the answer is 1, which means Wait, as does any value other than 0 and 2.
    const int32_t answer = c_.idle ? c_.idle(c_.context) : 1;
    return answer == 0 ? Next::Acted : answer == 2 ? Next::GiveUp : Next::Wait;
}

int32_t SetCallbackPresenter(Ui& ui, const QVUI_PresenterCallbacks* callbacks) {
    // The Ui is detached first, so it holds no pointer to the old presenter while the owners below
    // change; with null callbacks it stays detached.
    ui.SetPresenter(nullptr);
    if (!callbacks) return 1;
    // The old presenter stays alive until it is replaced: a callback may be
    // running further up this thread's stack.
    static std::unique_ptr<CallbackPresenter> previous;
    previous = std::move(Installed());
    Installed() = std::make_unique<CallbackPresenter>(*callbacks);
    ui.SetPresenter(Installed().get());
    return 1;
}

// Returns the full length even when the copy is cut: "hello" into size 4 leaves "hel" and returns
// 5, so a result of size or more means the text did not fit. -1 means Describe gave no text, and
// out is then empty.
int32_t DescribeWindowInto(Ui& ui, uint32_t window, bool json, char* out, uint32_t size) {
    if (out && size) out[0] = '\0';
    std::optional<std::string> text = ui.Describe(window, json);
    if (!text) return -1;
    if (out && size) {
        const size_t n = std::min<size_t>(text->size(), size - 1);
        std::memcpy(out, text->data(), n);
        out[n] = '\0';
    }
    return static_cast<int32_t>(std::min<size_t>(text->size(), INT32_MAX));
}

int32_t PostWindowInput(Ui& ui, uint32_t window, int32_t control, const char* action, const char* value) {
    if (!action) return 0;
    return ui.PostInput(window, Input{control, action, value ? value : ""}) ? 1 : 0;
}

int32_t PumpUi(Ui& ui, int32_t timeoutMs) {
    // The loop is bound to the calling thread only while there are no windows; once one exists,
    // the binding is left alone.
    if (ui.Windows().empty() && !ui.loop().OnLoopThread()) ui.loop().BindToCurrentThread();
    return static_cast<int32_t>(ui.loop().Pump(timeoutMs));
}

}  // namespace qv::ui
