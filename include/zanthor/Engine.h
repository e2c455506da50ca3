/* Life cycle of an analysis engine (libZanthor.so, libzanthor_stream.so):
 * application folder, settings reload, registration of the host as a client,
 * progress windows and cancel flags, abort of the incremental update.
 *
 * The host's calls, in order: ZAN_InitApplicationPath (optional);
 * ZAN_NotifyIniFileChanged; InitGSWLibrary; ZAN_Register; optionally
 * ZAN_SetProgressHWND and ZAN_SetCancelBOOL; the profile, transfer and report
 * operations; ZAN_DeRegister with the slot that ZAN_Register answered.
 * ZAN_NotifyIniFileChanged may be called again after any change of the INI
 * files. Every call comes from the host's one user-interface thread.
 *
 * 16-bit results: 0 success, 0xFFFF failure, unless said. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The host's error display. Called with: owner (always null), title text or
 * null, message text or null, title string id, message string id, 0. A caller
 * passes either texts (with ids 0) or string ids (with null texts); the ids
 * name texts of the host's string file. */
typedef int (*ZAN_DisplayReportErrorFn)(void* owner, const char* title, const char* message, uint16_t titleId,
                                        uint16_t messageId, uint32_t reserved);
/* Lets the host run between steps of a long operation; cannot cancel. */
typedef void (*ZAN_IdleFn)(void);
/* Progress of the incremental update. Answer 7 to cancel. When the engine
 * only polls, it passes (null, "", 0, -1, 0). */
typedef int (*ZAN_RealtimeProgressFn)(void* hostObject, const char* text, uint32_t count, int32_t percent,
                                      int32_t extra);
/* Percent done of a report step (0xFFFF when the engine only polls). Answer
 * 0 to cancel. */
typedef int (*ZAN_PercentFn)(uint32_t percent);
/* Called once when the incremental update that ZAN_AbortRealtimeAnalysis
 * stopped has ended. */
typedef void (*ZAN_AbortDoneFn)(void);
/* The host's yes/no question (title, message): answer 1 for yes, 0 for no. */
typedef int (*ZAN_AskYesNoFn)(const char* title, const char* message);

/* The host's error display, as registered (argument 9 of ZAN_Register). */
QV_EXPORT extern ZAN_DisplayReportErrorFn glpfnDisplayReportError;

/* Sets the application folder from a path: a folder (an existing folder, or a
 * text ending in '/' or '\') is taken whole; any other path is a program's or
 * library's file, and its folder is taken (up to and including its last
 * separator). Separators are written '/'; the folder ends with '/'. A null
 * path takes the folder of the engine library itself. Answers the length of
 * the folder text, or 0 (folder unchanged) when the folder would be longer
 * than 255 characters. Without this call the engine's own folder is used. */
QV_API uint16_t ZAN_InitApplicationPath(const char* path);

/* Reads the transfer settings again: transfer time-out, proxy, proxy
 * credentials, FTP download and passive modes. The host calls it once after
 * loading the engine and after every change of the INI files. Answers 0. */
QV_API uint16_t ZAN_NotifyIniFileChanged(int32_t ignored);

/* Registers the host as a client. dataFolder: the folder of the FTP mirrors,
 * download lists and DNS cache (a '/' is added when it lacks one; at most 259
 * characters). identifier: handed on to ACP_Register. tag: the host's tag of
 * the registration. idle: the idle callback or null. netResult: when given,
 * the network libraries are loaded and 1 (loaded) or 0 is stored there.
 * stringFile: the path of the host's string file (the host texts of the
 * engine). reserved: not used. impersonationToken: kept for the charting
 * library and report runs. displayError: the host's error display.
 * Answers the client slot (0 to 3), or 0xFFFF: every slot taken, no data
 * folder, or no memory for the reverse-DNS slot array. */
QV_API uint16_t ZAN_Register(const char* dataFolder, uint16_t identifier, uint16_t tag, ZAN_IdleFn idle,
                             int32_t* netResult, const char* stringFile, int32_t reserved, void* impersonationToken,
                             ZAN_DisplayReportErrorFn displayError);

/* Ends the registration of a slot (the low 16 bits of the argument; 0 to 3).
 * When it was the last registration still open, the process-wide resources
 * are released too: download lists and mirrors in the data folder (unless
 * FTPDownload is Detect), cached host texts, ODBC, network libraries and
 * (once no report run or look-up uses it) the reverse-DNS slot array. */
QV_API void ZAN_DeRegister(uint32_t slot);

/* Loads the network libraries when netResult is given (storing 1 or 0 there),
 * empties the three progress callbacks and makes idle (when given) the idle
 * callback. Answers 0; the streaming-media engine answers 0xFFFF when the
 * network libraries were asked for and cannot be loaded. */
QV_API uint16_t ACP_Register(uint16_t ignored, ZAN_IdleFn idle, int32_t* netResult);
/* Shuts the charting library down and unloads the network libraries. 0. */
QV_API uint16_t ACP_DeRegister(int32_t ignored);

/* The window that receives the progress messages of the log pre-loaders.
 * Answers the window. */
QV_API void* ZAN_SetProgressHWND(void* window);
/* The host's cancel flag, polled by the log pre-loaders. Answers the flag. */
QV_API int32_t* ZAN_SetCancelBOOL(int32_t* flag);
/* The cancel flag set last (web engine only). */
QV_API int32_t* ZAN_GetCancelBOOL(void);

/* Asks the running incremental update to stop; while one runs, done (when
 * given) is called once when it has ended (replacing an earlier one). May be
 * called from a progress callback of the update. Answers the number of
 * updates running. */
QV_API int32_t ZAN_AbortRealtimeAnalysis(ZAN_AbortDoneFn done);

/* Installs the host's yes/no question, asked where the engine needs the
 * user's decision (the company file's self-check asks whether to stop after
 * a domain it cannot find). Null: every question is answered no. Answers the
 * question installed before. */
QV_API ZAN_AskYesNoFn ZAN_SetAskYesNo(ZAN_AskYesNoFn ask);

/* Diagnostics for the host (quorvane env): the engine's settings by index
 * from 0. Copies the setting's name and its value as text (cut to the
 * buffers, NUL-terminated) and answers 1; answers 0 past the last setting.
 * Credentials are shown as "(set)" or "(empty)", never as their value. */
QV_API int32_t ZAN_GetEngineSetting(uint32_t index, char* name, uint32_t nameSize, char* value, uint32_t valueSize);

#ifdef __cplusplus
}
#endif
