// The period file of a results database in files: one UTC day's analysis
// ("%08x.dat", named after the day's start) and its companion "%08x.roi"
// with the realtime visitor table, in the daily folder. The layout is in
// docs/stored-files.md ("Period files").
//
// What a period file holds of an analysis context is given as PeriodTables:
// the TemplateTables record with its 54 report tables and its visitor table,
// the realtime visitor table, and the two blocks the optional analyses keep
// (commerce and two-parameter query tables), each written and loaded by the
// analysis itself. A context without one of these analyses leaves its
// functions empty: nothing is written for it, and a stored block of it is
// passed over when read (the day stays readable after the analysis was
// removed from the profile).
//
// Writing consumes the tables (each is released as soon as it is stored,
// whatever the answer): the caller resets the record before the context is
// used again. Both files are written to temporary files in the folder,
// flushed to disk and renamed into place, the companion first; on any
// failure neither is replaced and the previous files stay.
//
// Reading loads the whole file with one read and checks every offset,
// length, count and text against the file before it uses it: a damaged or
// hostile file answers kPeriodBad and leaves the context's tables as they
// were. Messages go through the host's error display.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "analysis/VisitorStateCoding.h"
#include "foundation/ByteCoding.h"
#include "foundation/Flavor.h"
#include "resultsdb/FleetbasePeriod.h"

ZAN_NAMESPACE_BEGIN

inline constexpr uint32_t kPeriodHeaderSize = 516;
inline constexpr uint32_t kPeriodVersionOffset = 512;
// Results of the period writer (the readers' results are in
// FleetbaseDatabase.h).
inline constexpr int kPeriodWritten = 7;
inline constexpr int kPeriodWriteFailed = 6;
// The first bytes of the two optional blocks.
inline constexpr char kCommerceBlockTag[] = "ROIv";              // 4 bytes, no zero
inline constexpr char kQueryPairBlockTag[] = "2DQueryAnalysisSet";  // with its zero
// Stored versions the reader converts: up to 768 the bandwidth of each
// slot lived in the record only; below 1024 the path tables had the older
// row form.
inline constexpr uint32_t kLastVersionWithRecordBandwidth = 768;
inline constexpr uint32_t kFirstVersionWithCurrentPathRows = 1024;

// The stored block of an optional analysis. save appends the whole block
// (starting with its tag) and answers false when it has nothing to store or
// fails (nothing is kept then); load reads the block, given up to the next
// block or the end of the file, into the analysis, with the tables just
// read (the commerce analysis fits its visitors' states to them); false is a
// bad block. load only takes the block apart: commit, called once the
// whole period was read and its tables handed over, puts what load read
// into the analysis (a period that turns out bad after load leaves the
// analysis as it was); it is called after a good read whether or not the
// period held the block. Empty functions: the context has no such
// analysis.
struct PeriodAnalysisBlock {
    std::function<bool(std::vector<uint8_t>& out)> save;
    std::function<bool(ByteReader block, TemplateTables& tables)> load;
    std::function<void()> commit;
    bool present() const { return static_cast<bool>(load) || static_cast<bool>(save); }
};

struct PeriodTables {
    TemplateTables* block = nullptr;       // the record with its tables
    SummaryTable* carryOver = nullptr;     // the realtime visitor table (an array of one), may be null
    PeriodAnalysisBlock commerce;
    PeriodAnalysisBlock queryPairs;
    // Called after the tables were rebuilt, with the version they were
    // stored in: the paths analysis attaches TopPaths and TopReversePaths
    // (and converts their rows below kFirstVersionWithCurrentPathRows).
    // False is a bad file.
    std::function<bool(TemplateTables& tables, uint32_t storedVersion)> attachPaths;
    // Called last on a good read: the companies table's rows take their full
    // names.
    std::function<void(TemplateTables& tables)> expandCompanyNames;
    // The commerce states of the rows of the visitor table and of the
    // realtime visitor table (the companion's), stored with their rows.
    VisitorStateCoding visitorStates;
};

// Tables of a period being read (from a file or a data source), released
// unless the reader hands them over.
struct PeriodTablesBeingRead {
    TemplateTables block;
    SummaryTable* carryOver = nullptr;  // an array of one
    PeriodTablesBeingRead() = default;
    PeriodTablesBeingRead(const PeriodTablesBeingRead&) = delete;
    PeriodTablesBeingRead& operator=(const PeriodTablesBeingRead&) = delete;
    ~PeriodTablesBeingRead() {
        TemplateTables_FreeTables(&block, nullptr, false);
        if (carryOver) {
            SummaryTable_Free(carryOver, kCarryOverVisitorTableNumber, false);
            SummaryTable_DeleteArray(carryOver);
        }
    }
};

// What a read found, for callers and the dump command.
struct PeriodReadInfo {
    uint32_t storedVersion = 0;       // of the TemplateTables record
    uint32_t headerVersion = 0;       // at offset 512
    uint32_t recordOffset = 0;        // header offsets as stored
    uint32_t commerceOffset = 0;
    uint32_t queryPairOffset = 0;
    bool commerceSkipped = false;     // a stored block the context has no analysis for
    bool queryPairsSkipped = false;
    bool companionRead = false;       // the realtime visitor table was replaced
};

// Writes the period file at path and its companion (named after the
// period's start, beside it): kPeriodWritten, or kPeriodWriteFailed with the
// reason shown through the host's error display (the old files stay). The
// companion is written only when the realtime visitor table has rows and the
// period holds data (its last analysed time is not before its start); a
// period whose realtime visitor table is empty has its old companion
// removed, so that a later read merges no stale visitors.
int WriteFleetbasePeriodFile(const FleetbasePeriodEntry& entry, const std::string& path, PeriodTables& tables);

// Reads the period file at path into the tables: kPeriodRead, or
// kPeriodCannotOpen (no such file), kPeriodEmpty (size 0), kPeriodBad
// (short, damaged, from a newer version, or a block its analysis rejects).
// The previous tables are released on success only. companionMode 1 (a
// period resumed for an update) reads the companion named after the period
// start; 0 (a period merged into a report) the one named after the start of
// the following day. A missing or unreadable companion leaves the realtime
// visitor table as it was.
int ReadFleetbasePeriodFile(const FleetbasePeriodEntry& entry, const std::string& path, PeriodTables& tables,
                            int companionMode, PeriodReadInfo* info = nullptr);

// The companion file's realtime visitor table alone: true with the table
// filled (its rows all live) when the file at path is sound. With states
// (may be null), the rows take their stored commerce states.
bool ReadROICompanionFile(const std::string& path, SummaryTable* table, const VisitorStateCoding* states = nullptr);

// The write of the file bytes: write all, retrying short writes, unless a
// test hands its engine another (Engine::SetWiring), which answers false with
// errno set to fail a write.
using PeriodFileWriteFn = bool (*)(int fd, const void* data, size_t size);
struct PeriodFileWrite {
    PeriodFileWriteFn write = nullptr;
};

ZAN_NAMESPACE_END
