/* Fetching a profile's logs before a report run. The host opens the
 * transfer, polls it while it runs, then closes it, which builds the
 * profile's log list and finds the span of its logs:
 *
 *   ZAN_OpenURL; while ZAN_PeekURL answers 0: show ZAN_GetURLDonePercent;
 *   ZAN_CloseURL; after the report ZAN_FreeURL.
 *
 * Local-file and ODBC sources pass through without a transfer: the first
 * ZAN_PeekURL reports the end. Fetching ftp:// and http:// sources is not
 * part of this build: ZAN_OpenURL refuses them with ZAN_URL_FAILED.
 *
 * One transfer at a time per process; every call on the host's thread.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalysisProfile.h"

#define ZAN_URL_OK 0
#define ZAN_URL_FAILED 0xFFFF

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the profile file (a bare name in the profile folder, or a path) and
 * prepares the engine's transfer list from its sources. *transfer receives
 * the transfer handle (freed by ZAN_CloseFTP or ZAN_CloseURL). ZAN_URL_OK,
 * or ZAN_URL_FAILED when the profile cannot be read or its sources cannot
 * be fetched. */
QV_API uint16_t ZAN_OpenURL(void* progressWindow, const char* profileFileName, void** transfer);
/* 0 while the transfer runs, ZAN_URL_FAILED (0xFFFF) once it has ended. */
QV_API uint16_t ZAN_PeekURL(void);
/* Percent done of the current file (0 when its size is not known). */
QV_API uint16_t ZAN_GetURLDonePercent(void* transfer);
/* Ends the transfer and frees the handle (null is accepted). */
QV_API void ZAN_CloseFTP(int32_t ignored, void* transfer, AnalysisProfile* profile);
/* ZAN_CloseFTP, then, with a profile, builds its log list from the transfer
 * list and scans the span of its logs (FirstRecordTime, LastRecordTime,
 * TotalLogSizeKB, LogFiles). When the scan found times (bit 0) FastRefresh
 * becomes 1 and the answer is 0, or 16 when a log could not be read (a ZIP
 * or GZIP log that cannot be unpacked, or a path that names no regular
 * file); otherwise FastRefresh is 0 and the answer is the scan's result
 * bits: 2 a pattern matched nothing, 4 files were left out by the time
 * cache, 8 no log times, 16 a log could not be read. Without a profile:
 * 0. */
QV_API uint16_t ZAN_CloseURL(int32_t hostContext, void* transfer, AnalysisProfile* profile);
/* Closes and frees the profile's log list. Answers 0. */
QV_API uint16_t ZAN_FreeURL(AnalysisProfile* profile);

#ifdef __cplusplus
}
#endif
