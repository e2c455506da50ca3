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

/* The live status of one monitor profile (1040 bytes, no padding; the form
 * the monitoring process sends to the other processes of its suite). */
typedef struct MONITOR_DATA_RECORD {
    char Host[256];          /* the monitored host */
    int32_t LastResult;      /* 1 up, 0 down */
    int32_t Disabled;        /* the profile or the whole monitor is disabled */
    int32_t DisplayState;    /* 0 up, 1 initializing or verifying, 2 down, 3 disabled */
    char Description[256];
    char TypeName[256];      /* the monitor type */
    int32_t StateSinceTime;  /* the last change of state, seconds since 1970 */
    char StatusText[256];
} MONITOR_DATA_RECORD;

/* The live status of every monitor profile of the suite, in list order: in
 * the monitoring process its own records, in any other the records the
 * monitoring process of the suite sends. *data must be null. Answers the
 * count with *data a block to give back with QVM_FreeMonitorData; 0 (*data
 * untouched) when there are no profiles; -1 when no monitoring process
 * answers. Not an operation of the host's table: a host binds it by name. */
QV_API int QVM_GetMonitorData(MONITOR_DATA_RECORD** data);
QV_API void QVM_FreeMonitorData(MONITOR_DATA_RECORD* data);

/* The value of a token for a device's report (the events of its status-log
 * history, one per row index). status (room for 64 characters) receives
 * "TOKEN RETREIVED SUCCESSFULLY", "TOKEN WAS UNKNOWN" (an unknown token) or
 * "TOKEN RETRIEVAL ERROR" (Var_Alert_Event_Type of a row beyond the listed
 * events). Var_Alert_Event_Type of a row chooses the event that the
 * per-event tokens read. The answer stays valid until the next call; count
 * and parameter are not used. */
QV_API const char* GetSummaryValue(void* context, const char* token, int32_t row, int32_t count,
                                   const char* parameter, char* status);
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
