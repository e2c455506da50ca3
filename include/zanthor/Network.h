/* Network services of the engines (libZanthor.so, libzanthor_stream.so) that
 * the host calls: the cached host-name look-up, the text of the last
 * transfer error and a GET of any http:// URL into a file.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

/* Room for the text ZAN_GetURLErrMsg copies, its terminating zero included. */
#define ZAN_URL_ERROR_SIZE 100
/* Room for the text ZAN_GetSummaryErrMsg copies, its terminating zero
 * included. */
#define ZAN_SUMMARY_ERROR_SIZE 104

#ifdef __cplusplus
extern "C" {
#endif

/* Looks up the IPv4 address of a host name (a dotted address is converted as
 * it is) and stores it in *address in network byte order, or 0xFFFFFFFF when
 * the name does not resolve. The last 20 names that resolved are answered
 * from a cache. Always answers 0. */
QV_API int32_t GetHostByName(const char* name, uint32_t* address);

/* Copies the text of the last transfer error (empty when the last transfer
 * had none) into out, which holds ZAN_URL_ERROR_SIZE bytes. */
QV_API void ZAN_GetURLErrMsg(char* out);

/* Copies the text of the last report error (why the latest report run was
 * refused, failed or produced no report; empty when there was none) into
 * out, which holds ZAN_SUMMARY_ERROR_SIZE bytes. */
QV_API void ZAN_GetSummaryErrMsg(char* out);

/* Starts fetching an http:// URL into the file outFile (deleted and made
 * anew): the whole answer, status line and header included, is written as it
 * comes. user and password (Basic authorisation) go with the request when
 * user is not empty; referrer and userAgent, when not null, become its
 * "Referrer: " and "User-Agent: " lines. The request goes through the proxy
 * when ProxyEnable is set. notifyWindow (a target of the host's event loop,
 * may be null) is sent notifyMessage when the fetch ends: wParam 0 when the
 * answer was received, else the connection's error code. The fetch runs
 * while the engine's event loop is pumped (ZAN_PeekURL pumps it). 1 when the
 * fetch started, 0 when it could not (no network libraries, not an http://
 * URL, a host that does not resolve, a file or socket that cannot be made). */
QV_API int32_t ZAN_HTTP_Get(const char* url, const char* outFile, const char* user, const char* password,
                            const char* referrer, const char* userAgent, void* notifyWindow, uint32_t notifyMessage);

#ifdef __cplusplus
}
#endif
