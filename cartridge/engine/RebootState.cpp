/*
 * Carries the monitors' states across a reboot of this computer. SaveStateAndReboot sets the
 * RecoveryReboot mark, writes one state file per status record, rewrites the record's profile and
 * then asks for the reboot; when that is refused, it removes its state files, clears the mark and
 * logs the reason. TakeStateFiles is the other half: it reads the files back and deletes them, so
 * that a state is used once.
 */
#include "cartridge/engine/RebootState.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "cartridge/engine/AlertCartridge.h"
#include "cartridge/engine/IniValues.h"
#include "cartridge/engine/MonitorProfile.h"
#include "cartridge/engine/Recovery.h"
#include "cartridge/engine/StatusLogEntries.h"
#include "platform/ini/Ini.h"
#include "platform/services/Power.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

// Four digits are the least width, not a limit: 12 gives lert0012.msf and 10000 gives
// lert10000.msf, so the numbers do not run out at 9999.
std::string StateName(unsigned number) {
    char name[32];
    std::snprintf(name, sizeof name, "lert%04u.msf", number);
    return name;
}

bool IsStateFile(const fs::directory_entry& entry) {
    std::error_code ec;
    if (!entry.is_regular_file(ec)) return false;
    std::string ext = entry.path().extension().string();
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char can have.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".msf";
}

// The names of the folder, to find free numbers without asking the file
// system once per number.
std::set<std::string> NamesIn(const std::string& folder, bool* ok) {
    std::set<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    *ok = !ec;
    // The empty set alone would look like a folder with every number free, so callers have to
    // check *ok.
    if (ec) return names;
    for (const fs::directory_entry& entry : it) names.insert(entry.path().filename().string());
    return names;
}

// The first free number from *next on; *next moves past it.
std::string FreeName(const std::set<std::string>& taken, unsigned* next) {
    // With 0000 and 0002 taken, calls starting at 0 give 0001 and then 0003. Since *next moves
    // past each name given out, a caller need not add its own new files to the set.
    for (;; ++*next) {
        std::string name = StateName(*next);
        if (!taken.count(name)) {
            ++*next;
            return name;
        }
    }
}

// A stage without a recovery slot is stored as 3; any other stage keeps its number.
uint32_t StageForFile(int32_t stage) { return RecoverySlotOfStage(stage) < 0 ? 3u : static_cast<uint32_t>(stage); }

// Writes the six lines through a temporary file and a rename.
bool WriteStateFile(const std::string& path, const MonitorStateRecord& state) {
    // The temporary name ends in ".tmp", so TakeStateFiles passes over one left by an interrupted
    // write.
    const std::string temporary = path + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "w");
    if (!f) return false;
    const bool written =
        std::fprintf(f, "[MonitorState]\nProfileID=%u\nLastState=%u\nLastPollState=%u\nLastRecoveryAction=%u\n"
                        "LastRecoveryActionAttempt=%u\n",
                     state.ProfileID, state.LastState, state.LastPollState, state.LastRecoveryAction,
                     state.LastRecoveryActionAttempt) > 0;
    // Closing flushes the buffered text, so a full disk may show up only here. It is a step of its
    // own so that the file is closed even when fprintf failed.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Writes one entry, under the first record whose profile has this id. Without such a record the
// refusal appears only in the trace.
void LogRefusal(AlertCartridge& cartridge, uint32_t profileId, int error, const std::string& reason) {
    char result[260];
    std::snprintf(result, sizeof result, "%d Reboot Refused: %s", error, reason.empty() ? "no reason given" : reason.c_str());
    qvTrace("qvm_alrt: the reboot of this computer was refused (%s)", result);
    for (const auto& record : cartridge.StatusList.Snapshot()) {
        if (!record->Profile || record->Profile->ProfileID != profileId) continue;
        std::lock_guard<std::mutex> fields(record->Lock);
        RecoveryEntry(*record, "reboot Local System", result).Write(StatusLogPath());
        return;
    }
}

}  // namespace

std::string StateFolder() {
    AlertCartridge* cartridge = TheCartridge();
    return cartridge ? cartridge->GetCartridgeFolder() + "state/" : std::string();
}

