/* Log sources as texts, as the engines (libZanthor.so, libzanthor_stream.so)
 * export them: the protocol codes of a log source and the normalisation of a
 * local log path (relative start and date tokens).
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

/* Protocol codes of a log source, with the prefix each is written with. */
typedef enum LogProtocol {
    LOG_PROTOCOL_FILE = 0, /* "file:///": a local or UNC path (any text without a known prefix) */
    LOG_PROTOCOL_FTP = 1,  /* "ftp://": fetched by FTP into a local mirror */
    LOG_PROTOCOL_HTTP = 2, /* "http://": fetched by HTTP into a local mirror */
    LOG_PROTOCOL_ODBC = 4  /* "odbc:": a table of an ODBC data source */
} LogProtocol;

/* Room of the path buffer NormalizeLogPath rewrites: the system's log path
 * buffers hold 349 characters and the terminating zero. */
#define LOG_PATH_BUFFER_SIZE 350

#ifdef __cplusplus
extern "C" {
#endif

/* Rewrites the local log path in place:
 *  - a path starting with "..\" or "../" is made relative to the parent of
 *    baseFolder, one starting with ".\" or "./" relative to baseFolder
 *    (baseFolder ends with a separator);
 *  - date tokens are replaced by the current local date and time: %yy% %year%
 *    (two-digit year), %yyyy%, %mm% %month%, %dd% %day%, %hour%, %minute%,
 *    %second%, %Mon% %mon% %MON% (month abbreviation as it is, lower case,
 *    upper case), %ymonth% %yday% %yyear% (yesterday), and %date-N% or
 *    %date+N%, which move the date of the tokens behind them N days back or
 *    on. Other "%" sequences stay as they are.
 * Separators are kept as written. path holds at least LOG_PATH_BUFFER_SIZE
 * bytes (or its own length and terminating zero, when longer); a result that
 * does not fit leaves path unchanged. Null arguments are ignored (a null
 * baseFolder reads as empty). */
QV_API void NormalizeLogPath(char* path, const char* baseFolder);

#ifdef __cplusplus
}
#endif
