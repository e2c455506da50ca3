/* The reverse-DNS cache of the engines (libZanthor.so, libzanthor_stream.so):
 * the host names learned for client and site addresses, kept across report
 * runs in "NSLOOKUP.DTX" and "NSLOOKUP.DIN" in the registration's data folder
 * (docs/stored-files.md).
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Empties the cache: deletes both files from the registration's data folder
 * and opens a fresh cache there. reserved is not used. Answers 1. */
QV_API int32_t ZAN_FlushDNSCache(int32_t reserved);

/* The host name of a dotted IPv4 address as a report run finds it: from the
 * cache, else by a look-up whose answer (or failure) the cache then keeps.
 * The cache is opened in the registration's data folder when it is not open
 * and stays open until the registration ends. Copies the name (or, without
 * one, the address) into name (size bytes) and answers 4 from the cache,
 * 2 looked up, 3 the look-up failed, 5 the text is no dotted address, 0 an
 * argument is missing. */
QV_API int32_t ZAN_LookupDNSName(const char* address, char* name, uint32_t size);

/* Told of each reverse look-up a report run makes, on the thread that calls
 * ZAN_PeekReport (or ZAN_CloseReport), once its result is known: the dotted
 * address, the host name (the address when there is none) and the result,
 * 2 looked up, 3 no name, 7 timed out. Answers from the cache are no
 * look-ups and are not told. */
typedef void (*ZanDNSLookupTrace)(void* context, const char* address, const char* name, int32_t result);

/* Installs the trace for the runs that follow (null removes it); context is
 * handed back to it unchanged. */
QV_API void ZAN_SetDNSLookupTrace(ZanDNSLookupTrace trace, void* context);

#ifdef __cplusplus
}
#endif