bool NewStateFileName(const std::string& folder, std::string* path) {
    bool ok = false;
    const std::set<std::string> taken = NamesIn(folder, &ok);
    if (!ok) return false;
    unsigned next = 0;
    *path = (fs::path(folder) / FreeName(taken, &next)).string();
    return true;
}

// A record whose state cannot be written is traced and skipped; it does not stop the reboot. True
// means that the request was accepted.
bool SaveStateAndReboot(uint32_t profileId) {
    AlertCartridge* cartridge = TheCartridge();
    if (!cartridge) return false;
    const std::string ini = cartridge->GetIniPath();
    const std::string folder = StateFolder();
    // Set before the reboot is asked for, as the process may be ended at any moment after that.
    WriteProfileUInt("General", "RecoveryReboot", 1, ini.c_str());
    std::error_code ec;
    // A failure here is not lost: NamesIn then cannot open the folder, and each record is traced
    // as unwritten.
    fs::create_directories(folder, ec);
    bool ok = false;
    const std::set<std::string> taken = NamesIn(folder, &ok);
    unsigned next = 0;
    std::vector<std::string> written;
    for (const auto& record : cartridge->StatusList.Snapshot()) {
        MonitorStateRecord state;
        {
            // The lock covers only the copying of the fields; the files are written after it is
            // released, so disk access does not hold up other users of the record.
            std::lock_guard<std::mutex> fields(record->Lock);
            state.LastState = static_cast<uint32_t>(record->State);
            state.LastPollState = static_cast<uint32_t>(record->LastResult);
            if (record->Profile) {
                state.ProfileID = record->Profile->ProfileID;
                if (const RecoverySettings* recovery = record->Profile->Recovery.get()) {
                    state.LastRecoveryAction = StageForFile(recovery->LastRecoveryAction);
                    // A negative count would turn into a huge number as unsigned, -1 into
                    // 4294967295, so it is raised to 0 first.
                    state.LastRecoveryActionAttempt = static_cast<uint32_t>(std::max(recovery->LastRecoveryActionAttempt.load(), 0));
                }
            }
        }
        const std::string path = (fs::path(folder) / FreeName(taken, &next)).string();
        if (!ok || !WriteStateFile(path, state)) {
            qvTrace("qvm_alrt: cannot write the state file %s", path.c_str());
            continue;
        }
        // Only files that were written completely are noted, so a refusal removes this call's
        // files and no others.
        written.push_back(path);
        if (record->Profile) {
            // Held shared while Write runs, which keeps out a thread that wants the lists
            // exclusively to change them.
            std::shared_lock<std::shared_mutex> lists(cartridge->ListsLock);
            if (!record->Profile->Write()) qvTrace("qvm_alrt: cannot rewrite the profile %u", state.ProfileID);
        }
    }
    std::string reason;
    const int error = qv::services::Reboot({"", "", 0, false}, &reason);
    if (error == 0) return true;
    // A refused reboot leaves nothing that a later ordinary start would take
    // for a reboot's state.
    for (const std::string& path : written) std::remove(path.c_str());
    WriteProfileUInt("General", "RecoveryReboot", 0, ini.c_str());
    LogRefusal(*cartridge, profileId, error, reason);
    return false;
}

std::vector<MonitorStateRecord> TakeStateFiles(const std::string& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    // The error_code forms end the loop on a failure instead of throwing, so a missing folder
    // simply gives no records.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (IsStateFile(*it)) files.push_back(it->path());
    // A directory is read in no particular order. Sorting the zero-padded names puts the records
    // in the order of their numbers up to 9999.
    std::sort(files.begin(), files.end());
    std::vector<MonitorStateRecord> records;
    for (const fs::path& file : files) {
        // The file is read before it is deleted. If the deletion fails, the record is returned all
        // the same.
        records.emplace_back(file.string().c_str());
        fs::remove(file, ec);
        if (ec) qvTrace("qvm_alrt: cannot delete the state file %s", file.string().c_str());
    }
    return records;
}

}  // namespace qvm
