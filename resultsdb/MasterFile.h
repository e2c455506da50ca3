// The period index of a results database in files: master.dat in the
// database's daily folder. A 448-byte header (the stored-format version,
// then zeros) and one 64-byte period record per UTC day, oldest first, each
// starting 86400 seconds after the one before, to the end of the file (there
// is no count). docs/stored-files.md has the layout.
//
// The index only grows at its two ends: it is made for the days of the
// profile's logs and extended in front or behind when logs reach further.
// Whole files are written to a new file and renamed into place, under the
// index's lock (MasterFileLock) when one exists already; a change that
// cannot have the lock is left for a later open.
//
// A damaged index (unreadable, cut inside a record, or holding a record the
// engine never writes) is kept as "master.dat.bad", the user is told through
// the host's error display, and the index is made again: every sound record
// the damaged file still held, a closed record for every other day that has
// a period file in the folder, and empty records for the remaining days of
// the span, so that no stored day is lost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Flavor.h"
#include "resultsdb/FleetbasePeriod.h"

ZAN_NAMESPACE_BEGIN

inline constexpr size_t kMasterHeaderSize = 448;
inline constexpr const char* kDamagedMasterSuffix = ".bad";

// Byte offset of record n.
constexpr uint64_t MasterRecordOffset(uint64_t n) { return kMasterHeaderSize + kPeriodRecordSize * n; }

// Unreadable: the file is there but cannot be opened or read (no access,
// an input error); that is not damage, and the file is left alone.
enum class MasterFileState { Missing, Unreadable, Damaged, Sound };

struct MasterFileContents {
    MasterFileState state = MasterFileState::Missing;
    // Sound: every record. Damaged: the sound records it still holds.
    std::vector<FleetbasePeriodEntry> entries;
    std::string problem;  // what is wrong with an unreadable or damaged file
};

// Reads an index whole and tells whether it is sound.
MasterFileContents ReadMasterFile(const std::string& path);

// The stored bytes of an index with these records.
std::vector<uint8_t> EncodeMasterFile(const std::vector<FleetbasePeriodEntry>& entries);

// Makes a new index at path with an empty record for every day from the day
// of first through the day of last; a file that exists is never replaced.
// 1 when made, else 0.
int CreateMasterFile(const std::string& path, uint32_t first, uint32_t last);

// Makes the index at path cover the days from first to last: creates it
// when missing, inserts the missing days in front and appends the missing
// days behind, repairs it when damaged (see above). A first or last time of
// 0 asks for no range: an existing index is only checked (and repaired when
// damaged), a missing one is not made. 1 when a sound index exists
// afterwards (an extension that could not be made does not change that),
// else 0.
int EnsureMasterFileRange(const std::string& path, uint32_t first, uint32_t last);

// The starts of the periods that have a period file ("%08x.dat") in folder,
// sorted.
std::vector<uint32_t> PeriodFilesIn(const std::string& folder);

ZAN_NAMESPACE_END
