/* The option list of a report element's filter (libzanthor_stream.so only):
 * the host keeps the layout of its reports in one block, and asks the engine
 * for the heading and the label/value pairs of the filter choices an element
 * offers, by the element's kind.
 *
 * The block (ZanReportLayout) is the host's; the engine reads the counts
 * and the kind of the element asked for, nothing else, and never past the
 * counts. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "qv/Export.h"

/* Element kinds with options of their own; every other kind gets the
 * general list. */
#define ZAN_ELEMENT_KIND_STREAMS 0x3000
#define ZAN_ELEMENT_KIND_SERVERS 0x3400

/* A buffer that could not be grown (the status variable). */
#define ZAN_FILTER_OPTIONS_NO_MEMORY 0x8009

#define ZAN_LAYOUT_ELEMENT_SIZE 142
#define ZAN_LAYOUT_REPORT_SIZE 2434
#define ZAN_LAYOUT_HEADER_SIZE 4898
/* Elements a report of the block has room for. */
#define ZAN_LAYOUT_MAX_ELEMENTS 17

/* One element of a report: its kind first, the rest the host's. */
typedef struct ZanLayoutElement {
    uint16_t Kind;
    uint8_t HostData[ZAN_LAYOUT_ELEMENT_SIZE - 2];
} ZanLayoutElement;

/* One report: its elements, then how many of them are in use. */
typedef struct ZanLayoutReport {
    ZanLayoutElement Elements[ZAN_LAYOUT_MAX_ELEMENTS];
    uint16_t ElementCount; /* at most ZAN_LAYOUT_MAX_ELEMENTS */
    uint8_t HostData[ZAN_LAYOUT_REPORT_SIZE - ZAN_LAYOUT_MAX_ELEMENTS * ZAN_LAYOUT_ELEMENT_SIZE - 2];
} ZanLayoutReport;

/* The host's report layout block: a header with the number of reports, then
 * that many reports. The kind of element e of report r lies at byte
 * ZAN_LAYOUT_HEADER_SIZE + ZAN_LAYOUT_REPORT_SIZE * r +
 * ZAN_LAYOUT_ELEMENT_SIZE * e of the block. */
typedef struct ZanReportLayout {
    uint16_t ReportCount;
    uint8_t HostData[ZAN_LAYOUT_HEADER_SIZE - 2];
    ZanLayoutReport Reports[1]; /* ReportCount of them: allocate ZAN_REPORT_LAYOUT_SIZE(count) bytes */
} ZanReportLayout;

#define ZAN_REPORT_LAYOUT_SIZE(reportCount) \
    ((size_t)ZAN_LAYOUT_HEADER_SIZE + (size_t)ZAN_LAYOUT_REPORT_SIZE * (size_t)(reportCount))

#ifdef __cplusplus
static_assert(sizeof(ZanLayoutElement) == ZAN_LAYOUT_ELEMENT_SIZE, "element record of 142 bytes");
static_assert(sizeof(ZanLayoutReport) == ZAN_LAYOUT_REPORT_SIZE, "report record of 2434 bytes");
static_assert(offsetof(ZanReportLayout, Reports) == ZAN_LAYOUT_HEADER_SIZE, "reports behind a 4898-byte header");
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Builds the option list of element elementIndex of report reportIndex of
 * layout into *buffer: the heading (host string 5505 for kind
 * ZAN_ELEMENT_KIND_STREAMS, 5504 for ZAN_ELEMENT_KIND_SERVERS, else 5503)
 * and its NUL, then per option its label, its value and an empty text, each
 * NUL-terminated. The options come from the host's text resource 5502, 5501
 * or 5500: pairs of NUL-terminated texts (label, value), each pair perhaps
 * followed by one more NUL, ended by a carriage return.
 *
 * *buffer is null or a block of malloc's that the engine grows with realloc
 * to the list's size plus 100 bytes; the caller frees it with free().
 * Answers 0 with *count the number of options. When the block cannot be
 * grown it is freed, *buffer becomes null, *status ZAN_FILTER_OPTIONS_NO_MEMORY
 * and the answer 0xFFFF. A null layout, a report index outside ReportCount or
 * an element index outside the report's ElementCount answers 0xFFFF with
 * *count 0 and the buffer untouched. */
QV_API uint16_t ADT_GetFilterOptionList(const ZanReportLayout* layout, int32_t reportIndex, int32_t elementIndex,
                                        char** buffer, int32_t* count, uint16_t* status);

#ifdef __cplusplus
}
#endif
