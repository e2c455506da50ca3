/* The configuration file registry: configuration files held open by path for
 * the whole process, so that a long operation can read and update a cache
 * file through many calls without passing an object around.
 *
 * Both engine libraries export these functions. Paths may use '\' or '/';
 * they are held by their absolute, normalised form, so two spellings of one
 * file (relative and absolute, either separator, a case variant of an
 * existing file) are one entry. A function other than ConfigCache_Open on a
 * path that is not held does nothing and, where it has a result, returns 0.
 * For gets and sets, a null or empty section names the file's current
 * section.
 *
 * The usual order: ConfigCache_Open, selections, gets and sets,
 * ConfigCache_Save when something was set, ConfigCache_Close (or
 * ConfigCache_CloseAll). Nothing is saved implicitly.
 *
 * The registry is not locked: use it from one thread (the host's). Each held
 * file takes the engine's process-wide configuration lock. */
#ifndef ZANTHOR_CONFIGCACHE_H
#define ZANTHOR_CONFIGCACHE_H

#include <stdint.h>

#include "qv/Export.h"

/* 1 when the path is held, else 0. */
QV_API int ConfigCache_IsOpen(const char* path);

/* Drops a held entry of the path without saving it, creates the folders of
 * the path, and loads the file for reading and writing (a missing file is
 * created empty). 1 on success; 0 when the file cannot be opened (the entry
 * then stays, empty, so gets answer their defaults). */
QV_API int ConfigCache_Open(const char* path);

/* 1 when the section exists (it becomes current), else 0 (also for a null
 * section). */
QV_API int ConfigCache_SelectSection(const char* path, const char* section);

/* Makes the section current, creating it when missing (a null section is
 * ignored). */
QV_API void ConfigCache_AddSection(const char* path, const char* section);

/* Stores the key's integer (0 when the key is missing) into *value and
 * returns 1; 0 (and *value unchanged) when the path is not held. */
QV_API int ConfigCache_GetInt(const char* path, const char* key, int* value, const char* section);

/* Stores the low 32 bits of value, written as a signed decimal. */
QV_API void ConfigCache_SetInt(const char* path, const char* key, int64_t value, const char* section);

/* Stores a pointer to the key's text into *value (null when the key is
 * missing; otherwise valid until the next ConfigCache_GetString on that file
 * or until the file is closed) and returns 1; 0 when the path is not held. */
QV_API int ConfigCache_GetString(const char* path, const char* key, const char** value, const char* section);

/* Stores the text under the key (a null value is ignored). */
QV_API void ConfigCache_SetString(const char* path, const char* key, const char* value, const char* section);

/* Writes the file back when it was changed. 1 when nothing had to be written
 * or the write succeeded; 0 when the path is not held or the write failed
 * (the file on disk is then as it was, and the entry keeps its changes). */
QV_API int ConfigCache_Save(const char* path);

/* Removes the entry without saving. */
QV_API void ConfigCache_Close(const char* path);

/* Removes every entry without saving. */
QV_API void ConfigCache_CloseAll(void);

#endif
