/*
 * Reads, creates, repairs and extends the index of day records, and keeps it one unbroken run of
 * days. EnsureMasterFileRange leads to Ensure, which reads the file with ReadMasterFile and lets
 * the state found decide: create, repair, extend or leave alone. An index is written whole to a
 * temporary file and then given its name in one step, so a reader does not meet a half-written
 * one. ReadMasterFile hands back the sound records even of a damaged file, and the repair joins
 * them with the period files found in the folder.
 */
#include "resultsdb/MasterFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>

#include "foundation/FileUtilities.h"
#include "foundation/HostTexts.h"
#include "foundation/ByteCoding.h"
#include "platform/fs/Path.h"
#include "platform/trace/Trace.h"
#include "resultsdb/MasterFileLock.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The largest index there can be: one record for every day up to the last
// period. A larger file is damaged and is not read whole.
constexpr uint64_t kLargestMasterFile = MasterRecordOffset(kLastPeriodStart / kSecondsPerDay + 1);

// 4294943999, the last second a record can cover. Wanted times are cut to it: with 0xFFFFFFFF left
// as it is, an index that already ends with the last day would still seem too short, and that day
// would be added twice.
constexpr uint32_t kLastPeriodEnd = kLastPeriodStart + (kSecondsPerDay - 1);

constexpr const char* kErrorTitle = " Quorvane Error ";

// A bare file name has no folder part; "./" keeps it usable as a path to open.
std::string FolderPart(const std::string& path) {
    std::string folder = qv::fs::FolderOf(path);
    return folder.empty() ? std::string("./") : folder;
}

// Writes the bytes to a new file beside path; answers its name, or "".
std::string WriteTempBeside(const std::string& path, const std::vector<uint8_t>& bytes) {
    return qv::fs::WriteTemporaryBeside(
        path, [&](int fd) { return qv::fs::WriteAll(fd, bytes.data(), bytes.size()); }, 0644, false);
}

// Puts a new index at path: replacing the file there, or only when there is
// none (replace false; EEXIST then).
bool WriteMasterFile(const std::string& path, const std::vector<FleetbasePeriodEntry>& entries, bool replace) {
    std::string temp = WriteTempBeside(path, EncodeMasterFile(entries));
    if (temp.empty()) return false;
    // rename replaces the file at path in one step. link fails with EEXIST when the name is taken,
    // so an index another process made first is not overwritten.
    int rc = replace ? ::rename(temp.c_str(), path.c_str()) : ::link(temp.c_str(), path.c_str());
    int saved = errno;
    // After a link the file has two names, and after a failure the temporary one is left over; a
    // successful rename has already used it up.
    if (!replace || rc != 0) ::unlink(temp.c_str());
    // unlink may change errno, but Ensure tells a lost race from other failures by EEXIST, and the
    // extension reports the error text.
    errno = saved;
    return rc == 0;
}

// The index made again from what is left of a damaged one (contents) and
// the period files of its folder, covering the wanted days too.
std::vector<FleetbasePeriodEntry> RebuiltEntries(const std::string& path, const MasterFileContents& contents,
                                                 bool wanted, uint32_t first, uint32_t last) {
    // Ordered by start, so the first and last keys are the outer days of what was found.
    std::map<uint32_t, FleetbasePeriodEntry> days;
    for (const FleetbasePeriodEntry& entry : contents.entries) days.emplace(entry.Start, entry);
    for (uint32_t start : PeriodFilesIn(FolderPart(path))) {
        // A sound record wins over the bare existence of a file, because it knows how far the day
        // was analysed.
        if (days.count(start)) continue;
        FleetbasePeriodEntry closed = NewPeriodEntry(start);
        // Nothing tells how far a file without a record reaches; its day is entered as closed.
        closed.LastAnalysed = closed.End + 1;
        days.emplace(start, closed);
    }
    if (days.empty() && !wanted) return {};
    uint32_t low = wanted ? PeriodStart(first) : days.begin()->first;
    uint32_t high = wanted ? PeriodStart(last) : days.rbegin()->first;
    if (!days.empty()) {
        low = std::min(low, days.begin()->first);
        high = std::max(high, days.rbegin()->first);
    }
    // Fills the gaps with empty records, since an index must hold each day of its span. With days
    // 15 and 18 found and 16 to 17 wanted, this makes four records; 15 and 18 are then replaced by
    // those found, and 16 and 17 stay empty.
    std::vector<FleetbasePeriodEntry> entries = PeriodEntriesFor(low, high);
    for (FleetbasePeriodEntry& entry : entries) {
        auto kept = days.find(entry.Start);
        if (kept != days.end()) entry = kept->second;
    }
    return entries;
}

