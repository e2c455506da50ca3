// Download lists of remote log sources: the ".dir" file of a source in the
// data folder records what its mirror folder ("<source>.ftp") holds. Text,
// lines ending in CR LF: the source text, then three lines per file: local
// path, remote path, listing line.
#pragma once

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// Deletes a download list with what it describes: every local copy it lists
// that lies in the list's own mirror folder (the list's path with ".ftp" in
// place of its extension; a listed path anywhere else is left alone), the
// list file, and the mirror folder when it is then empty. A missing list
// deletes nothing. Answers 0.
int DeleteFtpDownloadList(const char* path);

ZAN_NAMESPACE_END
