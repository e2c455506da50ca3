// The host's progress window (ZAN_SetProgressHWND: a target of the host's
// event loop) as the long operations of log acquisition use it outside a
// transfer: unpacking ZIP and GZIP logs and loading an ODBC log table send it
// their percent, file-name and row-count messages, then poll the progress
// dispatcher so that the host runs (and may cancel) between steps.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Messages the progress window receives.
inline constexpr uint32_t kProgressWindowPercent = 0x0400;       // wParam: percent done
inline constexpr uint32_t kProgressWindowFileName = 0x0400 + 20;  // lParam: const char* file name
inline constexpr uint32_t kProgressWindowSorting = 0x0400 + 23;   // the rows are being sorted
inline constexpr uint32_t kProgressWindowRowCount = 0x0400 + 32;  // lParam: const char* decimal row count

// Sends the message to the host's progress window, when there is one.
void SendToProgressWindow(uint32_t message, uintptr_t wParam = 0, const char* text = nullptr);

ZAN_NAMESPACE_END