int RepairMasterFile(const std::string& path, const MasterFileContents& contents, bool wanted, uint32_t first,
                     uint32_t last) {
    // A damaged index that someone holds locked is left alone this time.
    MasterFileLock lock;
    if (lock.Acquire(path) == LockResult::Busy) {
        qvTrace("%s is damaged (%s) and in use; left as it is", path.c_str(), contents.problem.c_str());
        return 0;
    }
    std::string kept = path + kDamagedMasterSuffix;
    std::vector<FleetbasePeriodEntry> entries = RebuiltEntries(path, contents, wanted, first, last);
    // The damaged file is moved, not deleted, which also frees the name for the new index. A copy
    // already kept under that name is replaced.
    bool moved = ::rename(path.c_str(), kept.c_str()) == 0;
    // No replacing here: should an index have appeared at path since the move, it stays and the
    // repair counts as not rebuilt.
    bool rebuilt = moved && !entries.empty() && WriteMasterFile(path, entries, false);
    lock.Release();

    char message[1024];
    if (!moved)
        std::snprintf(message, sizeof message,
                      "The results database index %s is damaged (%s) and could not be set aside: %s.", path.c_str(),
                      contents.problem.c_str(), SystemErrorText().c_str());
    else if (!rebuilt)
        std::snprintf(message, sizeof message,
                      "The results database index %s was damaged (%s). It was kept as %s; no index could be made "
                      "in its place.",
                      path.c_str(), contents.problem.c_str(), kept.c_str());
    else
        std::snprintf(message, sizeof message,
                      "The results database index %s was damaged (%s). It was kept as %s, and the index was made "
                      "again from its sound records and the period files of its folder.",
                      path.c_str(), contents.problem.c_str(), kept.c_str());
    ShowReportError(kErrorTitle, message);
    return rebuilt ? 1 : 0;
}

int Ensure(const std::string& path, uint32_t first, uint32_t last, int depth) {
    bool wanted = first != 0 && last != 0;
    if (wanted) {
        first = std::min(first, kLastPeriodEnd);
        // A last time before the first is raised to it, so the span covers at least one day.
        last = std::min(std::max(first, last), kLastPeriodEnd);
    }
    MasterFileContents contents = ReadMasterFile(path);
    if (contents.state == MasterFileState::Missing) {
        if (!wanted) return 0;
        if (CreateMasterFile(path, first, last)) return 1;
        // Another process made it meanwhile: take that one.
        return errno == EEXIST && depth == 0 ? Ensure(path, first, last, depth + 1) : 0;
    }
    if (contents.state == MasterFileState::Unreadable) {
        qvTrace("%s: %s", path.c_str(), contents.problem.c_str());
        return 0;
    }
    if (contents.state == MasterFileState::Damaged) return RepairMasterFile(path, contents, wanted, first, last);
    if (!wanted) return 1;

    // A sound index has at least one record, because ReadMasterFile calls a shorter file damaged;
    // front() and back() rely on that.
    const std::vector<FleetbasePeriodEntry>& entries = contents.entries;
    bool front = PeriodStart(first) < entries.front().Start;
    bool behind = entries.back().End < last;
    if (!front && !behind) return 1;

    MasterFileLock lock;
    LockResult locked = lock.Acquire(path);
    if (locked != LockResult::Locked) {
        qvTrace("%s is %s; not extended this time", path.c_str(),
                locked == LockResult::Busy ? "being updated" : "not writable");
        // Still a success: the index is sound and usable, only shorter than wanted. A later call
        // can extend it.
        return 1;
    }
    // What the index holds now that no one else may change it.
    MasterFileContents current = ReadMasterFile(path);
    if (current.state != MasterFileState::Sound) {
        // Released before the retry, which may need to take the same lock itself.
        lock.Release();
        return depth == 0 ? Ensure(path, first, last, depth + 1) : 0;
    }
    std::vector<FleetbasePeriodEntry> grown;
    const FleetbasePeriodEntry& oldest = current.entries.front();
    const FleetbasePeriodEntry& newest = current.entries.back();
    // One second before the oldest start lies in the day before it, so the new records end right
    // where the old ones begin. With an oldest day of 17 May and a first time on 15 May, the days
    // 15 and 16 are added. The subtraction cannot wrap, as an earlier day exists.
    if (PeriodStart(first) < oldest.Start) grown = PeriodEntriesFor(first, oldest.Start - 1);
    grown.insert(grown.end(), current.entries.begin(), current.entries.end());
    if (newest.End < last) {
        std::vector<FleetbasePeriodEntry> after = PeriodEntriesFor(newest.End + 1, last);
        grown.insert(grown.end(), after.begin(), after.end());
    }
    // The size is unchanged when another process extended the index between the first read and the
    // lock; nothing is written then.
    if (grown.size() != current.entries.size() && !WriteMasterFile(path, grown, true))
        qvTrace("%s could not be extended: %s", path.c_str(), SystemErrorText().c_str());
    return 1;
}

}  // namespace

