/* The content list of a report: one ContentListEntry per section of the
 * report template. The template reader fills the list; the host sets each
 * entry's include flag and hands the list (a pointer to consecutive entries
 * and their count) to the report run, which reads it to enable and size the
 * report tables and keeps it until the run is closed. The host owns the list.
 *
 * The record crosses to the host as it stands: packed, 534 bytes,
 * little-endian, texts zero-terminated within their fields. The streaming
 * engine's entry (StreamContentListEntry below) is shorter, 274 bytes, with
 * the same fields up to its 3-D flag; the host reads both in memory by
 * offset.
 */
#pragma once

#include <stdint.h>

/* Section kinds. */
#define SECTION_KIND_NONE 0
#define SECTION_KIND_GRAPH 1
#define SECTION_KIND_TABLE 2
#define SECTION_KIND_NOEDITGRAPH 3
#define SECTION_KIND_NOEDITTABLE 4

#define CONTENT_LIST_TEXT_SIZE 128

#pragma pack(push, 1)
typedef struct ContentListEntry {
    int32_t Include;                          /* 0: the host left the section out */
    char TitleVariable[CONTENT_LIST_TEXT_SIZE]; /* language variable of the section title, or empty */
    char ElementName[CONTENT_LIST_TEXT_SIZE];   /* head of the section-begin token, e.g. "TopPathsBeginSection" */
    uint16_t SectionKind;                     /* SECTION_KIND_* */
    uint16_t GraphType;                       /* graph type of the section's graph parameters */
    uint16_t FirstRow;                        /* first row of the repeat block */
    uint16_t RowLimit;                        /* rows of the repeat block, or the graph's last row */
    uint16_t ColumnCount;                     /* columns of the repeat block */
    int32_t Graph3D;                          /* 1: the graph is drawn in 3D */
    int32_t RowLimitMoved;                    /* 1: the paths analysis holds the row limit elsewhere */
    uint8_t Reserved[256];                    /* zero */
} ContentListEntry;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(ContentListEntry) == 534, "ContentListEntry is 534 bytes");
#else
_Static_assert(sizeof(ContentListEntry) == 534, "ContentListEntry is 534 bytes");
#endif

/* The streaming engine's entry: 274 bytes, the entries of a list following
 * each other every 274 bytes. The block the engine hands out reserves
 * STREAM_CONTENT_LIST_ENTRY_ROOM bytes per entry. The host reads the graph
 * type at byte 262, the row limit at byte 266 and the 3-D flag at byte 270. */
#define STREAM_CONTENT_LIST_ENTRY_ROOM 546

#pragma pack(push, 1)
typedef struct StreamContentListEntry {
    int32_t Include;                            /* 0: the host left the section out */
    char TitleVariable[CONTENT_LIST_TEXT_SIZE]; /* language variable of the section title, or empty */
    char ElementName[CONTENT_LIST_TEXT_SIZE];   /* head of the section-begin token */
    uint16_t SectionKind;                       /* SECTION_KIND_* */
    uint16_t GraphType;                         /* graph type of the section's graph parameters */
    uint16_t FirstRow;                          /* first repeat value: the first row of the repeat block */
    uint16_t RowLimit;                          /* second repeat value, or the graph's last row */
    uint16_t ColumnCount;                       /* third repeat value: columns of the repeat block */
    int32_t Graph3D;                            /* 1: the graph is drawn in 3D */
} StreamContentListEntry;
#pragma pack(pop)

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(StreamContentListEntry) == 274, "StreamContentListEntry is 274 bytes");
static_assert(offsetof(StreamContentListEntry, ElementName) == 132, "element name at byte 132");
static_assert(offsetof(StreamContentListEntry, SectionKind) == 260, "section kind at byte 260");
static_assert(offsetof(StreamContentListEntry, GraphType) == 262, "graph type at byte 262");
static_assert(offsetof(StreamContentListEntry, RowLimit) == 266, "row limit at byte 266");
static_assert(offsetof(StreamContentListEntry, Graph3D) == 270, "3-D flag at byte 270");
#else
#include <stddef.h>
_Static_assert(sizeof(StreamContentListEntry) == 274, "StreamContentListEntry is 274 bytes");
_Static_assert(offsetof(StreamContentListEntry, GraphType) == 262, "graph type at byte 262");
_Static_assert(offsetof(StreamContentListEntry, RowLimit) == 266, "row limit at byte 266");
_Static_assert(offsetof(StreamContentListEntry, Graph3D) == 270, "3-D flag at byte 270");
#endif
