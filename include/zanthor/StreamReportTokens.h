/* The value of a report token of a streaming-media report run, for the
 * host (libzanthor_stream.so only; quorvane token --stream). The stream
 * engine writes its report itself and has no token callback for a host
 * script: this export asks a token of a run the host made with
 * ZAN_Cre8Report, pulled with ZAN_PeekReport until 0xFFFF and ended with
 * ZAN_StreamRun_Finish, the way the report writer asks it of a template.
 * Host thread only. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/ReportRun.h"

/* The size of the value buffer the report writer gives a token. */
#define ZAN_STREAM_TOKEN_VALUE_SIZE 12800

#ifdef __cplusplus
extern "C" {
#endif

/* The value of token (the text between a template token's "%%" pairs, a
 * row index "[n]" or "[n,m]" included) in value (size bytes, cut to fit and
 * terminated) and the marker flag in *markerFlag (1: the value is a control
 * marker such as "%%Remove%%", or empty to drop the template line). Answers
 * 1 when a token family knows the token, 0 when none does (the value is
 * then empty) and for null, a failed run or a run without its analysis. */
QV_API int32_t ZAN_StreamRun_GetTokenValue(ZanReportRun* run, const char* token, char* value, uint32_t size,
                                           int32_t* markerFlag);

#ifdef __cplusplus
}
#endif
