/* The advertising views file of the engines: ADVIEWS.TXT in the application
 * folder, one campaign per line in three double-quoted fields (the view URLs
 * separated by blanks, the click URLs the same, the campaign's name). The
 * analysis reads it for every report run; a host may read it through these
 * functions to show or edit the campaigns.
 *
 * Whoever opens the stream closes it with ZAN_CloseAdViewsDataFile, also
 * after a bad line. */
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "qv/Export.h"

/* Room of the outputs of ZAN_GetAdViewsEntry, terminating zero included. */
#define ZAN_ADVIEWS_NAME_SIZE 100
#define ZAN_ADVIEWS_URLS_SIZE 256

#ifdef __cplusplus
extern "C" {
#endif

/* ADVIEWS.TXT of the application folder (its name taken without regard to
 * case) open for reading, or null when it cannot be opened. */
QV_API FILE* ZAN_OpenAdViewsDataFile(void);

/* Reads the next campaign: the view URLs into views and the click URLs into
 * clicks (ZAN_ADVIEWS_URLS_SIZE bytes each), the name into name
 * (ZAN_ADVIEWS_NAME_SIZE bytes); texts too long are cut. Lines without a
 * double quote are passed over. Answers 1 for a campaign, 0 at the end of
 * the file (or for a null argument), -1 for a line whose quotes do not make
 * three fields (the user is told "Bad file format in advertising views and
 * clicks file."; the stream stays open). */
QV_API int32_t ZAN_GetAdViewsEntry(FILE* stream, char* name, char* views, char* clicks);

/* Closes the stream; answers fclose's result (0), or -1 for null. */
QV_API int32_t ZAN_CloseAdViewsDataFile(FILE* stream);

#ifdef __cplusplus
}
#endif
