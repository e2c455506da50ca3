// The values the stream report's tokens read from a table's rows: row
// texts, the counters and media figures of one row (by its place or by its
// name), the averages and ratios of the streaming-media figures, column
// sums, and the end of a graph at the last row that has a figure.
//
// Rows are given by their place in the table as a 16-bit number; with
// reversed (the bottom flag) place n is row count - n - 1, so the rows are
// read from the end. A place at or past the row count, or a table without
// rows, gives the empty text or 0. Table numbers are those of
// analysis/StreamReportTables.h; a getter asked for a table whose rows do
// not carry its figure answers 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct GraphSpec;
struct NameTableItem;
struct SummaryTable;

// The row at place n (see above); null when there is none.
const NameTableItem* StreamRowAt(const SummaryTable* table, int reversed, uint32_t n);
// The number of rows a token can read (0 for a null table).
uint32_t StreamRowCount(const SummaryTable* table);

// The name of row n, cut to size - 1 characters and terminated; empty when
// the row does not exist or has no name.
void ReportList_GetItemText(const SummaryTable* table, int reversed, uint32_t n, char* out, size_t size);
// The name of row n (at most 259 characters), replaced by the label of the
// first media type whose extension begins with the whole name (any case):
// "rm" gives "RM (Real Media)", "RAM" keeps its name, and an existing row
// without a name gets the first label. A row that does not exist gives the
// empty text.
void LookupMediaTypeLabel(const SummaryTable* table, int reversed, uint32_t n, char* out, size_t size);

// Counters of one time slot (0 to 31) of row n; the average is the slot's
// wait time over its hits (whole seconds, 0 without hits).
uint32_t SlotHits(const SummaryTable* table, int reversed, uint32_t n, uint32_t slot);
uint32_t SlotUsers(const SummaryTable* table, int reversed, uint32_t n, uint32_t slot);
uint32_t SlotAverage(const SummaryTable* table, int reversed, uint32_t n, uint32_t slot);

// The column figure of a table's rows: packets sent + received + resent
// (tables 0, 1, 62), the wait time (53, 54), the third statistics group
// count (56), the total clients (57), the return code (61); 0 for others.
uint32_t StreamColumnValue(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n);
// Hits of the tables 53, 54, 56 and 62; 0 for others.
uint32_t StreamRowHits(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n);
// StreamColumnValue over StreamRowHits; 0 when naFlag is given and set, or
// without hits.
double StreamAverage(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n, const int* naFlag);
// Bytes (64 bits) of the tables 0 and 1.
uint64_t StreamRowBytes(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n);
// Table 56: the clip length; the seconds viewed per view (whole seconds, 0
// without views); that average as a percentage of the clip length (0
// without a length).
uint32_t StreamLength(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n);
uint32_t StreamViewAverage(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n);
double StreamViewPercent(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n);
// Tables 56 and 62: the CPU sum per sample (0 without samples, and then
// *naFlag becomes 1 when given); the largest CPU figure.
double StreamCpuUsage(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n, int* naFlag);
double StreamMaxUsage(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n);
// Tables 0, 1 and 56: the quality sum per quality sample (0 without samples).
double StreamQuality(const SummaryTable* table, uint32_t tableNo, int reversed, uint32_t n);
// The row's 32 per-slot doubles (the bandwidth table's bytes per slot): one
// slot of row n counted from the start, and the sum of row n; 0 for a row
// without them.
double RowSlotDouble(const SummaryTable* table, uint32_t n, uint32_t slot);
double RowSlotDoubleSum(const SummaryTable* table, int reversed, uint32_t n);

// Column sums over every row of a table (0 without rows): StreamColumnValue
// for the tables 0, 1, 62, 53, 54, 56 and 57; the quality samples and the
// CPU samples for the tables 0, 1, 56 and 62.
uint64_t StreamColumnTotal(const SummaryTable* table, uint32_t tableNo);
uint64_t StreamQualityCountTotal(const SummaryTable* table, uint32_t tableNo);
uint64_t StreamCpuSampleTotal(const SummaryTable* table, uint32_t tableNo);

// The first row whose name equals name (any case), read by its place, so
// that a table sorted for the report is read as it stands; null when none.
const NameTableItem* StreamRowByName(const SummaryTable* table, const char* name);
// Its figures, 0 when there is no such row.
uint32_t SummaryTable_HitsByName(const SummaryTable* table, const char* name);
uint32_t SummaryTable_UsersByName(const SummaryTable* table, const char* name);
uint32_t SummaryTable_PacketsSentByName(const SummaryTable* table, const char* name);
uint32_t SummaryTable_PacketsReceivedByName(const SummaryTable* table, const char* name);
uint32_t SummaryTable_PacketsResentByName(const SummaryTable* table, const char* name);
uint64_t SummaryTable_BytesByName(const SummaryTable* table, const char* name);
uint32_t SummaryTable_WaitByName(const SummaryTable* table, const char* name);
uint32_t SummaryTable_QualitySumByName(const SummaryTable* table, const char* name);
uint32_t SummaryTable_QualityCountByName(const SummaryTable* table, const char* name);

// Ends a graph before the first row without a figure: for a section whose
// name begins with "TopStreamQuality" the figure is the quality sample
// count, for "TopCPUUsage" or "TopServerCPUUsage" the CPU sample count; the
// last row becomes the first row, then each row i from 0 while i is below
// the old last row and the row count and has a figure. Other sections are
// left alone.
void CutAtLastValuedRow(GraphSpec* spec, const SummaryTable* table, const char* sectionName);

ZAN_NAMESPACE_END
