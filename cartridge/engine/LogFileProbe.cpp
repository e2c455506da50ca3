/*
 * Watches a text log from poll to poll and raises an alert for new complete lines that pass the
 * target's filter. LogFileProbe opens the log through LogSource, compares its stamp with the
 * FileBaseline of the last poll and picks where to read: on from FileEoln, from the start, or
 * nothing but the position behind the last line. ReadLogLines hands the lines to LogLineMatches,
 * and matches go to RaiseLogFileAlert. The same baseline has to come back at the next poll, as it
 * alone holds the position.
 */
#include "cartridge/engine/LogFileProbe.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "cartridge/engine/EngineClock.h"
#include "cartridge/engine/FileStamp.h"
#include "cartridge/engine/LogSource.h"
#include "cartridge/engine/MonitorPass.h"
#include "cartridge/engine/MonitorStatus.h"

namespace qvm {
namespace {

constexpr size_t kBlock = 64 * 1024;
constexpr size_t kBackBlock = 2048;
// The longest text of one line kept for its tests and its event; the rest of
// a longer line is skipped (its offsets still count).
constexpr size_t kMaxLineText = 1024 * 1024;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool HasText(std::string_view value, std::string_view text) {
    if (text.size() > value.size()) return false;
    // Only places whose first letter fits are compared in full. An empty text is found in any
    // value, even an empty one.
    const char first = Lower(text.empty() ? '\0' : text[0]);
    for (size_t i = 0; i + text.size() <= value.size(); ++i)
        if (Lower(value[i]) == first && SameText(value.substr(i, text.size()), text)) return true;
    return text.empty();
}

// The line without its line end ("\n", "\r\n").
std::string_view WithoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Offset just behind the last line end before end (0 when there is none),
// reading backwards in small blocks.
uint64_t EndOfLastLine(int fd, uint64_t end) {
    char block[kBackBlock];
    uint64_t position = end;
    while (position > 0) {
        // For an end of 5000 the blocks start at 2952, 904 and 0, the last one only 904 bytes
        // long. A newline at block[i - 1] puts the answer one byte behind it, at position + i.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kBackBlock, position));
        position -= n;
        if (::pread(fd, block, n, static_cast<off_t>(position)) != static_cast<ssize_t>(n)) return 0;
        for (size_t i = n; i > 0; --i)
            if (block[i - 1] == '\n') return position + i;
    }
    return 0;
}

// Calls onLine(text with its line end) for every complete line between from
// and end, in file order. Answers the offset where the next unread line
// starts: end, or the start of a last line that has no line end yet.
template <typename OnLine>
uint64_t ReadLogLines(int fd, uint64_t from, uint64_t end, OnLine onLine) {
    // Reading "ab\ncd" from 0 to 5 calls onLine with "ab\n" and answers 3, so "cd" is read again
    // from its start once its line end is there. The view given to onLine points into block or
    // carry and holds only during the call.
    std::string block(kBlock, '\0');
    std::string carry;  // a line that continues into the next block
    size_t carrySkipped = 0;
    uint64_t lineStart = from;
    uint64_t offset = from;
    while (offset < end) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlock, end - offset));
        const ssize_t got = ::pread(fd, block.data(), want, static_cast<off_t>(offset));
        if (got <= 0) break;
        const char* p = block.data();
        const char* stop = p + got;
        while (p < stop) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(stop - p)));
            const char* lineEnd = newline ? newline + 1 : stop;
            if (carry.empty() && carrySkipped == 0 && newline) {
                onLine(std::string_view(p, static_cast<size_t>(lineEnd - p)));
            } else {
                // Once carry holds kMaxLineText bytes, room is 0 and further bytes only add to
                // carrySkipped; p still moves over them, so the offsets stay right.
                const size_t room = kMaxLineText - std::min(kMaxLineText, carry.size());
                const size_t take = std::min(room, static_cast<size_t>(lineEnd - p));
                carry.append(p, take);
                carrySkipped += static_cast<size_t>(lineEnd - p) - take;
                if (newline) {
                    // A line cut at the limit has lost its newline, so the last kept byte gives
                    // way to one.
                    if (carry.empty() || carry.back() != '\n') carry.back() = '\n';
                    onLine(std::string_view(carry));
                    carry.clear();
                    carrySkipped = 0;
                }
            }
            if (newline) lineStart = offset + static_cast<uint64_t>(lineEnd - block.data());
            p = lineEnd;
        }
        offset += static_cast<uint64_t>(got);
    }
    return lineStart < offset ? lineStart : offset;
}

