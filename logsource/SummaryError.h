// The text of the last report error of the process (the summary error text):
// written by the report run and the summary when they refuse or fail, read
// by the host with ZAN_GetSummaryErrMsg (include/zanthor/Network.h). At most
// ZAN_SUMMARY_ERROR_SIZE - 1 characters are kept.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Sets the text (cut to the room the host reads).
void SetSummaryErrorText(const std::string& text);
// Sets the text to the host text of id.
void SetSummaryErrorTextId(uint16_t id);
// Empties the text.
void ClearSummaryError();
// The text as it stands.
const std::string& LastSummaryError();

ZAN_NAMESPACE_END
