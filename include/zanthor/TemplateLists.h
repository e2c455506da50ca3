/* The section and item lists of a report template, for the host's editor of
 * report contents.
 *
 * A report template is text with report tokens between "%%" pairs; its
 * sections are bracketed by "%%<Name>BeginSection[KIND,{title}]%%" and
 * "%%<Name>EndSection%%". Each section is a graph (a "%%<Name>Graph[description]%%"
 * token holds its graph description) or a table (a
 * "%%%EndRepeat[a,b,c]%%%" marker holds its first row, row count and
 * columns). The header block between "<QVHDR>" and "</QVHDR>" is the
 * report's header text.
 *
 * ZAN_ReadTemplateSectionList gives the content list (ContentListEntry,
 * zanthor/ContentList.h): one entry per section, which the host marks as
 * included and hands to the report run. ZAN_ReadTemplateItemList gives the
 * item list (TemplateItem, below): one entry per section with where the
 * section and its editable parameter lie in the template file, optionally
 * merged with the user's saved template; ZAN_WriteTemplateItemList writes
 * the included items, with the parameters the host changed, to a template.
 *
 * Lists are blocks of consecutive records allocated with malloc: the host
 * owns a returned list and frees it with free(). A list without records is a
 * null pointer. Records are packed and little-endian; texts are
 * zero-terminated within their fields, and a longer text is cut to its
 * field.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/ContentList.h"

/* The header text buffers of the readers and the writer hold
 * TEMPLATE_HEADER_TEXT_SIZE bytes with the terminating zero; a longer header
 * block is cut to fit. */
#define TEMPLATE_HEADER_TEXT_SIZE 10240

#define TEMPLATE_ITEM_PATH_SIZE 100
#define TEMPLATE_ITEM_TITLE_SIZE 100
#define GRAPH_SPEC_TITLE_SIZE 100

/* Graph types (GraphSpecImage.GraphType), as the graph keywords name them. */
#define GRAPH_TYPE_STACKEDBAR 0
#define GRAPH_TYPE_BAR 1
#define GRAPH_TYPE_ZBAR 2
#define GRAPH_TYPE_PIE 3
#define GRAPH_TYPE_AREA 4
#define GRAPH_TYPE_LINE 5
#define GRAPH_TYPE_SIDEBAR 6
#define GRAPH_TYPE_SIDESTACKEDBAR 7
#define GRAPH_TYPE_CLUSTERBAR 8
#define GRAPH_TYPE_SIDECLUSTERBAR 9

/* Value kinds (GraphSpecImage.ValueKind). */
#define GRAPH_VALUE_HITS 0
#define GRAPH_VALUE_PERCENT 1
#define GRAPH_VALUE_USERS 2
#define GRAPH_VALUE_BYTES 3
#define GRAPH_VALUE_VISITS 4
#define GRAPH_VALUE_VALUE 5

#pragma pack(push, 1)

/* A graph description as an item holds it (386 bytes). The six words of
 * the supplied-data part that refer to memory are always zero here. */
typedef struct GraphSpecImage {
    uint8_t ValueKind;                       /* GRAPH_VALUE_* */
    uint8_t GraphType;                       /* GRAPH_TYPE_* */
    char Title[GRAPH_SPEC_TITLE_SIZE];
    char YAxisTitle[GRAPH_SPEC_TITLE_SIZE];
    char XAxisTitle[GRAPH_SPEC_TITLE_SIZE];
    int32_t Graph3D;                         /* 1: drawn in 3D */
    int32_t Timeline;                        /* 1: rows as series over the time slots */
    uint16_t FirstRow;
    uint16_t LastRow;
    int32_t Total;                           /* 1: a Total entry is added */
    int32_t Size;                            /* percent of the standard size */
    uint32_t Options;                        /* bit 0: keep the last row */
    int32_t SuppliedData;                    /* supplied-data part: zero in an item */
    int32_t Grouped;
    uint32_t ValueMatrix;
    int32_t SeriesCount;
    uint32_t LegendTexts;
    int32_t LegendCount;
    uint32_t PointLabels;
    int32_t PointLabelCount;
    uint32_t ExtraTexts;
    int32_t ExtraTextCount;
    int32_t ExtraTextSettings[5];
} GraphSpecImage;

/* One editable section of a template (606 bytes). */
typedef struct TemplateItem {
    int32_t Include;                          /* exactly 1: the writer keeps the section */
    char TemplatePath[TEMPLATE_ITEM_PATH_SIZE]; /* the template file that holds the section */
    int32_t Changed;                          /* 0 after reading; the host sets 1 when it changed the parameter */
    uint32_t SectionStart;                    /* offset of the line that holds the section-begin token */
    uint16_t SectionLength;                   /* through the line break after the section-end token */
    uint16_t SectionKind;                     /* SECTION_KIND_* */
    char Title[TEMPLATE_ITEM_TITLE_SIZE];     /* the section title (between '{' and '}') */
    uint16_t ParameterOffset;                 /* of the parameter text, from the section start */
    uint16_t ParameterLength;
    union {
        GraphSpecImage Graph;                 /* graph sections */
        uint16_t RowCount;                    /* table sections: the repeat block's row count */
        uint8_t Bytes[386];
    } Parameter;
} TemplateItem;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(GraphSpecImage) == 386, "GraphSpecImage is 386 bytes");
static_assert(sizeof(TemplateItem) == 606, "TemplateItem is 606 bytes");
extern "C" {
#else
_Static_assert(sizeof(GraphSpecImage) == 386, "GraphSpecImage is 386 bytes");
_Static_assert(sizeof(TemplateItem) == 606, "TemplateItem is 606 bytes");
#endif

/* Reads the sections of the template at path into a new content list:
 * *count entries at *list (null when there is none), every include flag 0.
 * When the template has a header block, its text replaces header (a buffer
 * of TEMPLATE_HEADER_TEXT_SIZE bytes, or null); otherwise header is left as
 * it was. Answers 1, also for a template without sections; 0 when the file
 * cannot be read or memory cannot be had (*count 0, *list null).
 * The streaming engine's list holds StreamContentListEntry records, 274
 * bytes apart (the block keeps STREAM_CONTENT_LIST_ENTRY_ROOM bytes per
 * entry); the host reads them by offset through the pointer given here.
 * That engine never lists the debug sections (element names beginning with
 * "DebugStats"). */
QV_API int ZAN_ReadTemplateSectionList(const char* path, uint16_t* count, ContentListEntry** list, char* header);

/* Reads the items of the template at path into a new item list. Without a
 * user template (userPath null) every item is included but the not-editable
 * sections (NOEDITGRAPH, NOEDITTABLE). With one, each item takes the first
 * user item of the same kind whose title is equal without regard to case
 * (the whole record, so it then points into the user's template) and is
 * included; unmatched items and not-editable sections are left out. The
 * header is the user template's when it has one, else the template's.
 * Answers 1; 0 when either file cannot be read (*count 0, *list null). */
QV_API int ZAN_ReadTemplateItemList(const char* path, const char* userPath, uint16_t* count, TemplateItem** list,
                                    char* header);

/* Writes a template to path: the text of the first item's template before
 * its section (with the header block's text replaced by header when one is
 * given), each item whose include flag is 1 (with its new parameter when
 * its changed flag is set), and the text of the last item's template after
 * its section. The file is replaced only once it is whole: on any failure
 * the old file stays as it was. Answers 1, or 0 (for an empty list too). */
QV_API int ZAN_WriteTemplateItemList(const char* path, uint16_t count, const TemplateItem* list, const char* header);

#ifdef __cplusplus
}
#endif
