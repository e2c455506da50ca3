/* The ODBC log source of the engines (libZanthor.so, libzanthor_stream.so):
 * a log kept in a database table, loaded once per process when the log-file
 * list of a profile with an ODBC server list is built.
 */
#pragma once

#include "qv/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Closes the loaded ODBC log table: the given log source's connection (when
 * not null) and every connection the log source opened, the row index and
 * the loaded source. The host calls it after a run; null is fine. */
QV_API void ZAN_CloseODBC(void* handle);

#ifdef __cplusplus
}
#endif
