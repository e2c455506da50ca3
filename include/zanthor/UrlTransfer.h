/* Fetching a profile's logs before a report run. The host opens the
 * transfer, polls it while it runs, then closes it, which builds the
 * profile's log list and finds the span of its logs:
 *
 *   ZAN_OpenURL; while ZAN_PeekURL answers 0: show ZAN_GetURLDonePercent;
 *   ZAN_CloseURL; after the report ZAN_FreeURL.
 *
 * An ftp:// source is mirrored into the folder "<source>.ftp" of the data
 * folder given at registration, with its file list in "<source>.dir" there
 * (the source is the profile file's name without its extension, or
 * "<profile>_<server>" for a member of a server cluster). The profile's
 * download mode (the FTPDownload setting) decides what is fetched: "Detect"
 * fetches the files whose listing line changed since the last run, "Once"
 * fetches once per engine process, any other value everything. Files no
 * longer listed lose their local copy. The transfer runs inside
 * ZAN_PeekURL, which lets it work for up to 100 ms per call; a transfer idle
 * for longer than TransferTimeout seconds ends with an error. The text of
 * the last error: ZAN_GetURLErrMsg (zanthor/Network.h).
 *
 * An http:// source names its files in its path list ("|" or blanks
 * between them); every one is fetched into the same mirror by an HTTP/1.0
 * GET (through the proxy when ProxyEnable is set). In "Detect" mode a local
 * copy of 1024 bytes or more is resumed: only what follows it is fetched,
 * after its last 1024 bytes were found unchanged on the server, else the
 * head of the file is fetched again too. A status other than 200 and 206, a
 * receive error, an early close or a time-out ends the transfer with an
 * error text; ZAN_CloseURL then answers ZAN_URL_FAILED without scanning, and
 * the mirror keeps what it had.
 *
 * Local-file and ODBC sources pass through without a transfer: the first
 * ZAN_PeekURL reports the end.
 *
 * For an upload: ZAN_Cre8URL, the same polling, then ZAN_CloseFTP.
 *
 * The streaming-media engine differs: it fetches an ftp:// or http:// source
 * of a single server only (a profile with two or more servers answers
 * ZAN_URL_FAILED and fetches nothing); its first progress text is host text
 * 5775 alone; ZAN_CloseFTP announces the end (ZAN_URL_MSG_CLOSING, then
 * ZAN_URL_MSG_CLOSED, or ZAN_URL_MSG_CLOSED_ODBC for an ODBC source) for
 * every source but local files; and ZAN_CloseURL answers 0 with FastRefresh
 * 1 when the scan built the log list (any scan result but 0), else
 * ZAN_URL_FAILED with FastRefresh 0.
 *
 * The progress window is a target of the host's event loop
 * (platform/eventloop: qv::eventloop::Target*), or null. The engine sends it
 * the ZAN_URL_MSG_* messages below while it works. One transfer at a time
 * per process; every call on the host's thread.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalysisProfile.h"

#define ZAN_URL_OK 0
#define ZAN_URL_FAILED 0xFFFF

/* Messages sent to the progress window (lParam texts are valid during the
 * call only). */
#define ZAN_URL_MSG_PERCENT 0x0400        /* wParam: percent done of a cluster member */
#define ZAN_URL_MSG_TEXT (0x0400 + 20)    /* lParam: const char* progress text */
#define ZAN_URL_MSG_CLOSING (0x0400 + 21) /* the transfer is being closed */
#define ZAN_URL_MSG_CLOSED (0x0400 + 22)
#define ZAN_URL_MSG_CLOSED_ODBC (0x0400 + 23) /* streaming-media engine: an ODBC source was closed */
#define ZAN_URL_MSG_LOGGED_IN (0x0400 + 24)
#define ZAN_URL_MSG_UPLOAD (0x0400 + 26)  /* lParam: const char* remote path of a started upload */
#define ZAN_URL_MSG_BYTES (0x0400 + 31)   /* lParam: const char* decimal count of the bytes done */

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
/* Percent done of the current file (0 when its size is not known). Sends
 * ZAN_URL_MSG_BYTES first when the bytes done changed since the last call. */
QV_API uint16_t ZAN_GetURLDonePercent(void* transfer);
/* Ends the transfer (a running one is aborted) and frees the handle (null
 * is accepted). Files that were to be fetched and were not are fetched
 * again by the next transfer. */
QV_API void ZAN_CloseFTP(int32_t ignored, void* transfer, AnalysisProfile* profile);
/* ZAN_CloseFTP, then, with a profile, builds its log list from the transfer
 * list and scans the span of its logs (FirstRecordTime, LastRecordTime,
 * TotalLogSizeKB, LogFiles). When the scan found times (bit 0) FastRefresh
 * becomes 1 and the answer is 0, or 16 when a log could not be read (a ZIP
 * or GZIP log that cannot be unpacked, or a path that names no regular
 * file); otherwise FastRefresh is 0 and the answer is the scan's result
 * bits: 2 a pattern matched nothing, 4 files were left out by the time
 * cache, 8 no log times, 16 a log could not be read. Without a profile:
 * 0. ZAN_URL_FAILED when an HTTP download failed (nothing is scanned). */
QV_API uint16_t ZAN_CloseURL(int32_t hostContext, void* transfer, AnalysisProfile* profile);
/* Closes and frees the profile's log list. Answers 0. */
QV_API uint16_t ZAN_FreeURL(AnalysisProfile* profile);
/* Starts sending localFile to an ftp:// URL ("ftp://host[:port]/path"; date
 * tokens of the path are replaced) as user with password. ZAN_URL_OK with
 * *transfer set while it runs; ZAN_URL_FAILED when the URL is no ftp:// URL,
 * the login fails or the file cannot be read (ZAN_GetURLErrMsg says why).
 * An odbc: URL answers ZAN_URL_OK and does nothing (*transfer null). */
QV_API uint16_t ZAN_Cre8URL(void* progressWindow, const char* url, const char* user, const char* password,
                            const char* localFile, void** transfer);

#ifdef __cplusplus
}
#endif
