/* Money values and the commerce settings at the engine's boundary (web
 * engine only).
 *
 * Currencies. The engine has one current currency out of a fixed table of
 * 44 (ZAN_Currency_Get), chosen by its exact name (ZAN_Currency_Select, or
 * the "CurrencySymbol" of the settings when they are read); every money text
 * carries its symbol, as Windows-1252 bytes. ZAN_Currency_ParseValue reads an
 * amount from a text as the settings file holds it, ZAN_Currency_SettingsText
 * writes that form and ZAN_Currency_FormatValue the report form ("$1,234.50",
 * a loss "($1,234.50)").
 *
 * Settings. ZAN_Commerce_Load reads "Vendalux/Default.ini" below the
 * analysis profile folder into an object the caller frees with
 * ZAN_Commerce_Free: the campaigns, the products with their levels, the
 * categories and the value of a visitor who qualifies for nothing, each
 * list in file order. ZAN_Commerce_ApplyIncludeLists narrows it to what an
 * analysis profile includes, as a run does; ZAN_Commerce_Save writes it back
 * (comments and the order of the file's lines kept). */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/CustomAnalyses.h"
#include "zanthor/Filters.h"
#include "zanthor/NamedProfiles.h"

#define ZAN_MONEY_TEXT_SIZE 64     /* a money text and its terminator */
#define ZAN_CURRENCY_TEXT_SIZE 32  /* a country or currency name */
#define ZAN_CURRENCY_SYMBOL_SIZE 8
#define ZAN_CAMPAIGN_REFERRER_SIZE 256
#define ZAN_CAMPAIGN_PAGE_SIZE 260
#define ZAN_COMMERCE_DATE_SIZE 16

typedef struct ZanCurrency {
    int32_t Index; /* its row, 0 to 43 */
    char Country[ZAN_CURRENCY_TEXT_SIZE];
    char Name[ZAN_CURRENCY_TEXT_SIZE];
    char Symbol[ZAN_CURRENCY_SYMBOL_SIZE];
} ZanCurrency;

typedef struct ZanCommerceSettings {
    double NonQualifiedUserValue;
    int32_t CampaignCount;
    int32_t ProductCount;
    int32_t CategoryCount;
} ZanCommerceSettings;

typedef struct ZanCommerceCampaign {
    uint64_t ProfileID;
    char IDText[ZAN_PROFILEID_TEXT_SIZE];
    char ProfileName[ZAN_PROFILENAME_SIZE];
    int64_t StartTime; /* the first day at 00:00:00 local time, seconds since 1970; -1: no date */
    int64_t EndTime;   /* the last day at 23:59:59 local time; -1: no date */
    char FirstDay[ZAN_COMMERCE_DATE_SIZE]; /* "%m/%d/%Y" of StartTime; empty without a date */
    char LastDay[ZAN_COMMERCE_DATE_SIZE];
    double Cost;
    int32_t IDMethod; /* 1 by referrer, 2 by entry page, other: never matched */
    char Referrer[ZAN_CAMPAIGN_REFERRER_SIZE];
    char EntryPage[ZAN_CAMPAIGN_PAGE_SIZE];
    char ImagePath[ZAN_CAMPAIGN_PAGE_SIZE];
} ZanCommerceCampaign;

typedef struct ZanCommerceProduct {
    uint64_t ProfileID;
    char IDText[ZAN_PROFILEID_TEXT_SIZE];
    char ProfileName[ZAN_PROFILENAME_SIZE];
    int32_t LevelCount;
} ZanCommerceProduct;

typedef struct ZanCommerceLevel {
    int32_t Rank; /* 0, 1 or 2 (2 the highest); other ranks are never counted */
    double Value;
    int32_t RequireAll; /* 1: every rule must hold, 0: any one */
    int32_t QualificationCount;
} ZanCommerceLevel;

typedef struct ZanCommerceCategory {
    uint64_t ProfileID;
    char IDText[ZAN_PROFILEID_TEXT_SIZE];
    char ProfileName[ZAN_PROFILENAME_SIZE];
    int32_t MemberCount;
} ZanCommerceCategory;

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the currency of that exact name current: 1; 0 (the current one
 * stays) for a name not in the table. */
QV_API int32_t ZAN_Currency_Select(const char* name);
/* Row index (-1: the current currency) into *out; 1, or 0 when there is no
 * such row. */
QV_API int32_t ZAN_Currency_Get(int32_t index, ZanCurrency* out);
/* The amount of a settings text into *amount: 1; 0 (amount unchanged) for a
 * text without a decimal digit. */
QV_API int32_t ZAN_Currency_ParseValue(const char* text, double* amount);
/* The settings text / report text of an amount in the current currency into
 * out (room for size bytes, cut there); the length of the whole text. */
QV_API int32_t ZAN_Currency_SettingsText(double amount, char* out, int32_t size);
QV_API int32_t ZAN_Currency_FormatValue(double amount, char* out, int32_t size);

/* The settings of the profile folder; *loaded (may be null) gets 1 when the
 * file was read whole, 0 when it cannot be read or its
 * NonQualifiedUserValue holds no amount (a run then has no commerce
 * analysis; what was read before is in the object). Null only when memory
 * is short. */
QV_API void* ZAN_Commerce_Load(int32_t* loaded);
QV_API void ZAN_Commerce_Free(void* settings);
/* 1 when the settings were written; 0, the old file left whole, when not. */
QV_API int32_t ZAN_Commerce_Save(void* settings);
/* Keeps what an analysis profile's include lists IncludeAdCampaigns,
 * IncludeProductCategories and IncludeProducts select ("*" all in file
 * order, empty or null none, else the listed ids in id order). */
QV_API void ZAN_Commerce_ApplyIncludeLists(void* settings, FilterString* campaigns, FilterString* categories,
                                           FilterString* products);
QV_API int32_t ZAN_Commerce_Get(void* settings, ZanCommerceSettings* out);
/* Entry index of a list into *out; 1, or 0 when there is none. */
QV_API int32_t ZAN_Commerce_GetCampaign(void* settings, int32_t index, ZanCommerceCampaign* out);
QV_API int32_t ZAN_Commerce_GetProduct(void* settings, int32_t index, ZanCommerceProduct* out);
QV_API int32_t ZAN_Commerce_GetLevel(void* settings, int32_t product, int32_t level, ZanCommerceLevel* out);
/* Rule j of a level; a content-group rule is not bound to a group. */
QV_API int32_t ZAN_Commerce_GetLevelRule(void* settings, int32_t product, int32_t level, int32_t j,
                                         ZanQualification* out);
QV_API int32_t ZAN_Commerce_GetCategory(void* settings, int32_t index, ZanCommerceCategory* out);
/* Member m of a category (in id order): its id and id text (room for
 * ZAN_PROFILEID_TEXT_SIZE bytes). */
QV_API int32_t ZAN_Commerce_GetMember(void* settings, int32_t category, int32_t m, uint64_t* id, char* idText);

#ifdef __cplusplus
}
#endif