std::string LocalTimeText() {
    const time_t now = TheClock().Now();
    struct tm local {};
    char text[64] = "";
    // asctime_r ends its text with a newline, taken off here because the message adds its own line
    // end. The text stays empty if the time cannot be converted.
    if (::localtime_r(&now, &local) && ::asctime_r(&local, text)) {
        size_t n = std::strlen(text);
        while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = '\0';
    }
    return text;
}

// Records one event on the record and hands it to the alerts.
void RaiseLogFileAlert(const ProbeTarget& target, FileBaseline* baseline, int state, std::string_view text) {
    ++baseline->Events;
    if (!target.Record) return;
    MonitorStatus& record = *target.Record;
    {
        // The lock covers just the event fields and is released before the alert is raised.
        // EventMessage keeps the first 255 characters, while the alert gets the whole text.
        std::lock_guard<std::mutex> fields(record.Lock);
        record.EventText = kLogFileEvent;
        record.EventMessage.assign(text.substr(0, 255));
        record.EventTime = TheClock().Now();
    }
    std::string message = LocalTimeText();
    message += "\r\nLog File:\t";
    message += target.Host;
    message += "\r\n";
    message += text;
    message += "\r\n\r\nThis alert was generated by Quorvane.\r\n";
    RaiseAlert(record, state, message.c_str());
    // The event's recovery actions come with the recovery of profiles.
}

}  // namespace

// Tests value against text, ignoring the case of ASCII letters: 1 contains, 2 does not contain, 4
// equal, 8 not equal, 16 begins with, 32 ends with; other codes match nothing. An empty text
// matches any value under 1, 16 and 32, but none under 2.
bool CompareText(int code, std::string_view value, std::string_view text) {
    switch (code) {
        case 1: return text.empty() || (!value.empty() && HasText(value, text));
        case 2: return !text.empty() && !HasText(value, text);
        case 4: return SameText(value, text);
        case 8: return !SameText(value, text);
        case 16: return text.empty() || (!value.empty() && value.size() >= text.size() && SameText(value.substr(0, text.size()), text));
        case 32:
            return text.empty() ||
                   (!value.empty() && value.size() >= text.size() &&
                    SameText(value.substr(value.size() - text.size()), text));
        default: return false;
    }
}

// Cuts at the delimiter outside double quotes; the quotes stay in the field, and an unclosed one
// runs to the end of the text. With a comma, a,,b gives three fields, the middle one empty. With
// 32, a run of blanks and tabs is one cut and blanks at the end add no field, but a leading blank
// gives an empty first field. The fields point into text.
size_t SplitLogFields(std::string_view text, int delimiter, std::vector<std::string_view>* fields) {
    fields->clear();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const bool white = delimiter == 32;
    const char separator = static_cast<char>(delimiter);
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool atEnd = i == text.size();
        if (!atEnd && text[i] == '"') {
            quoted = !quoted;
            continue;
        }
        if (!atEnd && (quoted || !(white ? blank(text[i]) : text[i] == separator))) continue;
        fields->push_back(text.substr(start, i - start));
        if (atEnd) break;
        if (white)
            while (i + 1 < text.size() && blank(text[i + 1])) ++i;
        start = i + 1;
        if (white && start == text.size()) break;  // blanks at the end close the last field
    }
    return fields->size();
}

