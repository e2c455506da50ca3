/* Profile filters of the engines (libZanthor.so, libzanthor_stream.so).
 *
 * An analysis profile carries an ordered list of filters; each is an include
 * or an exclude filter with up to thirteen criteria, each switched on by its
 * own bit of EnabledFlags. The host creates, edits, copies and frees filters
 * through these functions and reads and changes the record's fields
 * directly, so the layouts below are part of the interface.
 *
 * Every record and list here is allocated by the engine (malloc/calloc, the
 * schedule by BoolSched_CreateWeekSchedule) and freed by the matching Free
 * function. A filter owns every list and the schedule it points to.
 *
 * Word lists are typed by users as blank- or comma-separated words; a word
 * holding a blank or a comma is quoted ("a b" or 'a "b"'). A list whose first
 * entry is "*" means everything; an empty list (null) nothing.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/WeekSchedule.h"

/* One entry of a word list. */
typedef struct FilterString {
    char* Text;                 /* NUL-terminated, owned by the node */
    struct FilterString* Next;  /* next entry or null */
} FilterString;

/* One IPv4 address range, both ends in network byte order. */
typedef struct AddressRangeNode {
    uint32_t Low;
    uint32_t High;
    struct AddressRangeNode* Next;
} AddressRangeNode;

/* One IPv4 subnet: network address and mask in network byte order. */
typedef struct SubnetNode {
    uint32_t Network;
    uint32_t Mask;
    struct SubnetNode* Next;
} SubnetNode;

/* One entry-page pattern split into directory, base name and extension. */
typedef struct EntryPageFilter {
    char Dir[260];
    char Name[260];
    char Ext[260];
    struct EntryPageFilter* Next;
} EntryPageFilter;

enum {
    FILTER_TYPE_INCLUDE = 1,
    FILTER_TYPE_EXCLUDE = 2
};

/* Bits of ProfileFilter.EnabledFlags, named after the profile-file keys that
 * store them. Bits 3, 4, 13 to 28 and 31 are never set. */
enum {
    FilterFlag_ReturnCodesEnabled = 0x1,
    FilterFlag_DirectoryEnabled = 0x2,
    FilterFlag_FilesEnabled = 0x4,
    FilterFlag_UsersEnabled = 0x20,           /* Users, AddressRange, Subnet */
    FilterFlag_AdsEnabled = 0x40,             /* AdClick, AdView */
    FilterFlag_MultiHomeDomainEnabled = 0x80,
    FilterFlag_BrowserEnabled = 0x100,
    FilterFlag_UsernameEnabled = 0x200,       /* Username, UsernameAll */
    FilterFlag_SearchKeywordsEnabled = 0x400,
    FilterFlag_ReferrerEnabled = 0x800,       /* tested once per visit */
    FilterFlag_EntryPageEnabled = 0x1000,     /* tested once per visit */
    FilterFlag_DayTimeEnabled = 0x20000000,
    FilterFlag_DefaultOveride = 0x40000000    /* matches every hit; no visit test */
};

enum {
    FILTER_NAME_SIZE = 128,
    FILTER_RETURN_CODES = 24, /* the list ends at the first 0; at most 23 codes */
    FILTER_PATH_PART_SIZE = 260
};

/* One filter. Allocated zero-filled. */
typedef struct ProfileFilter {
    char Name[FILTER_NAME_SIZE];              /* a filter without a name is not kept by the reader */
    int32_t ReturnCodes[FILTER_RETURN_CODES]; /* first element -1: every status code */
    struct ProfileFilter* Next;
    int32_t FilterType;                       /* FILTER_TYPE_INCLUDE or FILTER_TYPE_EXCLUDE */
    uint32_t EnabledFlags;
    FilterString* Directory;                  /* directory patterns */
    int32_t IncludeSubDirs;
    int32_t DirectoryCaseSensitive;
    FilterString* Files;                      /* file-name patterns, base.ext with '*' */
    int32_t IncludeDefaultPages;              /* a URL naming a directory passes Files */
    int32_t FilesCaseSensitive;
    uint32_t Days;                            /* older form: bit 0 Sunday .. bit 6 Saturday */
    int32_t HourAllNone;                      /* older form: non-zero = all hours */
    int32_t HourBegin;                        /* older form */
    int32_t HourEnd;                          /* older form */
    WEEK_BOOL_SCHED_T* DayTime;               /* owned */
    FilterString* Users;                      /* client host names or addresses */
    AddressRangeNode* AddressRange;
    SubnetNode* Subnet;
    FilterString* AdClick;                    /* texts in a URL marking an ad click */
    FilterString* AdView;                     /* texts in a URL marking an ad view */
    FilterString* MultiHomeDomain;            /* site name patterns */
    FilterString* Browser;                    /* texts looked for in the agent */
    FilterString* Username;                   /* authenticated user name patterns */
    int32_t UsernameCaseSensitive;
    int32_t UsernameAll;                      /* any non-empty user name matches */
    FilterString* SearchKeywords;             /* texts looked for in the URL */
    FilterString* Referrer;                   /* "(No Referrer)" alone: hits without one */
    EntryPageFilter* EntryPage;
    int32_t EntryPageCaseSensitive;
} ProfileFilter;

/* --- Word lists ---------------------------------------------------------- */

