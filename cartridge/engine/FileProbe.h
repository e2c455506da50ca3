// The File monitor: watches one file, local, on a share or behind an http:
// or ftp: URL, for its presence and, with FileMonitorFlags bit 1, for a change of its
// size or times against the stored baseline.
//
// The first poll after an edit (ResetBaseline), the first poll after the
// file came back (bit 4) and a poll with no baseline stored take the
// baseline and are up. A change sets FileChanged and is down, and stays down
// at every later poll until a new baseline is taken: the stored values are
// never replaced by changed ones. A file that cannot be reached is
// "missing": bit 4 is set, and the result is down only with bit 2.
//
// Remote files are asked with HEAD (http:) or for the size and time of the
// file (ftp:), with the profile's credentials sent only to its own host.
// A file on a share ("\\server\share\file") is asked of its server, with
// the profile's credentials when both UserName and Password are set. Writes
// no message, except "1 Invalid share path" for a share path refused before
// any connection (no share name, ".."), which is missing.
#pragma once

#include <cstddef>

#include "cartridge/engine/ProbeDispatch.h"

namespace qvm {

int FileProbe(const ProbeTarget& target, char* message, size_t size);

}  // namespace qvm
