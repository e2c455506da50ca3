// Log files in place of a profile, for the commands that run a profile:
//
//   quorvane analyze access.log access.log.1.gz 'old/*.log' --out DIR
//
// runs the profile that the application folder keeps for exactly those logs
// (--app DIR, else ~/.quorvane/app, made with mode 0700 when missing): the
// first call makes it with the defaults (one local log source per file or
// pattern, the "Include All" filter, the date order found by the scan) and
// names it on stderr; later calls with the same logs, in any order, reuse it
// (its time cache and unpacked archives with it). A different set of logs
// gets a profile of its own. The profiles made so are those whose
// description begins "Logs: "; a profile of the user's naming the same logs
// is never taken over or changed.
//
// A word among the command's positional arguments is a log when it holds a
// wildcard ('*', '?'), or names an existing file that is not a profile (a
// ".wlp" file or one beginning "[Profile]"), or names no file but has a
// folder or an extension that is not ".wlp" (a missing log: an error). Other
// words (a bare name such as 00000001, a .wlp path) name a profile as ever.
// The log paths are kept absolute, so the profile does not depend on the
// folder the command runs in.
#pragma once

#include <string>
#include <vector>

namespace quorvane {

// True when word, a positional argument, names log files rather than a
// profile (see above).
bool NamesLogs(const std::string& word);

// When the arguments of args, the words of a command line the command reads
// with its options (host/CommandOptions.h), name logs, finds or makes their
// profile, and rewrites args: the log words become the profile's path, and
// "--app DIR" is added when none was given. Answers -1 when args name no
// logs or the command refuses the line (args unchanged), 0 when rewritten, or the command's exit status
// after saying why on stderr ("quorvane COMMAND: ..."): 1 for a log that
// does not exist or cannot be read, a pattern that matches no file, or a
// profile that cannot be made; 2 when a profile is named among the logs.
// When made is given, it receives the path of a profile this call made
// (empty when it found one).
int TakeLogsInPlaceOfProfile(const char* command, std::vector<std::string>* args, std::string* made = nullptr);

}  // namespace quorvane
