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
 * (comments and the order of the file's lines kept).
 *
 * Results tables. ZAN_CommerceTables_Build makes the campaign table (one row
 * per campaign of the settings, a no-campaign row and a total row) and the
 * referrer table (a row per referrer index counted) over an analysed range;
 * closed visits are counted into both (ZAN_CommerceTables_AddVisitor), an
 * increment's counts can be merged in through a slot map, and
 * ZAN_CommerceTables_Complete derives every figure (it may run again). The
 * settings must outlive the tables.
 *
 * A run's commerce analysis. A run whose profile folder holds commerce
 * settings credits every visit it closes: once per product, at the highest
 * level the visit reached, to the campaign its first hit identified and to
 * its referrer, or once as non-qualified. ZAN_AnalyzeRun_CommerceTables
 * gives the tables of a counted run to read with the calls above. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalyzeRun.h"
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

#define ZAN_COMMERCE_CAMPAIGNS 0 /* the campaign table */
#define ZAN_COMMERCE_REFERRERS 1 /* the referrer table */
#define ZAN_COMMERCE_TOTAL_ROW (-1)
#define ZAN_COMMERCE_NO_CAMPAIGN_ROW (-2)

typedef struct ZanCommerceRow {
    int32_t Referrer;                        /* referrer rows: the referrer index */
    char Name[ZAN_PROFILENAME_SIZE];         /* campaign rows: the campaign's name */
    int64_t Visits;
    int64_t QualifiedVisits;
    int64_t NonQualifiedVisits;
    double Value;
    double QualifiedValue;
    double NonQualifiedValue;
    int64_t LevelVisits[3];
    double LevelValue[3];
    int32_t ProductCount;
    int32_t CategoryCount;
    int32_t HasMetrics; /* 1 in the campaign table: the figures below are set */
    double Cost;
    double DaysActive;
    double DaysRemaining;
    double CostPerDay;
    double Roi;
    float RoiPercent;
    double RoiPerDay;
    double ValuePerDay;
    double ValuePerVisit;
    double CostPerVisit;
    double CostPerQualifiedVisit;
    double CostPerNonQualifiedVisit;
    double RoiPerVisit;
    float ProjectionFactor;
    double ProjectedValue;
    double ProjectedRoi;
    int64_t ProjectedVisits;
    int64_t ProjectedQualifiedVisits;
    int64_t ProjectedNonQualifiedVisits;
} ZanCommerceRow;

typedef struct ZanCommerceCell {
    char Name[ZAN_PROFILENAME_SIZE]; /* the product's or category's name */
    uint32_t LevelVisits[3];
    int64_t Visits;
    double Value;
} ZanCommerceCell;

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

/* The two tables over the settings' products, campaigns and categories
 * (as they are now: narrow them first), intervalCount time slots (1 to 32)
 * and the analysed range [startTime, endTime] (seconds since 1970). Null
 * when settings is null, the count is out of range or memory is short. */
QV_API void* ZAN_CommerceTables_Build(void* settings, int32_t intervalCount, int64_t startTime, int64_t endTime);
QV_API void ZAN_CommerceTables_Free(void* tables);
/* One closed visit: slot, product index (-1: qualified for none), level
 * (0 to 2), campaign index (-1: none) and referrer index. Bit 0 of the
 * answer: counted in the campaign table; bit 1: in the referrer table. */
QV_API int32_t ZAN_CommerceTables_AddVisitor(void* tables, uint32_t slot, int32_t product, int32_t level,
                                             int32_t campaign, int32_t referrer);
/* Adds the counts of the increment's slots firstSlot to slotCount - 1 into
 * the slots slotMap (slotMapLength entries) gives them; 1, or 0 when an
 * argument is missing. */
QV_API int32_t ZAN_CommerceTables_Merge(void* tables, void* increment, const int32_t* slotMap, int32_t slotMapLength,
                                        uint32_t slotCount, uint32_t firstSlot);
QV_API void ZAN_CommerceTables_Complete(void* tables);
QV_API int32_t ZAN_CommerceTables_RowCount(void* tables, int32_t table);
/* Row index of a table (or ZAN_COMMERCE_TOTAL_ROW, ZAN_COMMERCE_NO_CAMPAIGN_ROW
 * of the campaign table) into *out; 1, or 0 when there is none. */
QV_API int32_t ZAN_CommerceTables_GetRow(void* tables, int32_t table, int32_t row, ZanCommerceRow* out);
/* Product cell index of a row (-1: the row's all-products cell) into *out. */
QV_API int32_t ZAN_CommerceTables_GetCell(void* tables, int32_t table, int32_t row, int32_t cell,
                                          ZanCommerceCell* out);
/* Category cell index of a row into *out. */
QV_API int32_t ZAN_CommerceTables_GetCategoryCell(void* tables, int32_t table, int32_t row, int32_t cell,
                                                  ZanCommerceCell* out);

/* The commerce tables of a counted run (finished by its summary; a run not
 * yet finished gets its tables completed as they stand), to read with the
 * calls above and free with ZAN_CommerceTables_Free (the tables stay the
 * run's). They are valid until the run ends. Null when the run has no
 * commerce analysis (no settings, or settings that do not load). */
QV_API void* ZAN_AnalyzeRun_CommerceTables(const ZanAnalyzeRun* run);

#ifdef __cplusplus
}
#endif
