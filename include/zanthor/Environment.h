/* Environment of an analysis engine: its folders under the application
 * folder, access to its INI files, and a few queries of the machine.
 *
 * Folders (each ending with '/'), under the application folder:
 *   main folder        qvm_log/                 (qvm_stream/ in the streaming-media engine)
 *   data-files folder  qvm_log/datfiles/
 *   reports folder     reports/Web Analysis/    (reports/Stream Analysis/)
 *   template folder    qvm_log/template/
 * INI files: the base INI "quorvane.ini" in the application folder, the
 * module INI "qvm_log/qvm_log.ini" (qvm_stream/qvm_stream.ini) and the region
 * INI "qvm_log/regions.ini". Paths are built from the application folder as it
 * stands at the call, so before the folder is set they are relative. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Folder getters: copy the folder into out (room for 260 characters) and
 * answer out. */
QV_API char* ZAN_GetExePath(char* out);
QV_API char* ZAN_GetMainPath(char* out);
QV_API char* ZAN_GetDatfilesPath(char* out);
QV_API char* ZAN_GetReportsPath(char* out);
QV_API char* ZAN_GetTemplatePath(char* out);

/* Diagnostics for the host: the path of INI file which (0 base, 1 module,
 * 2 region) into out (room for 260 characters); answers out, or null for
 * another number. */
QV_API char* ZAN_GetIniFilePath(uint32_t which, char* out);

/* INI access. Each call builds the file's path afresh, so the files may be
 * changed by anyone between calls. The string readers copy at most size-1
 * characters and answer the number copied; the integer readers answer the
 * default when the key is missing or empty. The writers answer non-zero on
 * success; the integer writers write the value as unsigned decimal ("%lu" of
 * its 32 bits, so -1 is written 4294967295). */
QV_API int32_t GetBaseProfileInt(const char* section, const char* key, int32_t defaultValue);
QV_API int32_t GetModuleProfileInt(const char* section, const char* key, int32_t defaultValue);
QV_API uint32_t GetBaseProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                     uint32_t size);
QV_API uint32_t GetModuleProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                       uint32_t size);
/* Web engine only. */
QV_API uint32_t GetRegionProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                       uint32_t size);
QV_API int32_t WriteBaseProfileString(const char* section, const char* key, const char* value);
QV_API int32_t WriteModuleProfileString(const char* section, const char* key, const char* value);
QV_API int32_t WriteBaseProfileInt(const char* section, const char* key, int32_t value);
QV_API int32_t WriteModuleProfileInt(const char* section, const char* key, int32_t value);

/* Writes "Undefined Error" into out (at most size-1 characters) and answers
 * 0: the engine carries no error texts of its own. */
QV_API uint16_t ADT_GetErrorTxtMsg(uint16_t id, char* out, uint16_t size);

/* The system's platform id and major version. This platform reports the
 * platform id 2 (the family with threads and a modern network stack) and the
 * kernel's major version, at least 4. */
QV_API void GetOSInfo(int32_t* platformId, int32_t* majorVersion);

/* The addresses of this machine's host name as dotted texts, one per
 * 40-character entry of out, in the order the resolver gives them; at most
 * max (0: no limit). Answers the number written; 0 without the network
 * libraries or when the host name cannot be read or resolved. */
QV_API int32_t GetMachineIPAddresses(char (*out)[40], int32_t max);

/* The name of the template-variables file of the report templates:
 * "cluster.var" ("template.var" in the streaming-media engine). */
QV_API const char* ZAN_GetTemplateFilename(void);

#ifdef __cplusplus
}
#endif
