/* Visitor-cookie settings of the engines (libZanthor.so, libzanthor_stream.so)
 * for the host's settings pages: section "Cookie" of the module INI.
 *
 * A report run reads the settings once when it is created; changes take
 * effect with the next run. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 276 bytes; the host allocates its own copies. */
typedef struct CookieSettings {
    int32_t Enable;         /* 0: every cookie is ignored */
    int32_t Validate;       /* 1: keep only a cookie that identifies a visitor; 0: keep the field as logged */
    int32_t QuorvanePlugin; /* 1: accept values written by the product's web-server plug-in */
    int32_t CookieText;     /* 1: accept the cookie named CookieString (when QuorvanePlugin is 0) */
    char CookieString[260]; /* the site's cookie name */
} CookieSettings;

/* Reads keys Enable (default 1), Validate (1), QuorvanePlugin (1),
 * CookieText (0) and CookieString ("", at most 259 characters) into
 * settings. Answers the length of CookieString; 0 for a null argument. */
QV_API int32_t Cookie_GetIniSettings(CookieSettings* settings);

/* Writes the five keys ("1" for any non-zero flag, "0" otherwise). Answers
 * the result of the last write (non-zero: written); 0 for a null argument. */
QV_API int32_t Cookie_SaveIniSettings(const CookieSettings* settings);

/* 1 when the four flags and CookieString (case-sensitive) are equal, else 0
 * (also when an argument is null). Web engine only. */
QV_API int32_t CookieSettings_Equal(const CookieSettings* a, const CookieSettings* b);

#ifdef __cplusplus
}
#endif
