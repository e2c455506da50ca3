// Where the deliveries' notices go: the alert windows (the Test Alert Status
// window, the Alert Errors window, the status list window) under the window
// messages they listen to. The windows are made by the cartridge's user
// interface; a notice for a window that does not exist is dropped (an error
// notice also goes to the trace sink). Tests watch the notices through a sink
// of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "cartridge/engine/StatusNotice.h"

namespace qvm {

enum class AlertWindow { kTestStatus, kAlertErrors, kStatusList };

inline constexpr int32_t WM_ALERT_EMAIL_STATUS = 5026;
inline constexpr int32_t WM_ALERT_KIND_BEGIN = 5034;
inline constexpr int32_t WM_ALERT_KIND_END = 5035;
inline constexpr int32_t WM_MAIL_PROGRESS = 2123;
// Kind codes of WM_ALERT_KIND_BEGIN and WM_ALERT_KIND_END.
inline constexpr int32_t kKindCodeEmail = 1;

// Set when the Test Alert Status window is closed: a test delivery may stop.
extern std::atomic<bool> TestCancelFlag;

// A notice (kind, window message, text, profile name).
void SendAlertNotice(AlertWindow window, const StatusNotice& notice);
// A message without a notice: WM_ALERT_KIND_BEGIN and _END with their kind
// code, WM_MAIL_PROGRESS with a text.
void SendAlertMessage(AlertWindow window, int32_t message, int32_t param, const std::string& text = "");

// What a sink sees of one notice or message (kind 0 for a plain message).
struct AlertNoticeEvent {
    AlertWindow window;
    int32_t message;
    int32_t kind;
    int32_t param;
    std::string text;
    std::string profile;
};
// Replaces where notices go (empty: back to the windows).
void SetAlertNoticeSinkForTesting(std::function<void(const AlertNoticeEvent&)> sink);

}  // namespace qvm
