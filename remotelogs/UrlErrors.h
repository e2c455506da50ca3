// The last transfer error of the process, as a host text chosen by code: the
// FTP client's result codes (platform/ftp), 1010 when a remote source lists
// no file, and 2007 when a transfer stays idle longer than TransferTimeout.
// The host reads it with ZAN_GetURLErrMsg (include/zanthor/Network.h).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

inline constexpr int32_t kUrlErrorNoFile = 1010;
inline constexpr int32_t kUrlErrorTimeout = 2007;

// The host text id of a code, or 0 for a code without one.
uint16_t URLErrorTextId(int32_t code);

// Sets the last error text to the host text of code (cut to 99 characters);
// a code without a text leaves the last text as it is.
void URLErrorText(int32_t code);
// Sets the last error text to a text of its own (an HTTP download's refused
// status or receive error), cut to 99 characters.
void SetURLErrorMessage(std::string text);
// Empties the last error text.
void ClearURLError();
// The last error text.
const std::string& LastURLError();

ZAN_NAMESPACE_END
