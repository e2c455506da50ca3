/* Network services of the engines (libZanthor.so, libzanthor_stream.so) that
 * the host calls: the cached host-name look-up and the text of the last
 * transfer error.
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

#ifdef __cplusplus
}
#endif
