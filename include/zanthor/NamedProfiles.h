/* Named profiles of the engines: the ids every named profile kind carries,
 * and the URL-replacement rules, for hosts that show or try them (the
 * host's "id" and "urlrep" commands).
 *
 * Ids. A named profile (URL replacement, content group, path profile, ...)
 * is named by a 64-bit ProfileID for its whole life; analysis profiles name
 * the ones they use by id in their include lists. A new id holds the seconds
 * since 1970 in its high 32 bits, a random number in bits 16 to 31 and the
 * milliseconds (0 to 999) in the low 16 bits. An id is valid when its high
 * 32 bits exceed 0xFFFF. Its text is base-62, least significant digit first,
 * with the digits "0123456789AaBbCc...Zz"; the id 0 is the empty text.
 *
 * URL replacements. The rules of "Default.ini" (or "Predefined.ini") in the
 * folder "URLReplacement" of the analysis profile folder, loaded into a list
 * that the caller frees with ZAN_URLReplacement_Free. A list is used by one
 * thread at a time. The URL replacements are a web-engine feature: only
 * libZanthor.so exports the ZAN_URLReplacement_* functions; both engines
 * export the ZAN_ProfileID_* functions.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/Filters.h"

#define ZAN_PROFILEID_TEXT_SIZE 12 /* 11 digits and the terminator */
#define ZAN_PROFILENAME_SIZE 64
#define ZAN_URLREP_TEXT_SIZE 256
#define ZAN_URLREP_TYPENAME_SIZE 24

/* One rule, flattened. */
typedef struct ZanURLReplacementRule {
    uint64_t ProfileID;
    char IDText[ZAN_PROFILEID_TEXT_SIZE];
    char ProfileName[ZAN_PROFILENAME_SIZE];
    uint8_t UseGateString;     /* the gate must match before the rule applies */
    uint8_t UseToTrackSession; /* the removed stretch becomes the session id */
    int32_t LeadinMatchType;   /* 0 startOfString .. 4 endOfLastPattern */
    int32_t TrailerMatchType;  /* 0 startOfNext, 1 endOfNext, 2 endOfString */
    char LeadinMatchName[ZAN_URLREP_TYPENAME_SIZE];  /* "startOfString", ... */
    char TrailerMatchName[ZAN_URLREP_TYPENAME_SIZE]; /* "startOfNext", ... */
    char GateString[ZAN_URLREP_TEXT_SIZE];
    char LeadinString[ZAN_URLREP_TEXT_SIZE];
    char TrailerString[ZAN_URLREP_TEXT_SIZE];
    char ReplacementString[ZAN_URLREP_TEXT_SIZE];
    char TestURL[ZAN_URLREP_TEXT_SIZE];
} ZanURLReplacementRule;

#ifdef __cplusplus
extern "C" {
#endif

/* --- Ids ------------------------------------------------------------------ */

/* A new valid id, different from every id this process made before. */
QV_API uint64_t ZAN_ProfileID_New(void);
/* The text of id into out (ZAN_PROFILEID_TEXT_SIZE bytes); answers out. */
QV_API char* ZAN_ProfileID_ToText(uint64_t id, char* out);
/* The id a text stands for; 0 for null, the empty text, or a text holding a
 * character that is not a base-62 digit. Texts of more than 11 digits wrap
 * modulo 2^64. */
QV_API uint64_t ZAN_ProfileID_FromText(const char* text);
/* 1 when the id is valid, else 0. */
QV_API int32_t ZAN_ProfileID_IsValid(uint64_t id);

/* --- URL replacements (web engine) ---------------------------------------- */

/* The settings file into out (room for size bytes): Default.ini, or with
 * predefined set Predefined.ini. Answers out; the empty text when the
 * profile folder is not known or the path does not fit. */
QV_API char* ZAN_URLReplacement_GetFilePath(int32_t predefined, char* out, int32_t size);
/* Loads the rules of Default.ini (predefined 0) or Predefined.ini (1) in file
 * order. *loaded (when given) receives 1 when the file was read, 0 when it
 * could not be read (the list is then empty). Null only when memory is
 * short. */
QV_API void* ZAN_URLReplacement_Load(int32_t predefined, int32_t* loaded);
QV_API void ZAN_URLReplacement_Free(void* list);
QV_API int32_t ZAN_URLReplacement_Count(void* list);
/* Rule index into *out; 1, or 0 when there is no such rule. */
QV_API int32_t ZAN_URLReplacement_GetRule(void* list, int32_t index, ZanURLReplacementRule* out);
/* Keeps the rules an include list of id texts selects, as a report run does
 * with a profile's IncludeURLReplacements: a first entry "*" keeps every
 * rule, an empty (null) list none, any other list the rules it names (texts
 * that are not valid ids are ignored). The rules kept are ordered by id; of
 * several rules with one id only the first stays. */
QV_API void ZAN_URLReplacement_Select(void* list, FilterString* include);
/* Rewrites url with the first rule that applies, as a report run rewrites a
 * hit's URL: the new URL into out (room for outSize bytes), the session id a
 * rule cut out into session (room for sessionSize bytes; may be null).
 * Answers 1 + the index of the rule that applied, or 0 when none did. */
QV_API int32_t ZAN_URLReplacement_Apply(void* list, const char* url, char* out, int32_t outSize, char* session,
                                        int32_t sessionSize);

#ifdef __cplusplus
}
#endif
