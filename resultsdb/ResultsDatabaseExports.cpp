// The exports of zanthor/ResultsDatabase.h.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/Flavor.h"
#include "platform/fs/Path.h"
#include "qv/ExportGuard.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/OdbcResultsDatabase.h"
#include "zanthor/ResultsDatabase.h"

namespace {

// Copies a folder text into a FLEETBASE_PATH_SIZE buffer; one that does not
// fit is the empty text.
void PutFolder(char* out, const std::string& folder) {
    if (!out) return;
    // A folder of exactly FLEETBASE_PATH_SIZE characters is refused too, since the terminator
    // needs a byte: the longest that fits is one shorter. The copy below takes size + 1 bytes to
    // include it.
    if (folder.size() >= FLEETBASE_PATH_SIZE) {
        out[0] = 0;
        return;
    }
    std::memcpy(out, folder.c_str(), folder.size() + 1);
}

}  // namespace

// Both buffers must hold FLEETBASE_PATH_SIZE bytes. The answer is kindFolder when given, else
// databaseFolder, and null only without a databaseFolder, so a caller learns of a failure from an
// empty text and not from the pointer.
char* ConstructFleetbasePath(const AnalysisProfile* profile, char* databaseFolder, char* kindFolder, int32_t kind) {
    if (!databaseFolder) return nullptr;
    databaseFolder[0] = 0;
    if (kindFolder) kindFolder[0] = 0;
    if (!profile) return kindFolder ? kindFolder : databaseFolder;
    qv::Guarded([&] {
        PutFolder(databaseFolder, zan::FleetbaseFolder(*profile));
        // Skipped when the database folder came out empty, for instance because it was too long,
        // so a kind folder is never given without its parent.
        if (kindFolder && databaseFolder[0]) PutFolder(kindFolder, zan::FleetbaseKindFolder(*profile, kind));
    });
    return kindFolder ? kindFolder : databaseFolder;
}

// Answers 0 when the companion was removed or there is none to remove, and -1 when unlink fails.
int32_t FBCartridgeSpecificDelete(const char* periodFilePath) {
    // A stream period file has no companion of its own.
    if (zan::Flavor::kStream || !periodFilePath) return 0;
    return qv::Guarded(-1, [&]() -> int32_t {
        std::string companion = zan::CompanionFilePath(periodFilePath);
        if (companion.empty()) return 0;
        return ::unlink(qv::fs::ResolvePath(companion).c_str()) == 0 ? 0 : -1;
    });
}

// *count receives the number of entries in the index, not the number copied: with 10 entries and a
// capacity of 4, four records are filled and *count is 10. A call with null records thus only
// counts.
int32_t ZAN_ResultsDatabase_ReadIndex(AnalysisProfile* profile, ZanPeriodRecord* records, uint32_t capacity,
                                      uint32_t* count) {
    if (count) *count = 0;
    if (!profile) return ZAN_RESULTSDB_NONE;
    return qv::Guarded(ZAN_RESULTSDB_FAILED, [&]() -> int32_t {
        // These checks come before the open so that a database that does not exist yet answers
        // ZAN_RESULTSDB_NONE, while an open that fails answers ZAN_RESULTSDB_FAILED.
        if (profile->FleetbaseFlag == zan::kFleetbaseNone) return ZAN_RESULTSDB_NONE;
        if (profile->FleetbaseFlag == zan::kFleetbaseFiles) {
            std::string daily = zan::FleetbaseKindFolder(*profile, zan::kDailyPeriods);
            if (daily.empty() || !qv::fs::Exists(zan::PathIn(qv::fs::ResolvePath(daily), zan::kMasterFileName)))
                return ZAN_RESULTSDB_NONE;
        }
        if (profile->FleetbaseFlag == zan::kFleetbaseOdbc) {
            int exists = zan::ODBCTablesExistFor(profile);
            if (exists == 0) return ZAN_RESULTSDB_NONE;
            if (exists < 0) return ZAN_RESULTSDB_FAILED;
        }
        zan::FleetbaseDatabase* database = zan::OpenFleetbaseDatabase(profile, nullptr, 0, 0, 0);
        if (!database) return ZAN_RESULTSDB_FAILED;
        // The reads below are sequential, so the position is set to the first entry before the
        // walk.
        zan::SetFleetbaseEntryPointer(database, 0);
        zan::FleetbasePeriodEntry entry;
        uint32_t n = 0;
        for (; zan::ReadNextFleetbaseEntry(database, &entry); ++n) {
            // Goes on reading instead of stopping, because n must reach the full total.
            if (!records || n >= capacity) continue;
            ZanPeriodRecord& out = records[n];
            std::memset(&out, 0, sizeof out);
            std::snprintf(out.DataFile, sizeof out.DataFile, "%s", entry.DataFile);
            out.Start = entry.Start;
            out.End = entry.End;
            out.LastAnalysed = entry.LastAnalysed;
            zan::PeriodState state = zan::StateOf(entry);
            // Any state other than Empty and Partial is reported as closed.
            out.State = state == zan::PeriodState::Empty     ? ZAN_PERIOD_EMPTY
                        : state == zan::PeriodState::Partial ? ZAN_PERIOD_PARTIAL
                                                             : ZAN_PERIOD_CLOSED;
        }
        zan::CloseFleetbaseDatabase(database);
        if (count) *count = n;
        return ZAN_RESULTSDB_READ;
    });
}