MasterFileContents ReadMasterFile(const std::string& path) {
    MasterFileContents contents;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a file that does not exist counts as missing. With any other error an index may
        // well be there, and it must not be taken for absent and made anew.
        contents.state = errno == ENOENT ? MasterFileState::Missing : MasterFileState::Unreadable;
        if (contents.state == MasterFileState::Unreadable)
            contents.problem = "it cannot be opened: " + SystemErrorText();
        return contents;
    }
    // Stands until the bytes are in memory, so a failure to read is not mistaken for damage, which
    // would set the file aside.
    contents.state = MasterFileState::Unreadable;
    int64_t size = GetFileSize64(fd);
    std::vector<uint8_t> bytes;
    if (size < 0) {
        contents.problem = "its size cannot be read";
    } else if (static_cast<uint64_t>(size) > kLargestMasterFile) {
        contents.state = MasterFileState::Damaged;
        contents.problem = "it is larger than any index";
    } else {
        bytes.resize(static_cast<size_t>(size));
        uint32_t read = 0;
        if (!ReadFileChecked(fd, bytes.data(), static_cast<uint32_t>(bytes.size()), &read, nullptr))
            contents.problem = "it cannot be read";
        bytes.resize(read);  // a file cut meanwhile reads as cut
    }
    ::close(fd);
    if (!contents.problem.empty()) return contents;
    contents.state = MasterFileState::Damaged;

    if (bytes.size() < MasterRecordOffset(1)) {
        contents.problem = "it ends before its first record";
        return contents;
    }
    // Whole records only; a cut one at the end is reported but not decoded.
    size_t records = (bytes.size() - kMasterHeaderSize) / kPeriodRecordSize;
    if ((bytes.size() - kMasterHeaderSize) % kPeriodRecordSize != 0) contents.problem = "it ends inside a record";
    uint32_t previous = 0;
    for (size_t n = 0; n < records; ++n) {
        FleetbasePeriodEntry entry;
        size_t offset = static_cast<size_t>(MasterRecordOffset(n));
        DecodePeriodEntry(bytes.data() + offset, bytes.size() - offset, &entry);
        bool sound = IsSoundPeriodEntry(entry);
        // An index must run day by day, so a gap, a repeated day or a step backwards counts as
        // damage even when each record is sound by itself.
        bool follows = n == 0 || entry.Start == previous + kSecondsPerDay;
        previous = entry.Start;
        // Keeps the first problem for the message, while the loop goes on to collect the sound
        // records for a repair.
        if (contents.problem.empty() && (!sound || !follows)) {
            char problem[96];
            std::snprintf(problem, sizeof problem, "record %zu is not the period record of %s", n,
                          sound ? "the day after the one before it" : "a day");
            contents.problem = problem;
        }
        if (sound) contents.entries.push_back(entry);
    }
    if (contents.problem.empty()) {
        contents.state = MasterFileState::Sound;
        return contents;
    }
    // Of a damaged index only the records that are sound on their own are
    // kept, one per day.
    std::stable_sort(contents.entries.begin(), contents.entries.end(),
                     [](const FleetbasePeriodEntry& a, const FleetbasePeriodEntry& b) { return a.Start < b.Start; });
    contents.entries.erase(std::unique(contents.entries.begin(), contents.entries.end(),
                                       [](const FleetbasePeriodEntry& a, const FleetbasePeriodEntry& b) {
                                           // The sort is stable, so of several records for one day
                                           // the one that came first in the file is kept.
                                           return a.Start == b.Start;
                                       }),
                           contents.entries.end());
    return contents;
}

std::vector<uint8_t> EncodeMasterFile(const std::vector<FleetbasePeriodEntry>& entries) {
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(MasterRecordOffset(entries.size())));
    ByteWriter header(bytes);
    header.PutU32(Flavor::kStoredVersion);
    // Fills the header to its fixed size, so that the first record starts where ReadMasterFile
    // looks for it.
    header.PutZeros(kMasterHeaderSize - header.written());
    for (const FleetbasePeriodEntry& entry : entries) EncodePeriodEntry(entry, bytes);
    return bytes;
}

int CreateMasterFile(const std::string& path, uint32_t first, uint32_t last) {
    first = std::min(first, kLastPeriodEnd);
    last = std::min(last, kLastPeriodEnd);
    return WriteMasterFile(path, PeriodEntriesFor(first, last), false) ? 1 : 0;
}

// Answers 1 when a sound index stands at path, even if it could not be extended to the whole span,
// and 0 when there is none to use. A first or last time of 0 means that no span is wanted: a
// missing index is then not created.
int EnsureMasterFileRange(const std::string& path, uint32_t first, uint32_t last) {
    return Ensure(path, first, last, 0);
}

std::vector<uint32_t> PeriodFilesIn(const std::string& folder) {
    std::vector<uint32_t> starts;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return starts;
    while (const struct dirent* item = ::readdir(dir)) {
        uint32_t start;
        // Passes over the index itself, the ".roi" companions and files set aside, since none of
        // them has the exact form of a period's data file name.
        if (IsPeriodFileName(item->d_name, &start)) starts.push_back(start);
    }
    ::closedir(dir);
    // readdir gives names in no particular order.
    std::sort(starts.begin(), starts.end());
    return starts;
}

ZAN_NAMESPACE_END
