// The log file monitor: each poll reads only the lines appended to a text
// log (local, on a share, or behind an http: or ftp: URL) since the last
// poll, tests each against the profile's filter and raises one "New LogFile
// Entry" event per line that passes. It also raises
// an event when the log can no longer be read ("Failed to access specified
// logfile.", once per outage) and when it can again ("Specified logfile is
// now accessible."), both only with FileMonitorFlags bit 2.
//
// The read position (FileEoln), size and times of the log live in the
// profile's stored state (FileBaseline). ResetBaseline makes a poll only
// take the position behind the last complete line. A log that shrank, or
// came back after an outage, is read from its start when it is smaller than
// ResetCutoff, else from behind its last line. A last line without its line
// end is read again, whole, at a later poll. Offsets are 64-bit.
//
// Lines are compared without their line end; the event keeps the line as
// read. Reading streams the file in blocks: no allocation per line and no
// regular expressions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "cartridge/engine/ProbeDispatch.h"

namespace qvm {

// The poll: 1 while the log can be read, 0 when not. Writes no message,
// except "1 Invalid share path" for a share path refused before any
// connection (no share name, ".."), which is inaccessible.
int LogFileProbe(const ProbeTarget& target, char* message, size_t size);

// Comparison codes: 1 contains, 2 does not contain, 4 equals, 8 does not
// equal, 16 starts with, 32 ends with; any other code fails. ASCII letters
// compare without case.
bool CompareText(int code, std::string_view value, std::string_view text);
// The fields of a line (without its line end): delimiter 32 splits at runs
// of blanks and tabs, any other character at each occurrence; double quotes
// group a field and stay in it. The number of fields.
size_t SplitLogFields(std::string_view text, int delimiter, std::vector<std::string_view>* fields);
// Whether a line (without its line end) passes the target's filter.
bool LogLineMatches(const ProbeTarget& target, std::string_view line, std::vector<std::string_view>* scratch);

// Event texts.
inline constexpr const char* kLogFileEvent = "New LogFile Entry";
inline constexpr const char* kLogFileFailed = "Failed to access specified logfile.";
inline constexpr const char* kLogFileAccessible = "Specified logfile is now accessible.";

}  // namespace qvm
