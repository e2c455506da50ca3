// The Test Alert Status dialog (dialog 30001), opened by the Test buttons
// after a test alert was handed to its queue (AlertConfig::Generate): a tree
// (1169) with one branch per kind whose byte of TestBusyFlags is set ("Audio
// Alert" image 1, "E-Mail Alert" image 2, "Pager Alert" and "SNMP Alert"
// image 3), the delivery's texts below their branch, and the branch's image
// turned to its "done" image (4 audio, 5 e-mail, 6 pager and SNMP) when the
// kind's end message arrives, which also clears the kind's busy byte. While
// it is open it is the cartridge's test status window.
//
// Close sets TestCancelFlag, so that running test deliveries stop, and then
// waits for their end messages by pumping the user-interface thread in short
// slices. The wait is bounded: a kind whose queue worker does not run is
// given up at once, any other after waitLimitMs; a given-up kind's byte is
// cleared and its branch says so.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ui/Dialog.h"

namespace qvm {

inline constexpr int kTestStatusDialog = 30001;
inline constexpr int kTestStatusTree = 1169;
inline constexpr int kTestStatusHelpContext = 8051;

struct TestStatusOptions {
    int waitLimitMs = 30000;
    // Whether the queue worker of a kind (its TestBusyFlags index) runs;
    // unset: asks the cartridge's queues.
    std::function<bool(int busyIndex)> queueRuns;
};

class TestAlertStatusDialog : public qv::ui::Dialog {
public:
    explicit TestAlertStatusDialog(TestStatusOptions options = {});

    // The branch of a kind (TestBusyFlags index), 0 when it has none.
    uint32_t root(int busyIndex) const { return roots_[busyIndex]; }

private:
    intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void AddLine(int busyIndex, const std::string& text);
    void CloseAfterWait();

    TestStatusOptions options_;
    uint32_t roots_[4] = {};
};

// Opens the dialog modally on owner and returns when it was closed.
int RunTestAlertStatus(qv::ui::Window* owner, TestStatusOptions options = {});

}  // namespace qvm
