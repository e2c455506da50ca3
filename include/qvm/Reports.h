/* The callbacks of the monitoring cartridge that the host's report script
 * calls while host callback 15 runs (qvm/Cartridge.h), and the report error
 * display. Each takes the report's context as the cartridge handed it to
 * callback 15 as its first argument.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The value of a token for the background report (every monitor profile,
 * one per row index). status (room for 64 characters) receives
 * "TOKEN RETREIVED SUCCESSFULLY", "TOKEN RETRIEVAL ERROR" (no record of that
 * row) or "BAD" (an unknown token). The answer stays valid until the next
 * call; count and parameter are not used. */
QV_API const char* GetSummaryValueBackground(void* context, const char* token, int32_t row, int32_t count,
                                             const char* parameter, char* status);
/* Progress of the script: done of total, a line of text; a nonzero stop
 * answers 0 at once. Answers 1 to go on, 0 to stop. */
QV_API int TakeStatus(void* context, int32_t done, int32_t total, const char* text, int32_t stop);
/* A file the script produced: action 0 copies it into the report's folder,
 * action 1 lists it for delivery when the report does not go to a file.
 * Answers 1, or 0 when memory for the list ran out. */
QV_API int FileActions(void* context, int32_t action, const char* file);
/* Shows a report error through host callback 1 (see the cartridge's report
 * folders). */
QV_API int DisplayReportError(void* owner, const char* title, const char* text, int32_t titleId, int32_t textId,
                              int32_t flag);

#ifdef __cplusplus
}
#endif
