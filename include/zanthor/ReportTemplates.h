/* Template tools for the host: a trimmed copy of a report template that
 * holds only what a report run's content list includes, and the language
 * strings of a template replaced by the texts of the report language.
 *
 * Template text (8-bit, CR LF line ends): chapters run from a line holding
 * "BeginChapter" to the next line holding "EndChapter"; sections inside
 * them from a line holding "%%<Name>BeginSection[KIND,{title}]%%" to the
 * next line holding "EndSection"; a table section's rows are a repeat block
 * "%%%BeginRepeat%%%<row>%%%EndRepeat[a,b,c]%%%" (first row a, b rows, c
 * columns). A language string is "LANG_STR<name>".
 *
 * Both tools write their result whole to a temporary file and rename it into
 * place, so a failure leaves the old file as it was. A template that cannot
 * be read is reported through the host's error display ("Can't load template
 * file (err = N)", titled "Load"); an output that cannot be written as "Can't
 * Save template file (err = N)", titled "Save". Calls come from the host's
 * thread; while they work the host's progress callback runs now and then.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/ReportRun.h"

/* Room of the out buffer of a ZAN_LanguageNameFn. */
#define LANGUAGE_VARIABLE_NAME_SIZE 256

/* Maps the name of a language string to the variable to look up: writes a
 * zero-terminated name of at most LANGUAGE_VARIABLE_NAME_SIZE - 1 characters
 * into out. Its answer is not read. */
typedef int32_t (*ZAN_LanguageNameFn)(ZanReportRun* run, const char* name, char* out);

#ifdef __cplusplus
extern "C" {
#endif

/* Writes to outputPath the template templateName of the template folder
 * (ZAN_GetTemplatePath; a name with ".." or an absolute path is refused)
 * trimmed to the run's content list: a section stays when the first entry of
 * the same element name (without regard to case) and kind is included; other
 * sections, the lines between sections, and chapters that keep no section
 * are dropped; the repeat blocks of a kept chapter are written out row by
 * row ('^' becomes the row number from 1, '~' the row from a, or "row,column"
 * with columns). The text before the first chapter and after the last one is
 * kept; the header and each chapter end with one CR LF. The content list is
 * not changed. 1 when written; 0 without a run or content list, or when a
 * file cannot be read or written. */
QV_API int32_t TrimSections(const char* outputPath, ZanReportRun* run, const char* templateName);

/* Rewrites the template at path with every language string replaced by the
 * text of its variable (nothing when the variable is not defined), the name
 * looked up being what mapName writes for it (the name itself when mapName
 * is null). The language file of the run's report language is loaded first
 * (fetchvar_ReadVarData, with its fallbacks); without a run the language
 * file loaded last is used. 1 when rewritten; 0 when the file cannot be read
 * or written. */
QV_API int32_t ReplaceLanguageVar(const char* path, ZanReportRun* run, ZAN_LanguageNameFn mapName);

#ifdef __cplusplus
}
#endif
