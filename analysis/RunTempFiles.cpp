/*
 * Reserves two empty files on disk for a run and later deletes them. Both naming schemes first
 * prepare the folder, then create the file exclusively and close it at once, so only its path
 * travels on. Failures come back as an empty path, which the release step skips.
 */
#include "analysis/RunTempFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/ReportRun.h"
#include "foundation/FileUtilities.h"
#include "platform/fs/Path.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The folder resolved, with its separator, made when missing; empty when
// it cannot be made.
std::string ReadyFolder(const std::string& folder) {
    std::string resolved = qv::fs::ResolvePath(folder);
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    if (!CreateDirectoryTree(resolved.c_str())) return {};
    return resolved;
}

// The most names ClaimNumberedTempFile tries before it gives up.
constexpr int kMaxNumberedTempFiles = 100000;

}  // namespace

void ReleaseRunTempFiles(std::array<std::string, 3>* paths, bool* owns) {
    if (*owns) {
        // Stops before index 2: the run's output path is neither deleted nor cleared.
        for (size_t i = 0; i < 2; ++i)
            if (!(*paths)[i].empty()) std::remove((*paths)[i].c_str());
    }
    *owns = false;
    (*paths)[0].clear();
    (*paths)[1].clear();
}

std::string CreateTempFileIn(const std::string& folder) {
    std::string resolved = ReadyFolder(folder);
    if (resolved.empty()) return {};
    std::string pattern = resolved + "HTMXXXXXX";
    // mkstemp overwrites the six X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return {};
    close(fd);
    return name.data();
}

std::string ClaimNumberedTempFile(const std::string& folder) {
    std::string resolved = ReadyFolder(folder);
    if (resolved.empty()) return {};
    for (int n = 0; n < kMaxNumberedTempFiles; ++n) {
        std::string path = resolved + "TEMP" + std::to_string(n) + ".HTM";
        // O_EXCL makes the check and the creation one step; with TEMP0.HTM and TEMP1.HTM present,
        // the third try returns TEMP2.HTM.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another number; other errors, such as a denied permission,
        // end the search.
        if (errno != EEXIST) return {};
    }
    return {};
}

void CreateRunTempFiles(const ReportRun& run, AnalysisContextBase* context) {
    if constexpr (Flavor::kStream) {
        context->tempPaths[0] = ClaimNumberedTempFile(run.applicationFolder + "Base/Images/");
        context->tempPaths[1] = ClaimNumberedTempFile(run.mainFolder + "Template/");
    } else {
        context->tempPaths[0] = CreateTempFileIn(run.applicationFolder + "Base/Images/");
        context->tempPaths[1] = CreateTempFileIn(run.mainFolder + "Template/");
    }
    // Set even if a path is empty, since release tests each name.
    context->ownsTempFiles = true;
}

void RemoveRunTempFiles(AnalysisContextBase* context) {
    ReleaseRunTempFiles(&context->tempPaths, &context->ownsTempFiles);
}

ZAN_NAMESPACE_END
