// Runs part of a test in a network namespace of its own: only a loopback
// interface (up), no route anywhere else, so nothing the part does (a name
// look-up falling through to the machine's resolver, above all) can leave the
// machine.
#pragma once

#include <functional>
#include <string>

namespace qvtest {

// Runs body in a child process inside a new network namespace and answers
// its result (the child's exit status; body's answer). -1 when no namespace
// could be made (neither as root nor in a user namespace): *why says why, and
// the test should skip.
int RunInOwnNetwork(const std::function<int()>& body, std::string* why);

// A TCP port of 127.0.0.1 that was free when asked (0 when none could be
// had), for a server a test starts as a program of its own.
int FreeLoopbackPort();

}  // namespace qvtest
