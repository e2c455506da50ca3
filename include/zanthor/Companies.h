/* The company database of the web engine, for hosts that look organisations
 * up or check the file (the host's "company" command): the intranet list
 * QVINTRA.TXT and the company file COMPANY.BIG (or, when that is missing,
 * COMPANY.SML) of the application folder, asked as a report run asks them.
 * Every call opens the files afresh. Calls come from the host's thread. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a lookup found; texts are cut to their fields and end with a NUL. */
typedef struct ZanCompany {
    char Organisation[300];
    char City[50];
    char State[30];
    char Country[40];
    int32_t FromIntranet; /* 1: the intranet list answered, 0: the company file */
} ZanCompany;

/* Told the domain being checked ("Looking for: DOMAIN of N"). */
typedef void (*ZAN_CompanyStatusFn)(const char* text);

/* The company file of the application folder: answers 2 for COMPANY.BIG,
 * 1 for COMPANY.SML, 0 when there is none; *size (when given) receives its
 * size in bytes. */
QV_API int32_t ZAN_CompanyDB_FileInfo(uint32_t* size);

/* Looks a domain up, intranet list first. Answers 1 with *out filled, 0 when
 * the domain is not known, -1 for a null argument or when memory is short. */
QV_API int32_t ZAN_CompanyDB_Find(const char* domain, ZanCompany* out);

/* Looks every domain of the company file up. A domain not found asks the
 * host's yes/no question (ZAN_SetAskYesNo) whether to stop; the count of
 * domains not found goes to the host's error display at the end. Answers 1
 * when the whole file was checked, 0 when the user stopped it or there is no
 * company file, -1 when memory is short; *lines and *missing (when given)
 * receive the domains looked up and those not found. */
QV_API int32_t ZAN_CompanyDB_Check(ZAN_CompanyStatusFn status, uint32_t* lines, uint32_t* missing);

#ifdef __cplusplus
}
#endif
