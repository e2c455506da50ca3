/* File-type lists of the engines (libZanthor.so, libzanthor_stream.so): which
 * extensions are documents and which are downloads, with a kind 0 to 3 per
 * extension, as the module INI keeps them in section "Defaults" (for example
 * DocumentTypes=htm {asp,1} {cfm,2}).
 *
 * Text form of one entry: "{name,kind}", or a bare name, which has kind 0.
 * Every block these functions answer is allocated with malloc and is freed
 * with the matching Free function (texts with free).
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

typedef struct FileType {
    char Name[300];  /* extension or name pattern, at most 299 characters */
    uint32_t Type;   /* kind, 0 to 3 */
} FileType;

/* A new entry from its text form, or null when the text is null, holds "{"
 * and "}" but no ",", or memory is short. The text is changed: its first ","
 * becomes a zero byte. */
QV_API FileType* FileTypeHeaderStringToStruct(char* text);

/* A new text "{name,kind}", or null when the kind is above 3, the entry is
 * null or memory is short. The caller frees it with free. */
QV_API char* FileTypeHeaderStructToString(const FileType* fileType);

/* A zero-filled entry (kind 0), or null. */
QV_API FileType* CreateFileType(void);
/* Frees an entry; null is ignored. */
QV_API void FreeFileType(FileType* fileType);

/* Frees every non-null entry of the array, then the array; null is ignored. */
QV_API void FreeFileTypesArray(FileType** array, uint16_t count);
/* The array resized to count pointers (as realloc: null when that fails, the
 * old array then still being valid; entries beyond the old count are not
 * initialised). */
QV_API FileType** ReallocFileTypesArray(FileType** array, uint16_t count);

/* Reads the list under key in section "Defaults" of the module INI (the
 * default when the key is missing). Entries are separated by blanks and ";".
 * *count receives the number of entries; the answer is the new array (an
 * empty list gives an array of no entries, still to be freed), or null when
 * an entry does not convert or memory is short (nothing is then left
 * allocated). */
QV_API FileType** GetFileTypesFromIniFile(uint16_t* count, const char* key, const char* defaultValue);

/* Writes the text forms of the non-null entries of kind 0 to 3, joined by
 * single blanks and at most 2047 characters (an entry that would not fit is
 * left out), under key in section "Defaults" of the module INI. Answers 1, or
 * 0 when the INI file cannot be written. */
QV_API int WriteFileTypesToIniFile(uint16_t count, FileType** array, const char* key);
