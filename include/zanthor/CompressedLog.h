/* Compressed logs of the engines (libZanthor.so, libzanthor_stream.so): ZIP
 * archives and GZIP files of a profile are unpacked into the profile's work
 * folder, "<data-files folder><profile name without path and extension>.ZIP/",
 * as "UNZIP<n>.LOG" files with a registry "QV_ZIP.INI". These exports clean
 * up after them. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Deletes every file (not folder) of folder (a trailing separator is
 * optional) whose name matches pattern: '*' and '?' wildcards, ASCII case
 * ignored, "*.*" every name; a pattern holding a separator matches nothing.
 * Answers -1 when nothing matches (or the folder cannot be read), else 0. */
QV_API int32_t ZAN_DeleteFiles(const char* folder, const char* pattern);

/* Deletes every file of the work folder of profileName (a profile name or
 * path; its folder and extension are ignored), then the folder itself.
 * Answers 1 when the folder was removed, 0 when it could not be (it did not
 * exist, or still holds something). */
QV_API int32_t ZAN_DeleteTempZIPFiles(const char* profileName);

#ifdef __cplusplus
}
#endif
