// What a user sees of a transfer: the host's progress window (a target of the
// host's event loop, handed to ZAN_OpenURL or ZAN_Cre8URL) writes the
// engine's progress texts to stderr, one line each, and on a terminal keeps a
// percent line up to date.
#pragma once

#include <cstdint>
#include <string>

#include "platform/eventloop/EventLoop.h"

namespace quorvane {

class TransferProgressView {
public:
    TransferProgressView();
    ~TransferProgressView();
    TransferProgressView(const TransferProgressView&) = delete;
    TransferProgressView& operator=(const TransferProgressView&) = delete;

    // The progress window to hand to the engine.
    void* window() const { return target_; }
    // Shows the percent of the current file (on a terminal only).
    void ShowPercent(uint16_t percent);
    // Ends the percent line, if one is shown.
    void Finish();

private:
    intptr_t Receive(uint32_t message, uintptr_t wParam, intptr_t lParam);

    qv::eventloop::Target* target_ = nullptr;
    bool terminal_ = false;
    bool lineShown_ = false;
    std::string shown_;  // the percent line on the terminal
    std::string bytes_;  // the engine's last byte count text
};

}  // namespace quorvane
