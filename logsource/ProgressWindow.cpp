/*
 * Passes a message with its number and optional text pointer to the host's progress window, or
 * drops it without one.
 */
#include "logsource/ProgressWindow.h"

#include "foundation/Engine.h"
#include "platform/eventloop/EventLoop.h"

ZAN_NAMESPACE_BEGIN

void SendToProgressWindow(uint32_t message, uintptr_t wParam, const char* text) {
    auto* window = static_cast<qv::eventloop::Target*>(TheEngine().ProgressWindow());
    if (!window) return;
    window->Send(message, wParam, reinterpret_cast<intptr_t>(text));
}

ZAN_NAMESPACE_END
