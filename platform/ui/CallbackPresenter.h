// The presenter behind a library's C interface of its windows
// (include/qvm/UiPresenter.h): it forwards the Ui's calls to the host's
// callbacks, and the calls below carry out the four exports on the
// library's Ui (the exports themselves are each library's, run through its
// export guard).
#pragma once

#include <cstdint>

#include "platform/ui/Ui.h"
#include "qvm/UiPresenter.h"

namespace qv::ui {

class CallbackPresenter : public Presenter {
public:
    explicit CallbackPresenter(const QVUI_PresenterCallbacks& callbacks) : c_(callbacks) {}
    void Opened(Ui&, uint32_t window) override;
    void Changed(Ui&, uint32_t window) override;
    void Closed(Ui&, uint32_t window) override;
    void Refused(Ui&, uint32_t window, const Input& input, const std::string& reason) override;
    int MessageBox(Ui&, const MessageBoxRequest& request) override;
    std::optional<std::string> ChooseFile(Ui&, const FileRequest& request) override;
    void Help(Ui&, const HelpRequest& request) override;
    Next Idle(Ui&) override;

private:
    QVUI_PresenterCallbacks c_;
};

// The exports' work on a Ui.
int32_t SetCallbackPresenter(Ui& ui, const QVUI_PresenterCallbacks* callbacks);
int32_t DescribeWindowInto(Ui& ui, uint32_t window, bool json, char* out, uint32_t size);
int32_t PostWindowInput(Ui& ui, uint32_t window, int32_t control, const char* action, const char* value);
int32_t PumpUi(Ui& ui, int32_t timeoutMs);

}  // namespace qv::ui
