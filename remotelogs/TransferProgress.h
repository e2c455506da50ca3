// Progress of a transfer as the host sees it: messages sent to the host's
// progress window (a target of the host's event loop, given to ZAN_OpenURL
// or ZAN_Cre8URL), their texts taken from the host's strings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Flavor.h"
#include "platform/eventloop/EventLoop.h"
#include "zanthor/UrlTransfer.h"

ZAN_NAMESPACE_BEGIN

// Messages the host's progress window receives (zanthor/UrlTransfer.h).
inline constexpr uint32_t kProgressTextMessage = ZAN_URL_MSG_TEXT;
inline constexpr uint32_t kProgressClosingMessage = ZAN_URL_MSG_CLOSING;
inline constexpr uint32_t kProgressClosedMessage = ZAN_URL_MSG_CLOSED;
inline constexpr uint32_t kProgressClosedOdbcMessage = ZAN_URL_MSG_CLOSED_ODBC;
inline constexpr uint32_t kProgressLoggedInMessage = ZAN_URL_MSG_LOGGED_IN;
inline constexpr uint32_t kProgressUploadMessage = ZAN_URL_MSG_UPLOAD;
inline constexpr uint32_t kProgressBytesMessage = ZAN_URL_MSG_BYTES;
inline constexpr uint32_t kProgressPercentMessage = ZAN_URL_MSG_PERCENT;
static_assert(ZAN_URL_MSG_PERCENT == qv::eventloop::kUser);

// Host texts of the progress messages.
inline constexpr uint16_t kConnectingTextId = 5600;  // followed by a URL or path
inline constexpr uint16_t kFtpLoginTextId = 5601;    // user name, host
inline constexpr uint16_t kFetchingTextId = 5603;    // followed by a remote path
inline constexpr uint16_t kHttpLoginTextId = 5607;   // user name, host
// The streaming-media engine's first text of a transfer, shown alone.
inline constexpr uint16_t kStreamConnectingTextId = 5775;

// Sends the first progress text of a transfer: kConnectingTextId followed by
// source (a URL or path), or in the streaming-media engine
// kStreamConnectingTextId alone.
void SendConnectingText(const std::string& source);

// Sends a message to the progress window, when there is one.
void SendProgress(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
// Sends kProgressTextMessage with host text id followed by tail cut to 60
// characters.
void SendProgressText(uint16_t textId, const std::string& tail);
// Sends kProgressTextMessage with host text id, whose "%s" take user and
// host in turn (never a password).
void SendLoginText(uint16_t textId, const std::string& user, const std::string& host);
// A host text with its "%s" replaced by the arguments in turn ("%%" is a
// percent sign; any other '%' stays as it is; a "%s" beyond the arguments
// becomes empty).
std::string FormatHostText(const char* format, const std::vector<std::string>& args);

ZAN_NAMESPACE_END
