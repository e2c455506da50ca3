/*
 * Keeps one results database open per engine, counted by its uses, and moves a position over its
 * index of period records. An open derives a key from the storage, shares the instance when the
 * key matches, and otherwise builds a new one that is stored only once it is complete. The
 * position calls go to the ODBC functions for a data source and otherwise rely on the file offset
 * of master.dat, so the order of reads, steps back and rewrites decides which record is touched.
 * Period contents are read by functions the caller passes in.
 */
#include "resultsdb/FleetbaseDatabase.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "foundation/Engine.h"
#include "foundation/FileUtilities.h"
#include "foundation/HostTexts.h"
#include "platform/fs/Path.h"
#include "platform/trace/Trace.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/MasterFile.h"
#include "resultsdb/OdbcResultsDatabase.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The engine's open database; host thread only.
struct OpenDatabase {
    std::unique_ptr<FleetbaseDatabase> instance;
    // Above 0 exactly while instance is set, which lets the refusal message in the open read the
    // instance's name.
    int uses = 0;
    std::string key;  // the daily folder it was opened for, made absolute
};
OpenDatabase& TheOpenDatabase() { return TheEngine().State<OpenDatabase>(); }

// Makes different spellings of one folder compare equal, and works for a folder that is not there
// yet. If it cannot be resolved, the text as given is the key.
std::string KeyOf(const std::string& dailyFolder) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::weakly_canonical(dailyFolder, ec);
    return ec ? dailyFolder : absolute.lexically_normal().string();
}

template <size_t N>
std::string FieldText(const char (&field)[N]) {
    // A field filled to its last byte has no terminator, so the length stops at N.
    return std::string(field, strnlen(field, N));
}

// The disconnect needs the instance, so it comes before the reset. Calling this with nothing open
// does no harm.
void Release(OpenDatabase& open) {
    if (open.instance && open.instance->MasterFile >= 0) ::close(open.instance->MasterFile);
    if (open.instance && open.instance->StorageKind == kFleetbaseOdbc) DisconnectFromODBCDatabase(open.instance.get());
    open.instance.reset();
    open.key.clear();
    open.uses = 0;
}

// The position in master.dat, or -1.
int64_t Position(const FleetbaseDatabase* database) {
    // Seeking by 0 from the current place moves nothing and returns the offset. An ODBC database
    // has no file and gives -1.
    return database && database->MasterFile >= 0 ? SeekFile64(database->MasterFile, 0, 1) : -1;
}

}  // namespace

FleetbaseDatabase* OpenFleetbaseDatabase(AnalysisProfile* profile, const char* profilePath, uint32_t first,
                                         uint32_t last, int extend) {
    if (!profile) return nullptr;
    OpenDatabase& open = TheOpenDatabase();
    int32_t kind = profile->FleetbaseFlag;
    if (kind != kFleetbaseFiles && kind != kFleetbaseOdbc) return nullptr;
    std::string daily = FleetbaseKindFolder(*profile, kDailyPeriods);
    // Only file storage needs a daily folder; a data source may go without one.
    if (daily.empty() && kind == kFleetbaseFiles) return nullptr;
    if (!daily.empty()) daily = qv::fs::ResolvePath(daily);
    // A database in a data source is told apart by its connection text
    // (kept in memory only).
    std::string key = kind == kFleetbaseOdbc ? "odbc\n" + FieldText(profile->ODBCFleetbase) : KeyOf(daily);

    if (open.uses > 0) {
        // A shared open returns before the span work below, so first, last and extend count only
        // for the open that created the instance.
        if (open.key == key) {
            ++open.uses;
            return open.instance.get();
        }
        char message[512];
        std::snprintf(message, sizeof message,
                      "The results database of profile %s cannot be opened while the results database of profile "
                      "%s is in use.",
                      FieldText(profile->Name).c_str(), open.instance->ProfileName.c_str());
        ShowReportError(" Quorvane Error ", message);
        return nullptr;
    }

    // Held locally until every step has succeeded: a failed open frees it and leaves the engine's
    // state as it was.
    auto instance = std::make_unique<FleetbaseDatabase>();
    instance->Profile = profile;
    instance->ProfileName = FieldText(profile->Name);
    instance->ProfilePath = profilePath ? profilePath : "";
    instance->StorageKind = kind;
    instance->DailyFolder = daily;
    if (kind == kFleetbaseOdbc) {
        // The ODBC form keeps nothing in files: no folder is made, and a
        // file-form index left in the daily folder stays as it is.
        if (!ConnectToODBCDatabase(instance.get())) return nullptr;
        // Freeing the instance does not end the connection, so a failure after connecting has to
        // disconnect explicitly.
        if (!EnsureODBCMasterRange(instance.get(), first, last, extend)) {
            DisconnectFromODBCDatabase(instance.get());
            return nullptr;
        }
    } else {
        std::string master = PathIn(daily, kMasterFileName);
        // Tested before any folder is made, so asking without a span leaves nothing behind on
        // disk.
        if ((first == 0 || last == 0) && !qv::fs::Exists(master)) {
            FleetbaseTrace("profile %s: no results database yet, and no log span to make one for",
                           FieldText(profile->Name).c_str());
            return nullptr;
        }
        // A folder that cannot be made shows when the index cannot be.
        CreateDirectoryTree(FleetbaseFolder(*profile).c_str());
        CreateDirectoryTree(daily.c_str());
        // Must come before the open, which does not create a missing file.
        if (!EnsureMasterFileRange(master, first, last)) return nullptr;
        instance->MasterFile = ::open(master.c_str(), O_RDWR | O_CLOEXEC);
        if (instance->MasterFile < 0) return nullptr;
        // Record 0 starts after the header, so the first read returns the first period.
        SeekFile64(instance->MasterFile, static_cast<int64_t>(MasterRecordOffset(0)), 0);
    }

    open.instance = std::move(instance);
    open.key = key;
    open.uses = 1;
    return open.instance.get();
}

