/* The report token protocol: the three callbacks that ZAN_DoSummary hands to
 * the host's report engine (the last three arguments of ZAN_ReportEngineFn,
 * zanthor/ReportRun.h) together with the run. The host's report script calls
 * them on the host's thread while the engine callback runs: for every
 * template token NewGetSummaryCallback, for its progress NewTakeStatus, and
 * for every file it produced NewFileActions. The first argument of each is
 * the run the engine callback received. Web engine only.
 *
 * Token answers follow one convention: numbers with ',' between groups of
 * three digits, percentages with up to two decimals, durations "HH:MM:SS";
 * a token without a value answers the empty text, never an error. Marker
 * answers are instructions to the script: "%%Remove%%" (drop this part; also
 * the answer of values that make no sense for a referrer or agent log),
 * "%%Keep%%", "%%BookMark%%", "%%BookMarkChapter%%", "%%RemoveChapter%%",
 * "%%BookMarkColumn%%" and "%%RemoveColumn%%". */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/ReportRun.h"

/* Room of the answer of NewGetSummaryCallback, its terminating zero
 * included. */
#define ZAN_TOKEN_ANSWER_SIZE 4096
/* The status text of every token call. */
#define ZAN_TOKEN_STATUS_TEXT "TOKEN RETREIVED SUCCESSFULLY"

typedef const char* (*ZAN_GetSummaryFn)(ZanReportRun* run, const char* token, int32_t index, int32_t count,
                                        const char* parameters, char* status);
typedef int32_t (*ZAN_TakeStatusFn)(ZanReportRun* run, int32_t done, int32_t total, const char* text, int32_t stop);
typedef int32_t (*ZAN_FileActionsFn)(ZanReportRun* run, int32_t action, const char* path);

#ifdef __cplusplus
extern "C" {
#endif

/* The answer of one template token. token: the token word (a section word
 * and a column word, "TopBrowsersHits", or a word of its own,
 * "HeaderTotalHits"); index: the row, slot or entry the script stands at;
 * count: the number of elements of parameters; parameters: the enclosing
 * sections, innermost first, as "Word:value" elements separated by ';'
 * (must be a text, possibly empty: null answers the empty text); status
 * (may be null; room for 29 characters): receives ZAN_TOKEN_STATUS_TEXT
 * for every token, known or not. The answer (at most 4095 characters and a
 * terminating zero) stays valid until the next call. */
QV_API const char* NewGetSummaryCallback(ZanReportRun* run, const char* token, int32_t index, int32_t count,
                                         const char* parameters, char* status);

/* The script's progress: done of total (total 0 resets the maximum that
 * the percentage is taken of; the maximum only grows otherwise), a status
 * line for the host's status callback, stop non-zero when the script stops
 * with text as its error. 1: go on; 0: stop (the host's progress callback
 * cancelled, and the summary error text is emptied; or stop was set, and
 * text became the summary error text of ZAN_GetSummaryErrMsg). */
QV_API int32_t NewTakeStatus(ZanReportRun* run, int32_t done, int32_t total, const char* text, int32_t stop);

/* A file the script produced. action 0: copies the regular file path into
 * the folder of the run's output path, under its own file name; 1: hands
 * path to the host's status callback as a produced file; any other: nothing.
 * 1, or 0 when the copy failed (the summary error text says why). */
QV_API int32_t NewFileActions(ZanReportRun* run, int32_t action, const char* path);

#ifdef __cplusplus
}
#endif
