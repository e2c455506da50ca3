// A progress or error line that an alert delivery sends to an alert status
// window (the window shows "Unknown Profile" when profile is empty).
#pragma once

#include <cstdint>

#include "platform/eventloop/EventLoop.h"

namespace qvm {

struct StatusNotice {
    static constexpr int kProgress = 1;
    static constexpr int kError = 3;

    int32_t kind = kProgress;
    int32_t message = 0;   // the window message it is sent under
    char text[2048] = {};  // the line, filled by the sender
    char profile[2048] = {};

    // Fills kind and message and copies the profile's description (cut to
    // the field; empty for null).
    void Set(int32_t noticeKind, int32_t windowMessage, const char* profileName);
    // Sends the record under its message (wParam 0, lParam the record's
    // address) to the window and returns when the window's thread has
    // handled it; the receiver reads the record during the call only. False
    // (nothing sent) with no window, for a window that is gone, or when its
    // thread has not taken the notice within waitMs (-1: no limit).
    bool Send(qv::eventloop::TargetHandle window, int waitMs = -1) const;
};

}  // namespace qvm
