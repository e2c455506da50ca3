// Files on network shares for the Disk Space, File and Log File monitors: a
// path that begins with two separators ("\\server\share\dir\file", '/'
// too; "\\server:port\share" for a server on another port than 445) is read
// through the SMB client of the platform.
//
// A path without a share name or with a ".." component is refused before
// anything connects. The server's name is resolved here (ResolveAddress),
// and the client is given its address. The profile's user name and password
// go to the client only, never into a message or a trace; each poll makes
// its own session and closes every connection it made before it returns.
#pragma once

#include <memory>
#include <string>

#include "cartridge/engine/FileStamp.h"
#include "cartridge/engine/ProbeDispatch.h"
#include "platform/smb/SmbClient.h"

namespace qvm {

// Written by the File and Log File monitors for a share path they refuse.
inline constexpr const char* kInvalidSharePath = "1 Invalid share path";

// Whether the text is a share path (two leading separators).
bool IsShareName(const std::string& text);

// Checks the share path and resolves its server: false, with why (no
// password, no more of the path than its server), when the path is refused
// or the server has no address.
bool PrepareSharePath(const std::string& text, qv::smb::SharePath* path, std::string* why);

// A session for the target's poll: with its UserName and Password when
// withCredentials, else anonymous; each wait bounded by MaxConnectMs.
std::unique_ptr<qv::smb::Session> OpenShareSession(const ProbeTarget& target, bool withCredentials);

// The stamp of a file on a share as the monitors store it.
FileStamp StampOfShareFile(const qv::smb::FileInfo& info);

}  // namespace qvm