void CloseFleetbaseDatabase(FleetbaseDatabase*) {
    OpenDatabase& open = TheOpenDatabase();
    // With two uses the first close only lowers the count to 1; the second brings it to 0 and
    // releases the storage.
    if (open.uses > 0 && --open.uses > 0) return;
    Release(open);
}

void CloseOpenFleetbaseDatabase() {
    if (TheOpenDatabase().instance) CloseFleetbaseDatabase(TheOpenDatabase().instance.get());
}

FleetbaseDatabase* OpenFleetbaseInstance() { return TheOpenDatabase().instance.get(); }

int FleetbaseUseCount() { return TheOpenDatabase().uses; }

int ReadNextFleetbaseEntry(FleetbaseDatabase* database, FleetbasePeriodEntry* out) {
    if (database && database->StorageKind == kFleetbaseOdbc) return ReadNextODBCEntry(database, out);
    if (!database || database->MasterFile < 0 || !out) return 0;
    uint8_t bytes[kPeriodRecordSize];
    uint32_t read = 0;
    // A whole read moves the position one record on, which the step back and the rewrite depend
    // on.
    if (!ReadFileChecked(database->MasterFile, bytes, sizeof bytes, &read) || read != sizeof bytes) return 0;
    // A record that does not decode also answers 0, so to a scanning loop it looks like the end of
    // the index.
    return DecodePeriodEntry(bytes, sizeof bytes, out) ? 1 : 0;
}

void SetFleetbaseEntryPointer(FleetbaseDatabase* database, uint32_t n) {
    if (database && database->StorageKind == kFleetbaseOdbc) return SetODBCEntryPointer(database, n);
    if (!database || database->MasterFile < 0) return;
    // There is no upper limit on n: a position past the end is accepted and the next read answers
    // 0.
    SeekFile64(database->MasterFile, static_cast<int64_t>(MasterRecordOffset(n)), 0);
}

int RewriteLastFleetbaseEntry(FleetbaseDatabase* database, const FleetbasePeriodEntry& entry) {
    if (database && database->StorageKind == kFleetbaseOdbc) return RewriteLastODBCEntry(database, entry);
    // Stepping back from a position before the end of record 0 would write
    // into the header.
    if (Position(database) < static_cast<int64_t>(MasterRecordOffset(1))) return 0;
    // After reading record 2 the position is at record 3; one record back is record 2 again.
    // Writing the whole record returns the position to record 3, so a scan can go on from there.
    SeekFile64(database->MasterFile, -static_cast<int64_t>(kPeriodRecordSize), 1);
    std::vector<uint8_t> bytes;
    EncodePeriodEntry(entry, bytes);
    return qv::fs::WriteAll(database->MasterFile, bytes.data(), bytes.size()) ? 1 : 0;
}

void ResetToLastFleetbaseEntry(FleetbaseDatabase* database) {
    if (database && database->StorageKind == kFleetbaseOdbc) return ResetToLastODBCEntry(database);
    if (Position(database) < static_cast<int64_t>(MasterRecordOffset(1))) return;
    // The step is relative to the current position, so calling this twice without a read between
    // goes back two records.
    SeekFile64(database->MasterFile, -static_cast<int64_t>(kPeriodRecordSize), 1);
}