bool LogLineMatches(const ProbeTarget& target, std::string_view line, std::vector<std::string_view>* scratch) {
    if (target.LogFileFilter == 0) return true;
    if (target.LogFileFieldDelim == 0) return CompareText(target.LogFileComparison, line, target.FileComparator);
    // Fields count from 1. A line with too few of them does not match, whatever the comparison,
    // even "not equal".
    if (target.LogFileField < 1) return false;
    if (SplitLogFields(line, target.LogFileFieldDelim, scratch) < static_cast<size_t>(target.LogFileField))
        return false;
    return CompareText(target.LogFileComparison, (*scratch)[static_cast<size_t>(target.LogFileField) - 1],
                       target.FileComparator);
}

// Answers 0 when the log could not be copied or reached, otherwise 1; matching lines show up as
// alerts, not in the result. Bit 4 of FileMonitorFlags remembers that the log was inaccessible,
// and bit 2 asks for an alert when that changes.
int LogFileProbe(const ProbeTarget& target, char*, size_t) {
    FileBaseline own;
    FileBaseline* baseline = target.Baseline ? target.Baseline : &own;
    // A reset forgets the inaccessible state, so a log that still cannot be reached is reported
    // anew if bit 2 is set.
    if (baseline->ResetBaseline) baseline->FileMonitorFlags &= ~4;

    LogSource source;
    const LogSource::Result opened = source.Open(target, *baseline);
    if (opened == LogSource::kNotCopied) return 0;  // the stored state stays for the next poll
    if (opened == LogSource::kInaccessible) {
        baseline->FileSize = baseline->FileModTime = baseline->FileCreateTime = baseline->FileEoln = 0;
        baseline->ResetBaseline = false;
        // The first failing poll sets the bit, which keeps the following ones from repeating the
        // alert.
        if (!(baseline->FileMonitorFlags & 4)) {
            baseline->FileMonitorFlags |= 4;
            if (baseline->FileMonitorFlags & 2) RaiseLogFileAlert(target, baseline, 0, kLogFileFailed);
        }
        return 0;
    }
    if (opened == LogSource::kUnchanged) {
        baseline->ResetBaseline = false;
        return 1;
    }
    const FileStamp stamp = source.Stamp();
    const int fd = source.fd();
    uint64_t next = baseline->FileEoln;
    std::vector<std::string_view> fields;
    // The filter sees the line without its end; the alert gets it as read.
    auto test = [&](std::string_view line) {
        if (LogLineMatches(target, WithoutLineEnd(line), &fields)) RaiseLogFileAlert(target, baseline, 1, line);
    };
    auto fromStartOrEnd = [&] {
        // With a ResetCutoff of 1000, a log that shrank to 400 bytes is read from the start, while
        // one that shrank to 5000 is only positioned behind its last line end and none of its
        // lines are tested.
        if (stamp.Size < target.ResetCutoff) {
            next = ReadLogLines(fd, 0, stamp.Size, test);
        } else {
            next = EndOfLastLine(fd, stamp.Size);
        }
    };
    if (baseline->ResetBaseline) {
        next = EndOfLastLine(fd, stamp.Size);
    } else if (stamp.Size != baseline->FileSize || stamp.CreateTime != baseline->FileCreateTime ||
               stamp.ModTime != baseline->FileModTime) {
        if (baseline->FileMonitorFlags & 4) {
            baseline->FileMonitorFlags &= ~4;
            if (baseline->FileMonitorFlags & 2) RaiseLogFileAlert(target, baseline, 1, kLogFileAccessible);
            fromStartOrEnd();
        } else if (stamp.Size < baseline->FileSize) {
            fromStartOrEnd();
        } else if (stamp.Size > baseline->FileSize) {
            // A position beyond the end (a log replaced by a longer one that
            // was cut meanwhile) reads from the start.
            next = ReadLogLines(fd, next <= stamp.Size ? next : 0, stamp.Size, test);
        }
    }
    // Stored after the reading, so the next poll goes on at next. A log of the same size with a
    // new time changes only the stamp, unless it was inaccessible before.
    baseline->FileSize = stamp.Size;
    baseline->FileEoln = next;
    baseline->FileModTime = stamp.ModTime;
    baseline->FileCreateTime = stamp.CreateTime;
    baseline->ResetBaseline = false;
    return 1;
}

}  // namespace qvm
