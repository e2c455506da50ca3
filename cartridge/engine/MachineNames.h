// Tests of computer names as the monitor pages and probes take them: "server"
// or "\\server" name a computer; "\server" and "\\\server" do not.
#pragma once

namespace qvm {

// False when the name begins with exactly one backslash or with three or
// more; true otherwise (also for an empty name).
bool IsValidMachineName(const char* name);

// True when the name, without its first two characters when it begins with a
// backslash, is this computer's name (its host name, or the host name's first
// label) without regard to case. False for an empty name.
bool IsLocalComputer(const char* name);

}  // namespace qvm