bool FindPeriodEntry(FleetbaseDatabase* database, uint32_t start, FleetbasePeriodEntry* entry) {
    SetFleetbaseEntryPointer(database, 0);
    FleetbasePeriodEntry read;
    while (ReadNextFleetbaseEntry(database, &read)) {
        if (read.Start == start) {
            *entry = read;
            return true;
        }
        // Relies on the records being in order of Start: with starts 100, 200 and 300, a search
        // for 250 gives up at 300.
        if (read.Start > start) break;
    }
    return false;
}

int FindCurrentPeriod(FleetbaseDatabase* database, const AnalysisProfile* profile, FleetbasePeriodEntry* out,
                      uint32_t* index) {
    if (!database || !profile) return 0;
    uint32_t firstLogTime = profile->FirstRecordTime.Seconds;
    SetFleetbaseEntryPointer(database, 0);
    FleetbasePeriodEntry entry;
    for (uint32_t n = 0; ReadNextFleetbaseEntry(database, &entry); ++n) {
        if (!IsCurrentPeriod(entry, firstLogTime)) continue;
        // Leaves the position on the record, not past it as FindPeriodEntry does. A caller must
        // read it again before RewriteLastFleetbaseEntry, or the record before it is overwritten.
        ResetToLastFleetbaseEntry(database);
        if (out) *out = entry;
        if (index) *index = n;
        return 1;
    }
    return 0;
}

int FindRangePeriods(FleetbaseDatabase* database, uint32_t runStart, uint32_t runEnd, uint32_t* first,
                     uint32_t* last) {
    if (!database) return 0;
    SetFleetbaseEntryPointer(database, 0);
    FleetbasePeriodEntry entry;
    uint32_t n = 0;
    bool found = false;
    for (; ReadNextFleetbaseEntry(database, &entry); ++n) {
        if (entry.End >= runStart) {
            found = true;
            break;
        }
    }
    if (!found) {
        // Not finding a period uses up the caller's own use, so the caller must not close it
        // again. The null return above closes nothing.
        CloseFleetbaseDatabase(database);
        return 0;
    }
    if (first) *first = n;
    FleetbasePeriodEntry next;
    // With periods ending at 10, 20 and 30 and a run from 12 to 25, first is 1 and last is 2. If
    // the index ends before runEnd, last stays on the final record read. The separate next keeps
    // entry intact when a read fails.
    while (entry.End < runEnd && ReadNextFleetbaseEntry(database, &next)) {
        entry = next;
        ++n;
    }
    if (last) *last = n;
    return 1;
}

int ReadFleetbasePeriod(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database, AnalysisContext* context,
                        const PeriodReaders& readers, int mode) {
    // Comes before the database checks, so an empty period answers kPeriodEmpty even with a null
    // database.
    if (entry.LastAnalysed == 0) return kPeriodEmpty;
    if (database && database->StorageKind == kFleetbaseOdbc)
        return readers.dataSource ? readers.dataSource(entry, database, context, mode) : kPeriodCannotOpen;
    if (!database || database->StorageKind != kFleetbaseFiles) return kPeriodCannotOpen;
    // The name is checked before it is joined to the daily folder, so no other kind of name
    // becomes a path to read.
    if (!IsPeriodFileName(entry.DataFile)) return kPeriodBad;
    if (!readers.file) return kPeriodCannotOpen;
    return readers.file(entry, PathIn(database->DailyFolder, entry.DataFile), context, mode);
}

void UpdateProfileDatabaseRange(AnalysisProfile* profile, const FleetbasePeriodEntry& entry) {
    if (!profile || entry.LastAnalysed == 0) return;
    // A period ending at 400 but analysed only up to 350 covers 350. If it starts at 50, a profile
    // span of 100 to 300 becomes 50 to 350.
    uint32_t covered = entry.End < entry.LastAnalysed ? entry.End : entry.LastAnalysed;
    if (profile->FleetbaseFirstTime == 0)
        profile->FleetbaseFirstTime = entry.Start;
    else if (entry.Start != 0 && entry.Start < profile->FleetbaseFirstTime)
        profile->FleetbaseFirstTime = entry.Start;
    // The last time only moves forward and the first time only back; 0 in either means not set
    // yet.
    if (profile->FleetbaseLastTime == 0 || covered > profile->FleetbaseLastTime) profile->FleetbaseLastTime = covered;
}

void FleetbaseTrace(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text, cut to 1023 characters, goes through %s so that a percent sign in a
    // profile name is not taken as a format.
    qvTrace("%s", text);
}

ZAN_NAMESPACE_END