/* Parses text into a new list at *out (*out is set to null first; an old list
 * there is not freed). With split non-zero, words are separated by blanks and
 * commas and may be quoted with " or '; with split 0 the whole text (leading
 * blanks skipped, one enclosing pair of quotes removed) is the only entry.
 * Answers 1, or 0 when text or out is null (*out then unchanged) or memory is
 * short (the entries made so far stay in *out). */
QV_API int FilterStringToStruct(const char* text, FilterString** out, int split);
/* The inverse: entries joined by one blank into out (room size), each quoted
 * when it holds a blank or a comma (or begins with a quote); writing stops at
 * the last whole entry that fits. */
QV_API void FilterStructToString(FilterString* list, char* out, unsigned size);
/* Frees the field's list, then parses text into it (null or empty text leaves
 * it null). Answers FilterStringToStruct's result (1 for an empty text, 0 for
 * a null field). */
QV_API int SetFilterValue(FilterString** field, const char* text, int split);
/* Deep copy of list into *out, in order; on an allocation failure the copy
 * stops there. */
QV_API void CopyStringStruct(FilterString* list, FilterString** out);
/* Frees every entry and its text / one entry and its text; null is ignored. */
QV_API void FreeFilterStrings(FilterString* list);
QV_API void FreeOneFilterString(FilterString* node);
/* With a text, the first entry whose Text is non-null and for which
 * compare(Text, text) answers 0; with a null text, the first entry whose
 * Text is null; null when there is none (or compare is null). */
QV_API FilterString* SearchFilterStrings(FilterString* list, const char* text,
                                         int (*compare)(const char*, const char*));
/* 1 when the list is empty or its first Text is null (nothing), 0 when the
 * first Text is "*" (everything), 2 otherwise (an explicit list). */
QV_API int FilterType(FilterString* list);

/* --- Status codes -------------------------------------------------------- */

/* Fills ReturnCodes from text: a "*" anywhere gives -1 (every code);
 * otherwise the first 23 words (blanks and commas separate) as decimal
 * numbers, a word that is not a number giving 0 (which ends the list). */
QV_API void ReturnCodeStringToStruct(char* text, ProfileFilter* filter);
/* "*" for every code, else the codes joined by blanks (as many as fit in
 * size - 3 characters); "" for none. */
QV_API void ReturnCodeStructToString(ProfileFilter* filter, char* out, unsigned size);

/* --- Client addresses ---------------------------------------------------- */

/* Moves every Users entry that is an address range ("a.b.c.d-e.f.g.h") to
 * *ranges and every other entry that is a subnet ("a.b.c.d/nn") to *subnets,
 * in order; other entries stay in Users. */
QV_API void AddressFilterStringToStruct(FilterString** users, AddressRangeNode** ranges, SubnetNode** subnets);
/* When Users is non-empty: frees both node lists and moves the address
 * entries of Users into them again. With an empty Users nothing changes. */
QV_API void UpdateAddressFilters(FilterString** users, AddressRangeNode** ranges, SubnetNode** subnets);
/* The client criterion as one text: the Users words (unless exactly "*"),
 * then the ranges, then the subnets, separated by blanks; cut to fit size. */
QV_API void AddressFiltersStructsToString(FilterString* users, AddressRangeNode* ranges, SubnetNode* subnets,
                                          char* out, int size);

/* --- Entry pages --------------------------------------------------------- */

/* A new list with one entry per word of text (blanks and commas separate),
 * each split into directory, base name and extension; null for a null or
 * empty text. */
QV_API EntryPageFilter* EntryPageFilter_New(const char* text);
QV_API void EntryPageFilter_Free(EntryPageFilter* list);
/* The entries as one text, as FilterStructToString joins words. */
QV_API void EntryPageFilter_ToString(EntryPageFilter* list, char* out, int size);

/* --- Filters ------------------------------------------------------------- */

/* A zero-filled record (no schedule), or null when memory is short. */
QV_API ProfileFilter* AllocateBlankFilter(void);
/* A new include / exclude filter with the defaults of a new filter (an
 * include filter selects everything: status "*", client "*", directory "/"
 * with subdirectories, files "*.*", ...; an exclude filter selects nothing),
 * every criterion switched off and a schedule with every hour on. Null when
 * memory is short. */
QV_API ProfileFilter* CreateNewIncludeFilter(void);
QV_API ProfileFilter* CreateNewExcludeFilter(void);
/* A deep copy sharing nothing with the source (Next null), or null when
 * memory is short. */
QV_API ProfileFilter* MakeCopyOfFilter(ProfileFilter* filter);
/* A deep copy of a whole list in order, or null when memory is short. */
QV_API ProfileFilter* MakeCopyOfFilterList(ProfileFilter* list);
/* Frees one filter with everything it owns / every filter of a list. */
QV_API void FreeOneFilter(ProfileFilter* filter);
QV_API void FreeFilters(ProfileFilter* list);

/* Reads the filter sections ("[Filter1]", "[Filter2]", ... with their week
 * schedules) of a profile file into a new list at *filters, which the caller
 * frees with FreeFilters. Answers 1 when reading ended normally, 0 when a
 * section's FilterType is neither "include" nor "exclude" (the filters before
 * it are in *filters), -1 when the file cannot be read (*filters null). This
 * is what the profile reader does for its filters, for hosts that show or
 * check the filters of a file without reading the whole profile. */
QV_API int ZAN_ReadFilterFile(const char* path, ProfileFilter** filters);
