// Local names of remote log files in a source's mirror folder. The names come
// from the server's listing, which is outside input: a local name keeps only
// letters, digits, '_' and '-' of the remote base name (up to 8 characters)
// and extension (up to 3), every other byte becoming '_', so no name can
// leave the mirror folder, start with a dot or hold a control character.
#pragma once

#include <string>

#include "foundation/Flavor.h"
#include "remotelogs/FtpDownloadList.h"

ZAN_NAMESPACE_BEGIN

// "<base>.<ext>" for a remote path: the file name after the last '/' or
// '\', its base up to the first '.' cut to 8 characters, its extension after
// the last '.' cut to 3 (empty without a '.'), both made safe. An empty base
// becomes "_".
std::string LocalLogName(const std::string& remotePath);

// Gives every entry of the list with an empty localPath a path in
// mirrorFolder ("<mirror>/<name>", mirrorFolder without a trailing
// separator). When another entry already has that path (compared without
// regard to ASCII case), the name becomes the first four characters of the
// base followed by a four-digit counter from 0000 ("acce0000.log"); an entry
// for which no free name is found by 9999 keeps an empty localPath and is
// not fetched.
void MakeLocalLogName(const std::string& mirrorFolder, FtpDownloadList& list);

// True when path is a file directly in mirrorFolder whose name is one that
// LocalLogName or MakeLocalLogName could have made (so a local path read
// back from a list file may be written to or deleted).
bool IsMirrorPath(const std::string& mirrorFolder, const std::string& path);

ZAN_NAMESPACE_END
