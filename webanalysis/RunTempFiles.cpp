/*
 * Creates and removes the two temporary files of a report run, whose paths and ownership flag live
 * in the context. Creation fills both paths and sets the flag; removal deletes files only while it
 * is set, then clears everything, so a second call has nothing to do.
 */
#include "webanalysis/RunTempFiles.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/FileUtilities.h"
#include "platform/fs/Path.h"

ZAN_NAMESPACE_BEGIN

std::string CreateTempFileIn(const std::string& folder) {
    std::string resolved = qv::fs::ResolvePath(folder);
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    if (!CreateDirectoryTree(resolved.c_str())) return {};
    std::string pattern = resolved + "HTMXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp writes the chosen characters over the six X in place, which is why the pattern was
    // copied into a writable, NUL-terminated buffer.
    int fd = mkstemp(name.data());
    if (fd < 0) return {};
    // Only the name is needed later; the empty file stays on disk.
    close(fd);
    return name.data();
}

void CreateRunTempFiles(const ReportRun& run, AnalysisContext* context) {
    context->tempPaths[0] = CreateTempFileIn(run.applicationFolder + "Base/Images/");
    context->tempPaths[1] = CreateTempFileIn(run.mainFolder + "Template/");
    context->ownsTempFiles = true;
}

void RemoveRunTempFiles(AnalysisContext* context) {
    if (context->ownsTempFiles) {
        for (size_t i = 0; i < 2; ++i)
            if (!context->tempPaths[i].empty()) std::remove(context->tempPaths[i].c_str());
    }
    context->ownsTempFiles = false;
    context->tempPaths[0].clear();
    context->tempPaths[1].clear();
}

ZAN_NAMESPACE_END
