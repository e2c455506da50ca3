/*
 * Relies on stat, which follows symbolic links, so a link to a regular file passes as that file.
 */
#include "host/LogPath.h"

#include <sys/stat.h>

namespace quorvane {

std::string UnreadableLogReason(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    if (S_ISDIR(st.st_mode)) return "is a folder";
    return "is not a regular file (a FIFO, a device or a socket is no log)";
}

}  // namespace quorvane
