/* The translation plug-in of the web engine (libZanthor.so).
 *
 * When a profile names a translation profile, the engine hands every hit of
 * a report run to a translation plug-in, a separate shared object outside the
 * system that may rewrite the hit record before its URL is analysed. The
 * plug-in exports the five entry points below under these names; the engine
 * exports forwarders of the same names and argument lists, so that the host
 * can call the plug-in through the engine.
 *
 * Where the plug-in is looked for: only in the folder of the engine library's
 * own file, under the name ZAN_XLT_PLUGIN_FILE. The engine never searches the
 * current folder, the loader's search path or a path named by a profile.
 *
 * The plug-in is loaded by the first report run whose profile names a
 * translation profile (a failed load is tried again at the next such run) and
 * stays loaded until the process ends. Without a loaded plug-in
 * every forwarder does nothing and answers 0.
 *
 * The streaming-media engine (libzanthor_stream.so) has no forwarders.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/HitRecord.h"

/* File name of the plug-in, in the engine library's folder. */
#define ZAN_XLT_PLUGIN_FILE "libzan_xlt.so"

#ifdef __cplusplus
extern "C" {
#endif

/* A translation session of the plug-in; 0 is none (or failure). Wide enough
 * to hold a pointer. */
typedef intptr_t ZanXltSession;

/* The plug-in's entry points (plain C calling convention). */
typedef int32_t (*ZanXltInitializeFn)(void);                              /* 0: failure */
typedef ZanXltSession (*ZanXltOpenSessionFn)(const char* translationProfile); /* 0: failure */
typedef int32_t (*ZanXltTranslateFn)(ZanXltSession session, ZanRecord* record);
typedef int32_t (*ZanXltCloseSessionFn)(ZanXltSession session);
typedef int32_t (*ZanXltTerminateFn)(void);

#if !ZAN_RECORD_STREAM_FORM
/* Forwarders: each calls the plug-in's entry point of the same name with its
 * arguments and answers its result. They answer 0 without calling anything
 * when no plug-in is loaded, and also when a text or record argument is null
 * (the plug-in is never handed a null profile text or record). */
QV_API int32_t ZanXltInitialize(void);
QV_API ZanXltSession ZanXltOpenSession(const char* translationProfile);
QV_API int32_t ZanXltTranslate(ZanXltSession session, ZanRecord* record);
QV_API int32_t ZanXltCloseSession(ZanXltSession session);
QV_API int32_t ZanXltTerminate(void);
#endif

#ifdef __cplusplus
}
#endif
