// Line grammars of the server log formats beside the Common family and W3C
// extended logs: 3 IIS (comma-separated, with an extended form carrying the
// user agent, referrer and cookie), 5 WinFormat (tab-separated), 4 EMWAC
// (blank-separated, no status or bytes), 12 Zeus Extended (bar-separated),
// 6 Open Market (brace-delimited key and value groups) and 13 Squid (native
// proxy-cache lines).
//
// Every parser follows the parser contract of logsource/LogFormat.h: fields
// are cut in place in the record's line copy (which holds the line and the
// line after it), the record's text pointers point at them, short texts
// ("HTTP/1.0", "200") are written behind the line into the spare bytes, and
// the answer is the bytes consumed (the line through its line end). All six
// share one frame (finding the line, the answer, finishing the record) and
// differ only in how they cut their fields. IIS, WinFormat, EMWAC and Zeus
// end with FinishCommonRecord; Open Market and Squid finish their records
// themselves.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"
#include "logsource/zanrec.h"

ZAN_NAMESPACE_BEGIN

// "client, user, date, time, service, server, server address, time taken,
// bytes received, bytes sent, status, system status, request type, target,
// parameters," — the service must be W3SVC... or MSFTPSVC...; a line with
// three or more ", " pairs behind the target is the extended form (user
// agent, referrer, [cookie,] parameters, last). With positioned set the
// web engine reads only the date and time (the streaming-media engine
// reads the line whole all the same). A request type that is neither a transfer
// (SENT, CREATED) nor GET, POST or HEAD sets *skip.
uint32_t ParseIISLogLine(ZanRecord* record, bool* failed, bool* skip, int positioned);

// Twelve tab-ended fields: date and time, client, site, -, user, method,
// URL, referrer, -, user agent, status, bytes sent (dates count as GMT).
uint32_t ParseWinFormatLogLine(ZanRecord* record, bool* failed);

// "server month day time year site client method URL protocol ...": status
// 200 and 0 bytes are written behind the line.
uint32_t ParseEMWACLogLine(ZanRecord* record, bool* failed);

// "yymmdd hhmmss|client|method|URL|-|status|user|bytes|cookie|referrer|agent"
// (dates count as GMT). The line buffer is first replaced by one 20 bytes
// larger. A line that ends after the referrer has no user agent.
uint32_t ParseZeusLogLine(ZanRecord* record, bool* failed);

// "log {start N} {host H} {addr A} {method M} {url U} {status S} {bytes B}
// {agent G} {referrer R}": start, host, method, url, status and bytes are
// required; start is seconds since 1970 (UTC).
uint32_t ParseOpenMarketLogLine(ZanRecord* record, bool* failed);

// "seconds.millis elapsed client result/status bytes method URL user ...":
// a full proxy URL gives its scheme as protocol and its path (without the
// leading '/') as URL. Only GET, PUT, POST and HEAD are read.
uint32_t ParseSquidLogLine(ZanRecord* record, bool* failed);

// A time value counted as UTC as the analysing machine's local wall clock.
uint32_t ConvertUnixTimeToLocal(uint32_t time);

ZAN_NAMESPACE_END
