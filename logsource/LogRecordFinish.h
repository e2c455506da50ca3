// The steps every line parser shares at its end: the dynamic-page URL
// rewrite, the date of the line, the method code, the host texts, and the
// finishing of the record (status, success, bytes, cookie). Also the
// records of referrer and agent logs, which are built from defaults.
//
// Process-wide settings read here: [defaults] SuccessReturnCodes of the
// module INI (read on the first record finished), the engine's
// DisableColdFusion and ForceZeroOffsetToGMT, the date order of IIS and
// WinFormat dates (SetLogDateOrder) and the machine's time zone.
//
// Hot path: none of these allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "foundation/Flavor.h"
#include "logsource/zanrec.h"

ZAN_NAMESPACE_BEGIN

// Host texts of an unresolved client.
inline constexpr uint16_t kHostTextDefaultDomain = 5614;
inline constexpr uint16_t kHostTextDefaultOrgType = 5615;
inline constexpr uint16_t kHostTextDefaultCountry = 5616;

// The shared end of the Common, IIS, EMWAC, WinFormat and Zeus parsers:
// RewriteDynamicPageURL; ParseLogDate and SetLogMethodCode must succeed;
// SetHostDefaults and FinishLogRecord. Answers 1, or 0 (the line fails).
int FinishCommonRecord(uint32_t format, ZanRecord* record);
// The same for a parser of the record's line that knows the lengths of the
// client host and the date (neither text holds a NUL before its end), which
// are then not measured again, perhaps that the URL holds no '?' (no
// dynamic page to rewrite then) and that the method is "GET" as logged (a
// GET without looking it up). Its status and bytes-sent texts lie in the
// record's line buffer, whose spare bytes behind the line may be read:
// their digits are read eight at a time. statusLength, when not 0, is the
// status text's length (it holds no NUL before it).
int FinishCommonRecord(uint32_t format, ZanRecord* record, size_t hostLength, size_t dateLength,
                       bool queryless = false, bool get = false, size_t statusLength = 0);

// lpszDate to tTime by format (2 Common, 3 IIS, 4 EMWAC, 5 WinFormat,
// 12 Zeus). Times that the line marks as GMT become the analysing machine's
// local wall clock; local times are stored as written. Answers 1, or 0 for
// a date that does not convert.
int ParseLogDate(uint32_t format, ZanRecord* record);

// A numeric date and time: six tokens (separated by ',', blank and '/'; with
// an explicit order code also '.' and '-'; ':' after the third) in the
// order of `order`: 0, 8, 34 month/day/year; 1, 9, 35 day/month/year; 2,
// 10, 36 year/month/day; then hour, minute, second. At most the first 49
// characters are read. Answers 1 when the fields pass ValidateTimeFields.
int ParseSlashDate(const char* text, int order, struct tm* fields);

// wMethod from the method text (prefix, case ignored): GET 0, PUT 1, POST
// 2, HEAD 3. An empty method and any other HTTP method name (letters only,
// e.g. OPTIONS, DELETE) give 4 and succeed; anything else gives 4 and
// fails. Answers 1 or 0.
int SetLogMethodCode(ZanRecord* record, const char* method);

// IIS and W3C method fields: the method is upper-cased in place; "SENT"
// becomes "GET" and "CREATED" "PUT" (answer 1: an FTP transfer); a method
// beginning with GET, POST or HEAD answers 2 (HTTP); anything else 0 (the
// caller skips the line).
int NormalizeLogMethod(ZanRecord* record);

// szHost from the client host (a host of 60 characters or more is cut to a
// dotted suffix of at most 59), szDomain, szOrgType and szCountry the host
// texts of an unresolved client.
void SetHostDefaults(ZanRecord* record);

// A URL holding "dbml.exe?template=" and, after it, ".dbm" (case ignored,
// first 259 characters) becomes the text after the '=', its first '&' made
// '?'. Nothing when DisableColdFusion is set.
void RewriteDynamicPageURL(ZanRecord* record);

// Referrer "-" emptied; REC_HASCOOKIE and the visitor id; dwStatus (a
// success code counts as 200); bSuccess; dwBytes; dwRecordSize, tTimeCopy.
void FinishLogRecord(ZanRecord* record);

// Builds a record of default texts in block (one after another, each with
// its NUL): client "localhost", empty site and user, date
// "01/Jan/1997:00:00:00 +0000", method "GET", the URL ("/" when null),
// "HTTP/1.0", status "200", bytes sent "0", the referrer ("-" when null),
// the agent (empty when null), bytes received "0", empty server name and
// cookie. Answers the bytes used (also stored in dwRecordSize). block must
// hold 70 bytes plus the three texts.
size_t ZanRecord_FillDefaults(ZanRecord* record, char* block, const char* url, const char* referrer,
                              const char* agent);

// The decimal value at the start of a field, as FieldToLong reads it (at
// most 19 characters, leading blanks and a sign allowed), without a copy
// and without the C library. Null reads as 0.
long LogFieldToLong(const char* field);

// Replaces the success codes (as [defaults] SuccessReturnCodes would give
// them: status texts separated by blanks, at most 19 honoured). Null makes
// the next finished record read the module INI again.
void SetSuccessReturnCodes(const char* codes);

// Forgets the cached time-zone facts (offset, daylight saving); the next
// GMT date reads them again. Called at every log open.
void ResetLogTimeZone();

// Changes with every ResetLogTimeZone: a reader that keeps the local time of
// an hour of its own may keep it while this stays the same.
uint32_t LogTimeZoneGeneration();

// The fields read as UTC: Y2K_mkGMT's answer for fields that passed
// ValidateTimeFields (day 1-31 of any month, hours to 47 carry on), without
// the C library's normalisation (and without its cost).
uint32_t FieldsToGMT(const struct tm& fields);

// A GMT time value (fields: its breakdown) as the analysing machine's local
// wall clock counted as UTC: minus the zone's offset, plus an hour while
// daylight saving time is in force for those fields. The zone facts are
// read again after ResetLogTimeZone.
uint32_t LogGMTToLocalWallClock(uint32_t gmt, const struct tm& fields);

ZAN_NAMESPACE_END
