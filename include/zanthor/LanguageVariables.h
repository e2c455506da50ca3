/* Language variables: the texts of the report language, for the engine and
 * the host alike. A language file "<language>.rpl" in the template folder
 * gives each name its text:
 *
 *   <LongJanuary>{January}
 *   <TitleLine>{{Report for {site} today}}   (double braces: the value holds braces)
 *
 * The library keeps one language file loaded at a time; both engines keep
 * their own. Calls come from the host's thread. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Loads the language file at path (a writable buffer of at least 260
 * characters). The file already loaded (the path compared without regard to
 * case) is not read again. When the file cannot be opened, the language of
 * [Language] Report in the module INI (default "english") is tried in the
 * same folder, then "english.rpl"; the path of the file loaded is then written
 * into the buffer. Answers 1 when a file is loaded; 0 when none could be
 * opened (the user is shown "Can't load file ..." titled "Load") or memory ran
 * out, and the table is then empty. */
QV_API int32_t fetchvar_ReadVarData(char* path);

/* The text of a language variable into out: 1 when the loaded file defines
 * name, else 0 and the empty text. out must hold the longest value of the
 * file; at most 20479 characters and the terminator are written. */
QV_API int32_t fetchvar_GetVarData(const char* name, char* out);

#ifdef __cplusplus
}
#endif
