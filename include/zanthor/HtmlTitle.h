/* Page titles: the text of a page's <TITLE> element (or <QVHDR>), for a
 * local file, an ftp:// URL or an http:// URL, as reports show it beside a
 * page's URL. Answers come from the title cache of the report run (the
 * "title.wdb" file of the data folder) while it holds them; outside a run a
 * call loads that file, answers and writes it back.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

/* Room for a title, its terminating zero included. */
#define ZAN_TITLE_SIZE 81

/* Progress of a fetch: called with a text, or with a null text on every
 * wait without news. Its first and last arguments are null. */
typedef int (*ZAN_TitleStatusFn)(void* unused, const char* text, void* unused2);

#ifdef __cplusplus
extern "C" {
#endif

/* The title of url (mode 1: the text between <QVHDR> and </QVHDR>, any
 * other mode between <TITLE> and </TITLE>) into title (ZAN_TITLE_SIZE bytes:
 * at most 80 characters; inner tags dropped, cut at the first line end).
 * user and password go with a remote request when user is not empty; status
 * may be null. 1 when a title was found (possibly empty, from the cache), 0
 * otherwise (also when the module INI's NoHTMLTitles is 1). *failed (may be
 * null) becomes 1 when the server could not be reached, so that callers stop
 * asking it. A URL without a title is remembered for TitleCacheLifespan
 * seconds too. */
QV_API int32_t ZAN_GetHTML_Title(int32_t mode, const char* url, const char* user, const char* password, char* title,
                                 ZAN_TitleStatusFn status, int32_t* failed);

#ifdef __cplusplus
}
#endif
