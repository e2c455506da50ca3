/*
 * Polls one file and turns its presence, size and times into 1 (up) or 0 (down). The start of the
 * target's Host picks the way: URLs go to Remote, while share names and local paths are both
 * reduced to a FileStamp and judged by the same steps at the end of FileProbe. The FileBaseline
 * carries the state from poll to poll: stored values to compare with, and bit 4 for a file that
 * was missing.
 */
#include "cartridge/engine/FileProbe.h"

#include "cartridge/engine/FileStamp.h"
#include "cartridge/engine/LogSource.h"
#include "cartridge/engine/RemoteFile.h"
#include "cartridge/engine/ShareAccess.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/trace/Trace.h"

namespace qvm {
namespace {

// Bit 2 alone decides the result; bit 4 only records the absence, so that the next successful
// local or share poll takes a new baseline.
int Missing(FileBaseline* baseline, bool markMissing) {
    if (markMissing) baseline->FileMonitorFlags |= 4;
    return (baseline->FileMonitorFlags & 2) ? 0 : 1;
}

void Store(FileBaseline* baseline, const FileStamp& stamp) {
    baseline->FileSize = stamp.Size;
    baseline->FileCreateTime = stamp.CreateTime;
    baseline->FileModTime = stamp.ModTime;
}

int Changed(FileBaseline* baseline) {
    baseline->FileChanged = 1;
    return 0;
}

// A remote file: a value the server does not report is not compared.
int Remote(const ProbeTarget& target, FileBaseline* baseline, bool ftp) {
    RemoteStamp stamp;
    const RemoteResult result = ftp ? AskFtpFile(target, &stamp) : AskHttpFile(target, &stamp);
    // A request that could not be set up marks the file missing for ftp: but not for http:,
    // although bit 2 decides the result for both.
    if (result == RemoteResult::kSetUpFailed) return Missing(baseline, ftp);
    if (result != RemoteResult::kOk) return Missing(baseline, true);
    // Without bit 1 a remote file is only checked for presence, and no baseline is stored for it
    // here.
    if (!(baseline->FileMonitorFlags & 1)) return 1;
    if (ftp) {
        if (baseline->FileSize == 0 && baseline->FileModTime == 0) {
            baseline->FileSize = stamp.Size;
            baseline->FileModTime = stamp.ModTime;
            return 1;
        }
        return stamp.ModTime != baseline->FileModTime || stamp.Size != baseline->FileSize ? Changed(baseline) : 1;
    }
    bool changed = false;
    if (stamp.HasModTime) {
        // Size and time are each stored when first reported, so a server that starts sending one
        // of them later sets that value then instead of raising a change.
        if (baseline->FileModTime == 0) {
            baseline->FileModTime = stamp.ModTime;
        } else if (stamp.ModTime != baseline->FileModTime) {
            changed = true;
        }
    }
    if (stamp.HasSize) {
        if (baseline->FileSize == 0) {
            baseline->FileSize = stamp.Size;
        } else if (stamp.Size != baseline->FileSize) {
            changed = true;
        }
    }
    return changed ? Changed(baseline) : 1;
}

// The stamp of a file on a share, with the profile's credentials when both
// the user name and the password are set. False when it cannot be reached;
// *refused when the path was refused before any connection.
bool StampOfShare(const ProbeTarget& target, FileStamp* stamp, bool* refused) {
    qv::smb::SharePath path;
    std::string why;
    if (!qv::smb::ParseSharePath(target.Host, &path, &why)) {
        *refused = true;
        qvTrace("File: %s", why.c_str());
        return false;
    }
    if (!PrepareSharePath(target.Host, &path, &why)) return false;
    std::unique_ptr<qv::smb::Session> session =
        OpenShareSession(target, !target.UserName.empty() && !target.Password.empty());
    qv::smb::FileInfo info;
    int error = 0;
    // A directory counts as unreachable, as it does for local paths in StampOfPath.
    if (!session->Stat(path, &info, &error) || info.directory) return false;
    *stamp = StampOfShareFile(info);
    return true;
}

}  // namespace

int FileProbe(const ProbeTarget& target, char* message, size_t size) {
    FileBaseline own;
    // The fallback lives for this call only, so a target without a baseline remembers nothing
    // between polls.
    FileBaseline* baseline = target.Baseline ? target.Baseline : &own;
    const std::string& path = target.Host;
    if (HasScheme(path, "http:")) return Remote(target, baseline, false);
    if (HasScheme(path, "ftp:")) return Remote(target, baseline, true);
    FileStamp stamp;
    if (IsShareName(path)) {
        bool refused = false;
        if (!StampOfShare(target, &stamp, &refused)) {
            if (refused && message) QVUI_BufCopy(message, kInvalidSharePath, size);
            return Missing(baseline, true);
        }
    } else if (!StampOfPath(path, &stamp)) {
        return Missing(baseline, true);
    }
    if (baseline->ResetBaseline) {
        Store(baseline, stamp);
        baseline->ResetBaseline = false;
        return 1;
    }
    // The file is back: its present state becomes the baseline, so differences from before the
    // absence are not reported.
    if (baseline->FileMonitorFlags & 4) {
        baseline->FileMonitorFlags &= ~4;
        Store(baseline, stamp);
        return 1;
    }
    // Both values must be zero to mean "nothing stored", so an empty file with a real modification
    // time keeps its baseline.
    if (baseline->FileSize == 0 && baseline->FileModTime == 0) {
        Store(baseline, stamp);
        return 1;
    }
    if (baseline->FileMonitorFlags & 1) {
        // Any difference counts, a smaller size or an older time too. The creation time also
        // catches a file replaced by one of equal size and modification time.
        if (stamp.Size != baseline->FileSize || stamp.CreateTime != baseline->FileCreateTime ||
            stamp.ModTime != baseline->FileModTime)
            return Changed(baseline);
    }
    return 1;
}

}  // namespace qvm
