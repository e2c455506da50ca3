/* The view buffers of a report run with activity detail (mode bit 0x1000 of
 * ZAN_Cre8Report, zanthor/ReportRun.h): the run's activity files, numbered
 * from 0, one of which is the viewed one (0 when the run starts; only these
 * exports move it). Each file holds the run's header and the text of the
 * records of one split key; the host reads it through its descriptor or its
 * path, and may attach one 32-bit value to each buffer.
 *
 * On a run without activity files (or null) the exports answer 0, null or
 * -1 (the descriptor) and change nothing; an index outside 0 to count - 1 is
 * refused the same way. The files, and the folder of the run's own that
 * holds them, are removed by ZAN_CloseReport. Both engines have them alike;
 * calls come from the host's thread. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

typedef struct ZanReportRun ZanReportRun;

/* Room of the buffer of ADT_GetReportASCII_Filename. */
#define ZAN_ACTIVITY_PATH_SIZE 300

#ifdef __cplusplus
extern "C" {
#endif

/* The viewed file's descriptor (opened for reading and writing; the engine
 * appends at its end), reopened when the pool had closed it; -1 when there
 * is none or it cannot be reopened. The engine owns it: never close it. */
QV_API int32_t ADT_GetReportASCII_fh(ZanReportRun* run);
/* The viewed file's full path into buffer (ZAN_ACTIVITY_PATH_SIZE bytes,
 * cut to fit); answers buffer, or null (buffer untouched) when there is no
 * file or buffer is null. */
QV_API char* ADT_GetReportASCII_Filename(ZanReportRun* run, char* buffer);
/* Stores value as the viewed buffer's attached value. */
QV_API void ADT_AttachLongToReport(ZanReportRun* run, int32_t value);
/* The number of view buffers. */
QV_API int32_t ADT_ViewReportCount(ZanReportRun* run);
/* The index of the viewed buffer. */
QV_API int32_t ADT_GetViewReportBufferNum(ZanReportRun* run);
/* Buffer n's split key (260 bytes, terminated), followed in memory by its
 * label (50 bytes, terminated): the key, or a host text for an empty key.
 * Valid until ZAN_CloseReport. */
QV_API const char* ADT_GetViewReportDescPtr(ZanReportRun* run, int32_t n);
/* Views buffer n (its file reopened when closed); answers its attached
 * value. */
QV_API int32_t ADT_SetViewReportBuffer(ZanReportRun* run, int32_t n);
/* Views the previous buffer (the last after 0) or the next one (0 after the
 * last); answer its attached value. With one buffer both stay on 0. */
QV_API int32_t ADT_PreviousViewReportBuffer(ZanReportRun* run);
QV_API int32_t ADT_NextViewReportBuffer(ZanReportRun* run);

#ifdef __cplusplus
}
#endif
